/*
 * Builds three filter columns side by side, split by thin vertical lines, and binds each to one
 * selection set in AppState: a getter and a setter closure are handed to the column, and
 * AppState's change signal tells the column to refresh. The rows come from the librarian's lists,
 * converted to id-and-name items, and are replaced whenever the librarian signals that the
 * matching list changed.
 */
#include "Views/Content/Tracks/ColumnBrowser/ColumnBrowserView.h"

#include "Models/AppState.h"
#include "Services/Librarian.h"
#include "Views/Content/Tracks/ColumnBrowser/FilterColumnView.h"

#include <QFrame>
#include <QHBoxLayout>

namespace {

// Makes one row per record from its id and the text `name` picks out, keeping the records' order
// and any duplicates.
template <typename T, typename Name>
QList<ColumnFilterItem> prepare(const QList<T>& records, Name name)
{
    QList<ColumnFilterItem> items;
    items.reserve(records.size());
    for (const T& record : records)
        items.append(ColumnFilterItem(record.id, name(record)));
    return items;
}

// A plain one-pixel vertical line in the palette's mid tone; having `parent` as its Qt parent ties
// its lifetime to the browser.
QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedWidth(1);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

QList<ColumnFilterItem> ColumnBrowserView::prepareGenres(const QList<Genre>& genres)
{
    return prepare(genres, [](const Genre& g) { return g.name; });
}

QList<ColumnFilterItem> ColumnBrowserView::prepareArtists(const QList<Artist>& artists)
{
    return prepare(artists, [](const Artist& a) { return a.name; });
}

QList<ColumnFilterItem> ColumnBrowserView::prepareAlbums(const QList<Album>& albums)
{
    return prepare(albums, [](const Album& a) { return a.title; });
}

ColumnBrowserView::ColumnBrowserView(AppState* appState, Librarian* librarian, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The titles are values of the header's format, shown as they stand.
    m_genres = new FilterColumnView(
        QStringLiteral("Genres"), [appState]() -> const QSet<PersistentId>& { return appState->selectedGenres(); },
        [appState](const QSet<PersistentId>& ids) { appState->setSelectedGenres(ids); }, this);
    m_artists = new FilterColumnView(
        QStringLiteral("Artists"), [appState]() -> const QSet<PersistentId>& { return appState->selectedArtists(); },
        [appState](const QSet<PersistentId>& ids) { appState->setSelectedArtists(ids); }, this);
    m_albums = new FilterColumnView(
        QStringLiteral("Albums"), [appState]() -> const QSet<PersistentId>& { return appState->selectedAlbums(); },
        [appState](const QSet<PersistentId>& ids) { appState->setSelectedAlbums(ids); }, this);
    // Stretch 1 on each column and none on the separators splits the width equally among the
    // columns while the lines keep their fixed one pixel.
    layout->addWidget(m_genres, 1);
    layout->addWidget(separator(this));
    layout->addWidget(m_artists, 1);
    layout->addWidget(separator(this));
    layout->addWidget(m_albums, 1);

    // A selection set in AppState by any caller reaches the column that shows it through these
    // connections.
    connect(appState, &AppState::selectedGenresChanged, m_genres, &FilterColumnView::selectedFiltersChanged);
    connect(appState, &AppState::selectedArtistsChanged, m_artists, &FilterColumnView::selectedFiltersChanged);
    connect(appState, &AppState::selectedAlbumsChanged, m_albums, &FilterColumnView::selectedFiltersChanged);

    // Each refresher re-reads the librarian's current list when the signal fires and replaces the
    // column's whole item list.
    const auto showGenres = [this, librarian] { m_genres->setFilterItems(prepareGenres(librarian->genres())); };
    const auto showArtists = [this, librarian] { m_artists->setFilterItems(prepareArtists(librarian->artists())); };
    const auto showAlbums = [this, librarian] { m_albums->setFilterItems(prepareAlbums(librarian->albums())); };
    connect(librarian, &Librarian::genresChanged, this, showGenres);
    connect(librarian, &Librarian::artistsChanged, this, showArtists);
    connect(librarian, &Librarian::albumsChanged, this, showAlbums);
    // These calls load the lists present at construction; later changes arrive through the
    // connections above.
    showGenres();
    showArtists();
    showAlbums();
}
