#pragma once

#include "Models/Genre.h"
#include "Models/PersistentId.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>

class StoreContext;
class TrackData;

// Stored genre record. Names are unique and compared exactly.
class GenreData
{
public:
    explicit GenreData(QString name);

    // Row 0 until the record has been saved.
    PersistentId persistentId() const { return {PersistentId::Entity::Genre, m_row}; }

    QUuid uuid;
    QString name;

    // Tracks naming this record as their genre, in store order.
    QList<std::shared_ptr<TrackData>> tracks(StoreContext& context) const;

    // Shallow: tracks left empty.
    Genre toDataObject() const;

private:
    friend class StoreContext;
    GenreData() = default; // a record read from the store
    qint64 m_row = 0;
};
