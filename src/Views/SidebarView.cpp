/*
 * Lays out the sidebar as a placeholder player panel above the library section list, which takes
 * the spare height and whose section choices are re-emitted as this widget's own signal. Its
 * background is a tint of the application's window colour, recomputed when the application palette
 * changes.
 */
#include "Views/SidebarView.h"

#include "Views/Sidebar/LibrarySectionView.h"

#include <QApplication>
#include <QEvent>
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
    // The services are not used here; the player slot holds the placeholder.
    Q_UNUSED(artDealer);
    Q_UNUSED(librarian);
    Q_UNUSED(dj);
    setObjectName(QStringLiteral("sidebar"));
    setAutoFillBackground(true);
    applyPalette();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(8);
    layout->addWidget(m_player);
    layout->addWidget(m_library, 1);
    connect(m_library, &LibrarySectionView::sectionChosen, this, &SidebarView::sectionChosen);
}

void SidebarView::applyPalette()
{
    // A source-list tint: a shade off the window colour, darker on light palettes, lighter on dark.
    const QColor window = QApplication::palette(this).color(QPalette::Window);
    QPalette tinted = palette();
    // Reads the application palette, not this widget's, so reapplying never tints an already
    // tinted colour again; darker(106) divides the lightness by 1.06 and lighter(125) multiplies
    // it by 1.25.
    tinted.setColor(QPalette::Window, window.lightness() > 128 ? window.darker(106) : window.lighter(125));
    setPalette(tinted);
}

void SidebarView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Only an application palette change recomputes the tint.
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyPalette();
}

void SidebarView::setSelectedSection(const std::optional<SectionId>& section)
{
    m_library->setSelectedSection(section);
}
