/*
 * Value type carrying an album's stored identity, title, album artist, compilation flag and
 * tracks, comparable with == and convertible to JSON, registered as a Qt metatype for QVariant
 * use.
 */
#pragma once

#include "Models/Track.h"

#include <QList>

struct Artist;

struct Album
{
    PersistentId id;
    QUuid uuid;
    QString title;
    Indirect<Artist> albumArtist;
    bool compilation = false;
    QList<Track> tracks;

    Album() = default;
    Album(PersistentId id, QUuid uuid, QString title, Indirect<Artist> albumArtist,
          bool compilation = false, QList<Track> tracks = {});

    bool operator==(const Album& other) const;

    nlohmann::ordered_json toJson() const;
    static std::optional<Album> fromJson(const nlohmann::ordered_json& json);
};

Q_DECLARE_METATYPE(Album)
