/*
 * Builds the four library screens once, in catalogue order, and shows or hides them from the
 * selected section and AppState's search text. showScreens reapplies the choice whenever either
 * input changes. screensFor depends only on its two arguments, so the visibility rule can be
 * checked without widgets.
 */
#include "Views/ContentView.h"

#include "Models/AppState.h"
#include "Views/Content/AlbumsView.h"
#include "Views/Content/ArtistsView.h"
#include "Views/Content/GenresView.h"
#include "Views/Content/TracksView.h"

#include <QVBoxLayout>

ContentView::ContentView(ArtDealer* artDealer, AppState* appState, Librarian* librarian, Discjockey* dj,
                         QWidget* parent)
    : QWidget(parent), m_appState(appState)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // In catalogue order, built once.
    m_screens = {new GenresView(librarian), new ArtistsView(librarian), new AlbumsView(artDealer, librarian),
                 new TracksView(appState, librarian, dj)};
    // Each screen starts hidden and gets stretch 1, so the shown screens share the height equally.
    for (LibraryViews section : LibraryViewsInfo::allCases()) {
        QWidget* screen = this->screen(section);
        screen->hide();
        layout->addWidget(screen, 1);
    }
    connect(m_appState, &AppState::searchTextChanged, this, &ContentView::showScreens);
    showScreens();
}

void ContentView::setSelectedSection(const std::optional<SectionId>& section)
{
    if (section == m_selectedSection)
        return;
    m_selectedSection = section;
    showScreens();
}

QList<LibraryViews> ContentView::screensFor(const std::optional<SectionId>& section, const QString& searchText)
{
    QList<LibraryViews> shown;
    // Only the gallery matching the section is listed, and tracks is appended last, so it sits
    // below. For example, albums with search text "x" gives albums, tracks; no section with empty
    // text gives an empty list.
    for (LibraryViews gallery : {LibraryViews::genres, LibraryViews::artists, LibraryViews::albums})
        if (section == LibraryViewsInfo::id(gallery))
            shown.append(gallery);
    if (section == LibraryViewsInfo::id(LibraryViews::tracks) || !searchText.isEmpty())
        shown.append(LibraryViews::tracks);
    return shown;
}

QWidget* ContentView::screen(LibraryViews section) const
{
    // An index outside the list yields null.
    return m_screens.value(LibraryViewsInfo::allCases().indexOf(section));
}

QList<LibraryViews> ContentView::shownScreens() const
{
    QList<LibraryViews> shown;
    for (LibraryViews section : LibraryViewsInfo::allCases())
        if (!screen(section)->isHidden())
            shown.append(section);
    return shown;
}

void ContentView::showScreens()
{
    const QList<LibraryViews> shown = screensFor(m_selectedSection, m_appState->searchText());
    for (LibraryViews section : LibraryViewsInfo::allCases())
        screen(section)->setVisible(shown.contains(section));
}
