#include "Views/SidebarView.h"

#include "Views/Sidebar/LibrarySectionView.h"
#include "Views/Sidebar/Player/PlayerView.h"

#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>

SidebarView::SidebarView(ArtDealer* artDealer, Librarian* librarian, Discjockey* dj, QWidget* parent)
    : QWidget(parent), m_player(new PlayerView(artDealer, dj, librarian)), m_library(new LibrarySectionView)
{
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
    tinted.setColor(QPalette::Window, window.lightness() > 128 ? window.darker(106) : window.lighter(125));
    setPalette(tinted);
}

void SidebarView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyPalette();
}

void SidebarView::setSelectedSection(const std::optional<SectionId>& section)
{
    m_library->setSelectedSection(section);
}
