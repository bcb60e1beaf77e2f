#pragma once

#include "Models/Artist.h"
#include "Models/PersistentId.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>

class StoreContext;
class TrackData;

// Stored artist record. Names are unique and compared exactly ("ABBA" and "Abba" are two).
class ArtistData
{
public:
    explicit ArtistData(QString name);

    // Row 0 until the record has been saved.
    PersistentId persistentId() const { return {PersistentId::Entity::Artist, m_row}; }

    QUuid uuid;
    QString name;

    // Tracks naming this record as their artist (not as album artist), in store order.
    QList<std::shared_ptr<TrackData>> tracks(StoreContext& context) const;

    // Shallow: tracks left empty.
    Artist toDataObject() const;

private:
    friend class StoreContext;
    ArtistData() = default; // a record read from the store
    qint64 m_row = 0;
};
