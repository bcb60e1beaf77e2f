/*
 * Value form of an artist that holds its tracks by value; the metatype declaration lets it be
 * carried in a QVariant.
 */
#pragma once

#include "Models/Track.h"

#include <QList>

struct Artist
{
    PersistentId id;
    QUuid uuid;
    QString name;
    QList<Track> tracks;

    Artist() = default;
    Artist(PersistentId id, QUuid uuid, QString name, QList<Track> tracks = {});

    bool operator==(const Artist& other) const;

    nlohmann::ordered_json toJson() const;
    static std::optional<Artist> fromJson(const nlohmann::ordered_json& json);
};

Q_DECLARE_METATYPE(Artist)
