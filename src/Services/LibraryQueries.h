#pragma once

#include "Services/Library.h"

#include <QByteArray>
#include <QList>

// The fixed SQL of Library's queries. Every value is a bound parameter; selections are bound as
// one JSON array of rows read with json_each, NULL switching the condition off.
namespace LibraryQueries {

// Columns of a TrackRow; the joins every track row needs.
#define TRACK_ROW_SELECT                                                                         \
    "SELECT t.id, t.uuid, t.filePath, t.title, t.composer, t.trackNumber, t.trackTotal,"         \
    " t.discNumber, t.discTotal, t.duration, t.bpm, t.sampleRate, t.releaseDate, t.comment,"     \
    " ar.id, ar.uuid, ar.name, aa.id, aa.uuid, aa.name, al.id, al.uuid, al.title,"               \
    " al.compilation, g.id, g.uuid, g.name"
#define TRACK_ROW_FROM                                                                           \
    " FROM TrackData t"                                                                          \
    " LEFT JOIN ArtistData ar ON ar.id = t.artist"                                               \
    " LEFT JOIN ArtistData aa ON aa.id = t.albumArtist"                                          \
    " LEFT JOIN AlbumData al ON al.id = t.album"                                                 \
    " LEFT JOIN GenreData g ON g.id = t.genre"

inline constexpr const char* tracksByIdSql =
    TRACK_ROW_SELECT TRACK_ROW_FROM " WHERE t.id IN (SELECT value FROM json_each(?1))";
// A relationship's tracks come in the store's order: by row. Columns: owner, track row, uuid.
inline constexpr const char* tracksOfArtistsSql =
    "SELECT t.artist, t.id, t.uuid FROM TrackData t"
    " WHERE t.artist IN (SELECT value FROM json_each(?1)) ORDER BY t.artist, t.id";
inline constexpr const char* tracksOfAlbumsSql =
    "SELECT t.album, t.id, t.uuid FROM TrackData t"
    " WHERE t.album IN (SELECT value FROM json_each(?1)) ORDER BY t.album, t.id";

// Parameters: ?1 folded search text or NULL (no search).
inline constexpr const char* genresSql =
    "SELECT g.id, g.uuid, g.name FROM GenreData g"
    " WHERE (?1 IS NULL OR (length(?1) > 0 AND instr(g.nameFold, ?1) > 0))"
    " ORDER BY g.nameSort, g.id";

// ?1 folded search text or NULL; ?2 genre rows (JSON array) or NULL (no selection).
inline constexpr const char* artistsSql =
    "SELECT ar.id, ar.uuid, ar.name FROM ArtistData ar"
    " WHERE (?1 IS NULL OR (length(?1) > 0 AND instr(ar.nameFold, ?1) > 0))"
    " AND (?2 IS NULL OR ar.id IN (SELECT t.artist FROM TrackData t"
    "                              WHERE t.genre IN (SELECT value FROM json_each(?2))))"
    " ORDER BY ar.nameSort, ar.id";

// ?1 genre rows or NULL; ?2 artist rows or NULL; ?3 folded search text or NULL.
inline constexpr const char* albumsSql =
    "SELECT al.id, al.uuid, al.title, al.compilation FROM AlbumData al"
    " WHERE (?1 IS NULL OR al.id IN (SELECT t.album FROM TrackData t"
    "                                WHERE t.genre IN (SELECT value FROM json_each(?1))))"
    " AND (?2 IS NULL OR al.id IN (SELECT t.album FROM TrackData t"
    "                              WHERE t.artist IN (SELECT value FROM json_each(?2))))"
    " AND (?3 IS NULL OR (length(?3) > 0 AND instr(al.titleFold, ?3) > 0))"
    " ORDER BY al.titleSort, al.id";

// ?1 artist rows, ?2 genre rows, ?3 album rows (each NULL when there is no selection);
// ?4 folded search text or NULL. Followed by the ORDER BY of the sort descriptors.
// A search matches the track's title, or its artist's name or album's title: the matching
// artists and albums are each found once, as a set, rather than looked up per track. The
// default order comes from an index that covers the query.
inline constexpr const char* tracksSql =
    "SELECT t.id, t.uuid FROM TrackData t"
    " WHERE (?1 IS NULL OR t.artist IN (SELECT value FROM json_each(?1))"
    "                   OR t.albumArtist IN (SELECT value FROM json_each(?1)))"
    " AND (?2 IS NULL OR t.genre IN (SELECT value FROM json_each(?2)))"
    " AND (?3 IS NULL OR t.album IN (SELECT value FROM json_each(?3)))"
    " AND (?4 IS NULL OR (length(?4) > 0"
    "      AND (instr(t.titleFold, ?4) > 0"
    "           OR t.artist IN (SELECT ar.id FROM ArtistData ar WHERE instr(ar.nameFold, ?4) > 0)"
    "           OR t.album IN (SELECT al.id FROM AlbumData al WHERE instr(al.titleFold, ?4) > 0))))"
    " ORDER BY ";

// The ORDER BY terms of the track query for these descriptors (fixed column names only),
// ending with the row as the last tie-break: the store's order.
QByteArray orderBy(const QList<Library::SortDescriptor>& sorts);

#undef TRACK_ROW_SELECT
#undef TRACK_ROW_FROM

} // namespace LibraryQueries
