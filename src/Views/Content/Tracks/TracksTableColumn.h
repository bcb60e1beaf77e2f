#pragma once

#include "Models/TrackSortKey.h"
#include "Models/Track.h"

#include <QList>
#include <QString>

#include <optional>

// The ten columns of the track table, in their default order. Column 0 is the now-playing
// column: no title, not sortable, never customised.
struct TracksTableColumn
{
    enum Index {
        IsPlaying,
        TrackNumber,
        DiscNumber,
        Duration,
        Title,
        Artist,
        Album,
        AlbumArtist,
        Genre,
        Bpm,
        Count
    };

    const char* titleKey;                       // "" for column 0
    std::optional<TrackSortKey::Field> sortField; // none: not sortable
    int fixedWidth;                             // 0: resizable, platform default width; else the
                                                // least width, which the user cannot change
    QString customizationId;                    // empty: never customised

    static const QList<TracksTableColumn>& all();
    static QString title(int column);
    // The column whose keys compare the field, or -1.
    static int columnOf(TrackSortKey::Field field);
    // The column with that customisation id, or -1.
    static int columnOf(const QString& customizationId);

    // The text of a track's cell; empty for column 0 and absent values.
    static QString text(int column, const Track& track);

    // The sort order after a click on the header of a column with the given field: that field's
    // key first, ascending, or with its direction reversed when it already was first. Keys of
    // other columns clicked earlier follow.
    static QList<TrackSortKey> sortOrderAfterClick(const QList<TrackSortKey>& current,
                                                  TrackSortKey::Field field);
};
