#include "Views/SidebarView.h"

#include "Views/Sidebar/LibrarySectionView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Stands in for the player panel until it is built.
class PendingPlayer : public QWidget
{
public:
    PendingPlayer()
    {
        setMinimumHeight(260);
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(QStringLiteral("Player"));
        label->setAlignment(Qt::AlignCenter);
        label->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(label);
    }
};

} // namespace

SidebarView::SidebarView(ArtDealer* artDealer, Librarian* librarian, Discjockey* dj, QWidget* parent)
    : QWidget(parent), m_player(new PendingPlayer), m_library(new LibrarySectionView)
{
    Q_UNUSED(artDealer);
    Q_UNUSED(librarian);
    Q_UNUSED(dj);
    setObjectName(QStringLiteral("sidebar"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(8);
    layout->addWidget(m_player);
    layout->addWidget(m_library, 1);
    connect(m_library, &LibrarySectionView::sectionChosen, this, &SidebarView::sectionChosen);
}

void SidebarView::setSelectedSection(const std::optional<SectionId>& section)
{
    m_library->setSelectedSection(section);
}
