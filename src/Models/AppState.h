/*
 * QObject holding the library browser's sort order, search text and four selection sets as Qt
 * properties, each with its own change signal, plus a derived isFiltered property. Reads return
 * const references to the stored values; writes go through a shared assign() template that
 * compares, stores and signals.
 */
#pragma once

#include "Models/PersistentId.h"
#include "Models/TrackSortKey.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

// What the user has chosen in the library browser. Main thread only; a setter notifies only
// when the value really changes.
class AppState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<TrackSortKey> sortOrder READ sortOrder WRITE setSortOrder NOTIFY sortOrderChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QSet<PersistentId> selectedTracks READ selectedTracks WRITE setSelectedTracks NOTIFY selectedTracksChanged)
    Q_PROPERTY(QSet<PersistentId> selectedArtists READ selectedArtists WRITE setSelectedArtists NOTIFY selectedArtistsChanged)
    Q_PROPERTY(QSet<PersistentId> selectedGenres READ selectedGenres WRITE setSelectedGenres NOTIFY selectedGenresChanged)
    Q_PROPERTY(QSet<PersistentId> selectedAlbums READ selectedAlbums WRITE setSelectedAlbums NOTIFY selectedAlbumsChanged)
    Q_PROPERTY(bool isFiltered READ isFiltered NOTIFY isFilteredChanged)

public:
    explicit AppState(QObject* parent = nullptr);

    const QList<TrackSortKey>& sortOrder() const { return m_sortOrder; }
    const QString& searchText() const { return m_searchText; }
    // Selected tracks do not count towards isFiltered; only albums, genres, artists and search
    // text do.
    const QSet<PersistentId>& selectedTracks() const { return m_selectedTracks; }
    const QSet<PersistentId>& selectedArtists() const { return m_selectedArtists; }
    const QSet<PersistentId>& selectedGenres() const { return m_selectedGenres; }
    const QSet<PersistentId>& selectedAlbums() const { return m_selectedAlbums; }

    // An album, genre or artist selection, or a search text (not trimmed), is active.
    bool isFiltered() const;

    void setSortOrder(const QList<TrackSortKey>& value);
    void setSearchText(const QString& value);
    void setSelectedTracks(const QSet<PersistentId>& value);
    void setSelectedArtists(const QSet<PersistentId>& value);
    void setSelectedGenres(const QSet<PersistentId>& value);
    void setSelectedAlbums(const QSet<PersistentId>& value);

signals:
    void sortOrderChanged();
    void searchTextChanged();
    void selectedTracksChanged();
    void selectedArtistsChanged();
    void selectedGenresChanged();
    void selectedAlbumsChanged();
    // Emitted after the field's own signal, and only when isFiltered() changes value.
    void isFilteredChanged();

private:
    // Signal is a pointer to one of the parameterless signals above; each setter passes its own,
    // so listeners of other fields are not woken.
    template <typename T, typename Signal>
    void assign(T& field, const T& value, Signal changed);

    // Compared as a whole list, so the same keys in another order count as a change.
    QList<TrackSortKey> m_sortOrder;
    QString m_searchText;
    // Sets of persistent ids; equality ignores order, so setting the same ids again emits nothing.
    QSet<PersistentId> m_selectedTracks;
    QSet<PersistentId> m_selectedArtists;
    QSet<PersistentId> m_selectedGenres;
    QSet<PersistentId> m_selectedAlbums;
};
