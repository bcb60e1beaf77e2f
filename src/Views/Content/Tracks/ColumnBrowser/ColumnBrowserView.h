#pragma once

#include "Models/Album.h"
#include "Models/Artist.h"
#include "Models/Genre.h"
#include "Views/Content/Tracks/ColumnBrowser/ColumnFilterItem.h"

#include <QList>
#include <QWidget>

class AppState;
class FilterColumnView;
class Librarian;

// The three filter columns "Genres", "Artists" and "Albums" side by side, each showing one of the
// librarian's lists as it was published and bound to the matching selection of AppState. Never
// filters, sorts or loads: a selection change is picked up by the application, which reloads.
class ColumnBrowserView : public QWidget
{
    Q_OBJECT

public:
    ColumnBrowserView(AppState* appState, Librarian* librarian, QWidget* parent = nullptr);

    static QList<ColumnFilterItem> prepareGenres(const QList<Genre>& genres);
    static QList<ColumnFilterItem> prepareArtists(const QList<Artist>& artists);
    static QList<ColumnFilterItem> prepareAlbums(const QList<Album>& albums);

    FilterColumnView* genresColumn() const { return m_genres; }
    FilterColumnView* artistsColumn() const { return m_artists; }
    FilterColumnView* albumsColumn() const { return m_albums; }

private:
    FilterColumnView* m_genres;
    FilterColumnView* m_artists;
    FilterColumnView* m_albums;
};
