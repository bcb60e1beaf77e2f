#pragma once

#include "Models/Track.h"

#include <QList>

// Lists of plain tracks for tests of the queue builders: the track at position p has row p + 1.
namespace TestSupport {

inline Track makeTrack(qint64 row)
{
    return Track(PersistentId(PersistentId::Entity::Track, row),
                 QUuid::createUuidV5(QUuid(), QString::number(row)),
                 QStringLiteral("/music/%1.flac").arg(row), QStringLiteral("Track %1").arg(row));
}

inline QList<Track> makeTracks(int count)
{
    QList<Track> tracks;
    for (int i = 0; i < count; ++i)
        tracks.append(makeTrack(i + 1));
    return tracks;
}

// Positions of the tracks in the list they were made for.
inline QList<int> positions(const QList<Track>& tracks)
{
    QList<int> result;
    for (const Track& t : tracks)
        result.append(int(t.id().row - 1));
    return result;
}

// from, from + 1, ..., to
inline QList<int> range(int from, int to)
{
    QList<int> result;
    for (int p = from; p <= to; ++p)
        result.append(p);
    return result;
}

} // namespace TestSupport
