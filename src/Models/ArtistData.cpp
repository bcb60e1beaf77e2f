/*
 * Stored artist record methods: a new record gets a random UUID and row 0, and its value form
 * copies only the id, UUID and name.
 */
#include "Models/ArtistData.h"

#include "Models/StoreContext.h"
#include "Models/TrackData.h"

ArtistData::ArtistData(QString name) : uuid(QUuid::createUuid()), name(std::move(name)) {}

QList<std::shared_ptr<TrackData>> ArtistData::tracks(StoreContext& context) const
{
    QList<std::shared_ptr<TrackData>> result;
    // An unsaved record (row 0) skips the store query; pending tracks are appended after stored
    // ones either way.
    if (m_row != 0) {
        StoreFetch linked;
        linked.where = QStringLiteral("TrackData.artist = ?");
        linked.bindings = {m_row};
        result = context.fetch<TrackData>(linked);
    }
    result += context.pendingTracksLinking(this);
    return result;
}

Artist ArtistData::toDataObject() const
{
    return Artist(persistentId(), uuid, name);
}
