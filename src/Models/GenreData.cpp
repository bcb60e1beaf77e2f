/*
 * Stored genre record methods: a new record gets a random UUID and row 0, and its value form
 * copies only the id, UUID and name.
 */
#include "Models/GenreData.h"

#include "Models/StoreContext.h"
#include "Models/TrackData.h"

GenreData::GenreData(QString name) : uuid(QUuid::createUuid()), name(std::move(name)) {}

QList<std::shared_ptr<TrackData>> GenreData::tracks(StoreContext& context) const
{
    QList<std::shared_ptr<TrackData>> result;
    // An unsaved record (row 0) skips the store query; pending tracks are appended after stored
    // ones either way.
    if (m_row != 0) {
        StoreFetch linked;
        linked.where = QStringLiteral("TrackData.genre = ?");
        linked.bindings = {m_row};
        result = context.fetch<TrackData>(linked);
    }
    result += context.pendingTracksLinking(this);
    return result;
}

Genre GenreData::toDataObject() const
{
    return Genre(persistentId(), uuid, name);
}
