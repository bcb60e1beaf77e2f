#pragma once

#include <QByteArray>

#include "Models/Indirect.h"

#include <QUuid>

#include <optional>

class Track;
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
    // Values that a read takes in place of decoding a nested record again: a track inside a
    // list, or a track's (or album's) artist, album or genre link, whose UUID is already held.
    // Each nested record decoded in full is handed to keep(), which returns the value to use.
    class Sharing
    {
    public:
        virtual ~Sharing() = default;
        virtual const Track* track(const QUuid& uuid) = 0;
        virtual void keep(const Track& track) = 0;
        virtual Indirect<Artist> artist(const QUuid& uuid) = 0;
        virtual Indirect<Artist> keep(Indirect<Artist> artist) = 0;
        virtual Indirect<Album> album(const QUuid& uuid) = 0;
        virtual Indirect<Album> keep(Indirect<Album> album) = 0;
        virtual Indirect<Genre> genre(const QUuid& uuid) = 0;
        virtual Indirect<Genre> keep(Indirect<Genre> genre) = 0;
    };

    static std::optional<Track> readTrack(const QByteArray& bytes, Sharing* sharing = nullptr);
    static std::optional<Artist> readArtist(const QByteArray& bytes, Sharing* sharing = nullptr);
    static std::optional<Album> readAlbum(const QByteArray& bytes, Sharing* sharing = nullptr);
    static std::optional<Genre> readGenre(const QByteArray& bytes, Sharing* sharing = nullptr);
};
