/*
 * Stored form of a track, with plain fields and four to-one links. Each link is held either as an
 * object pointer (set when built in memory or once loaded) or as a row number (set when read from
 * the store). readLink loads the record from the row on first use through StoreContext and keeps
 * it in the mutable pointer. linkId gives the link's identity without loading it. toDataObject
 * copies the plain fields into a Track and leaves out the links.
 */
#include "Models/TrackData.h"

#include "Models/AlbumData.h"
#include "Models/ArtistData.h"
#include "Models/GenreData.h"
#include "Models/StoreContext.h"

namespace {

// Loads the record only when nothing is cached and the row is not 0; row 0 means there is no link
// and gives null. Because the result is cached, later calls return the same object without asking
// the context. A null from the context is not cached, so the next call asks again.
template <class R>
std::shared_ptr<R> readLink(std::shared_ptr<R>& cached, qint64 row, PersistentId::Entity entity,
                            StoreContext& context)
{
    if (!cached && row != 0)
        cached = context.record<R>({entity, row});
    return cached;
}

template <class R>
std::optional<PersistentId> linkId(const std::shared_ptr<R>& linked, qint64 row, PersistentId::Entity entity)
{
    // A pointer, once set, decides over the stored row. A linked record that is not yet saved has
    // row 0 and so gives none. Example: with the pointer null and the row 12, the result is the
    // Artist entity with row 12.
    if (linked)
        row = linked->persistentId().row;
    if (row == 0)
        return std::nullopt;
    return PersistentId(entity, row);
}

} // namespace

TrackData::TrackData(QString filePath, std::optional<QString> title, std::shared_ptr<ArtistData> artist,
                     std::optional<QString> composer, std::shared_ptr<AlbumData> album,
                     std::shared_ptr<ArtistData> albumArtist, std::optional<qint64> trackNumber,
                     std::optional<qint64> trackTotal, std::optional<qint64> discNumber,
                     std::optional<qint64> discTotal, std::optional<double> duration, std::optional<qint64> bpm,
                     std::optional<double> sampleRate, std::optional<QString> releaseDate,
                     std::optional<QString> comment, std::shared_ptr<GenreData> genre)
    : uuid(QUuid::createUuid()),
      filePath(std::move(filePath)),
      title(std::move(title)),
      composer(std::move(composer)),
      trackNumber(trackNumber),
      trackTotal(trackTotal),
      discNumber(discNumber),
      discTotal(discTotal),
      duration(duration),
      bpm(bpm),
      sampleRate(sampleRate),
      releaseDate(std::move(releaseDate)),
      comment(std::move(comment)),
      m_artist(std::move(artist)),
      m_album(std::move(album)),
      m_albumArtist(std::move(albumArtist)),
      m_genre(std::move(genre))
{
}

std::shared_ptr<ArtistData> TrackData::artist(StoreContext& context) const
{
    return readLink(m_artist, m_artistRow, PersistentId::Entity::Artist, context);
}

std::shared_ptr<AlbumData> TrackData::album(StoreContext& context) const
{
    return readLink(m_album, m_albumRow, PersistentId::Entity::Album, context);
}

std::shared_ptr<ArtistData> TrackData::albumArtist(StoreContext& context) const
{
    return readLink(m_albumArtist, m_albumArtistRow, PersistentId::Entity::Artist, context);
}

std::shared_ptr<GenreData> TrackData::genre(StoreContext& context) const
{
    return readLink(m_genre, m_genreRow, PersistentId::Entity::Genre, context);
}

std::optional<PersistentId> TrackData::artistId() const
{
    return linkId(m_artist, m_artistRow, PersistentId::Entity::Artist);
}

std::optional<PersistentId> TrackData::albumId() const
{
    return linkId(m_album, m_albumRow, PersistentId::Entity::Album);
}

std::optional<PersistentId> TrackData::albumArtistId() const
{
    return linkId(m_albumArtist, m_albumArtistRow, PersistentId::Entity::Artist);
}

std::optional<PersistentId> TrackData::genreId() const
{
    return linkId(m_genre, m_genreRow, PersistentId::Entity::Genre);
}

Track TrackData::toDataObject() const
{
    // The four links are passed as none, and for an unsaved record the Track's id has row 0.
    return Track(persistentId(), uuid, filePath, title, std::nullopt, composer, std::nullopt, std::nullopt,
                 trackNumber, trackTotal, discNumber, discTotal, duration, bpm, sampleRate, releaseDate, comment,
                 std::nullopt);
}
