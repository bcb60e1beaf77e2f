/*
 * Stores the browser choices; every setter goes through assign(), which ignores equal values,
 * emits the field's own change signal, and emits isFilteredChanged when the change flips whether
 * any filter is active.
 */
#include "Models/AppState.h"

AppState::AppState(QObject* parent) : QObject(parent) {}

bool AppState::isFiltered() const
{
    return !m_selectedAlbums.isEmpty() || !m_selectedGenres.isEmpty()
        || !m_selectedArtists.isEmpty() || !m_searchText.isEmpty();
}

template <typename T, typename Signal>
void AppState::assign(T& field, const T& value, Signal changed)
{
    if (field == value)
        return;
    // isFiltered is computed before and after so isFilteredChanged fires only on a flip, e.g.
    // clearing the last selected genre while no search text is set.
    const bool wasFiltered = isFiltered();
    field = value;
    emit(this->*changed)();
    if (isFiltered() != wasFiltered)
        emit isFilteredChanged();
}

void AppState::setSortOrder(const QList<TrackSortKey>& value) { assign(m_sortOrder, value, &AppState::sortOrderChanged); }
void AppState::setSearchText(const QString& value) { assign(m_searchText, value, &AppState::searchTextChanged); }
void AppState::setSelectedTracks(const QSet<PersistentId>& value) { assign(m_selectedTracks, value, &AppState::selectedTracksChanged); }
void AppState::setSelectedArtists(const QSet<PersistentId>& value) { assign(m_selectedArtists, value, &AppState::selectedArtistsChanged); }
void AppState::setSelectedGenres(const QSet<PersistentId>& value) { assign(m_selectedGenres, value, &AppState::selectedGenresChanged); }
void AppState::setSelectedAlbums(const QSet<PersistentId>& value) { assign(m_selectedAlbums, value, &AppState::selectedAlbumsChanged); }
