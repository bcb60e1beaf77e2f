#pragma once

#include <QList>
#include <QMetaType>

// One sort criterion of the track table: the Track value its column compares, and a direction.
struct TrackSortKey
{
    enum class Field {
        TrackNumber, // trackNumber
        DiscNumber,  // discNumber
        Duration,    // duration
        Title,       // title
        Artist,      // the id of the track's artist
        Album,       // the id of the track's album
        AlbumArtist, // the id of the track's album artist
        Genre,       // the id of the track's genre
        Bpm,         // bpm
    };
    enum class Order { Ascending, Descending };

    Field field = Field::Title;
    Order order = Order::Ascending;

    bool operator==(const TrackSortKey&) const = default;
};

Q_DECLARE_METATYPE(TrackSortKey)
