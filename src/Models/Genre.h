/*
 * Value form of a genre that holds its tracks by value; the metatype declaration lets it be
 * carried in a QVariant.
 */
#pragma once

#include "Models/Track.h"

#include <QList>

struct Genre
{
    PersistentId id;
    QUuid uuid;
    QString name;
    QList<Track> tracks;

    Genre() = default;
    Genre(PersistentId id, QUuid uuid, QString name, QList<Track> tracks = {});

    bool operator==(const Genre& other) const;

    nlohmann::ordered_json toJson() const;
    static std::optional<Genre> fromJson(const nlohmann::ordered_json& json);
};

Q_DECLARE_METATYPE(Genre)
