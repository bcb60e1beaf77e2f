#pragma once

#include "Models/Album.h"
#include "Models/PersistentId.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class StoreContext;
class ArtistData;
class TrackData;

// Stored album record. Titles are not unique.
class AlbumData
{
public:
    // Tracks given here join the album when it is inserted (their album link is set to it).
    explicit AlbumData(QString title, std::shared_ptr<ArtistData> albumArtist = nullptr,
                       bool compilation = false, QList<std::shared_ptr<TrackData>> tracks = {});

    // Row 0 until the record has been saved.
    PersistentId persistentId() const { return {PersistentId::Entity::Album, m_row}; }

    QUuid uuid;
    QString title;
    bool compilation = false;

    // The linked album artist (read lazily through the context), or null.
    std::shared_ptr<ArtistData> albumArtist(StoreContext& context) const;
    std::optional<PersistentId> albumArtistId() const;

    // Tracks naming this record as their album, in store order.
    QList<std::shared_ptr<TrackData>> tracks(StoreContext& context) const;

    // Shallow: no album artist, tracks empty.
    Album toDataObject() const;

private:
    friend class StoreContext;
    AlbumData() = default; // a record read from the store
    qint64 m_row = 0;
    mutable std::shared_ptr<ArtistData> m_albumArtist;
    qint64 m_albumArtistRow = 0;
    QList<std::shared_ptr<TrackData>> m_initialTracks;
};
