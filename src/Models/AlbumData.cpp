/*
 * Resolves the album's links lazily. The album artist is either a held pointer or a row number
 * fetched through the StoreContext on first use; tracks are queried by album row on every call and
 * joined with those the context still has to link here.
 */
#include "Models/AlbumData.h"

#include "Models/ArtistData.h"
#include "Models/StoreContext.h"
#include "Models/TrackData.h"

AlbumData::AlbumData(QString title, std::shared_ptr<ArtistData> albumArtist, bool compilation,
                     QList<std::shared_ptr<TrackData>> tracks)
    : uuid(QUuid::createUuid()),
      title(std::move(title)),
      compilation(compilation),
      m_albumArtist(std::move(albumArtist)),
      m_initialTracks(std::move(tracks))
{
}

std::shared_ptr<ArtistData> AlbumData::albumArtist(StoreContext& context) const
{
    // Row 0 means no artist, so nothing is fetched; a fetched artist stays cached in the mutable
    // pointer.
    if (!m_albumArtist && m_albumArtistRow != 0)
        m_albumArtist = context.record<ArtistData>({PersistentId::Entity::Artist, m_albumArtistRow});
    return m_albumArtist;
}

std::optional<PersistentId> AlbumData::albumArtistId() const
{
    const qint64 row = m_albumArtist ? m_albumArtist->persistentId().row : m_albumArtistRow;
    if (row == 0)
        return std::nullopt;
    return PersistentId(PersistentId::Entity::Artist, row);
}

QList<std::shared_ptr<TrackData>> AlbumData::tracks(StoreContext& context) const
{
    QList<std::shared_ptr<TrackData>> result;
    // An unsaved album (row 0) has no stored tracks, only pending ones.
    if (m_row != 0) {
        StoreFetch linked;
        linked.where = QStringLiteral("TrackData.album = ?");
        linked.bindings = {m_row};
        result = context.fetch<TrackData>(linked);
    }
    result += context.pendingTracksLinking(this);
    return result;
}

Album AlbumData::toDataObject() const
{
    return Album(persistentId(), uuid, title, std::nullopt, compilation);
}
