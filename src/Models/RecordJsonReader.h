#pragma once

#include <QByteArray>

#include <optional>

struct Track;
struct Artist;
struct Album;
struct Genre;

// A fast reader of the value records' JSON text, straight from the bytes, for the text as
// RecordJsonWriter writes it (any key order and whitespace are taken too). Anything it is not
// sure about (unknown or repeated keys, surrogate escapes, numbers out of range, invalid text) gives
// none, and the caller falls back to the records' fromJson(), which then decides.
class RecordJsonReader
{
public:
    static std::optional<Track> readTrack(const QByteArray& bytes);
    static std::optional<Artist> readArtist(const QByteArray& bytes);
    static std::optional<Album> readAlbum(const QByteArray& bytes);
    static std::optional<Genre> readGenre(const QByteArray& bytes);
};
