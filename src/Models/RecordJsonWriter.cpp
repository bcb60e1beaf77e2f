/*
 * Builds the compact JSON text of tracks, artists, albums and genres by appending straight into a
 * QByteArray. Each record's write emits "id" first, then "uuid" and its own fields in a fixed
 * order. Optional fields that are empty are left out, and so are non-finite numbers. Linked
 * records are written nested in full by calling write again for their type. Artists, genres and
 * albums also nest their whole track lists. encode runs write into a per-thread scratch buffer and
 * returns a copy sized to the text.
 */
#include "Models/RecordJsonWriter.h"

#include "Models/Album.h"
#include "Models/Artist.h"
#include "Models/Genre.h"
#include "Models/Track.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>

namespace {

void writeEscaped(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    static constexpr char hex[] = "0123456789abcdef";
    out.append('"');
    const char* run = utf8.constBegin(); // bytes copied as they are, up to the next escape
    for (const char* p = utf8.constBegin(); p != utf8.constEnd(); ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // Flushes the unescaped run that ends before this byte; the next run starts just after it.
        out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case '\b': out.append("\\b", 2); break;
        case '\t': out.append("\\t", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\f': out.append("\\f", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        default: {
            const char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escape, 6);
        }
        }
    }
    // Copies the run left after the last escaped byte, which is the whole text when nothing was
    // escaped.
    out.append(run, utf8.constEnd() - run);
    out.append('"');
}

// Every key except the first of an object gets a leading comma. writeId passes first=true because
// "id" always opens a record.
void writeKey(QByteArray& out, const char* key, bool first = false)
{
    if (!first)
        out.append(',');
    out.append('"');
    out.append(key);
    out.append("\":", 2);
}

void writeInteger(QByteArray& out, qint64 value)
{
    // 24 chars is enough for any qint64 in decimal, since the longest, the minimum value with its
    // sign, is 20 chars.
    std::array<char, 24> buffer;
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
    out.append(buffer.data(), end - buffer.data());
}

void writeNumber(QByteArray& out, double value)
{
    std::array<char, 64> buffer; // the JSON library's own shortest round-trip form
    const char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), end - buffer.data());
}

// The id is written as one string, the entity's name from PersistentId::entityName, a slash and
// the decimal row. For example, row 12 gives "<name>/12".
void writeId(QByteArray& out, const PersistentId& id)
{
    writeKey(out, "id", true);
    out.append('"');
    out.append(PersistentId::entityName(id.entity));
    out.append('/');
    writeInteger(out, id.row);
    out.append('"');
}

void writeUuid(QByteArray& out, const QUuid& uuid)
{
    writeKey(out, "uuid");
    out.append('"');
    // The UUID is written without braces and in upper case.
    out.append(uuid.toByteArray(QUuid::WithoutBraces).toUpper());
    out.append('"');
}

void writeText(QByteArray& out, const char* key, const QString& value)
{
    writeKey(out, key);
    writeEscaped(out, value);
}

void writeText(QByteArray& out, const char* key, const std::optional<QString>& value)
{
    if (value)
        writeText(out, key, *value);
}

void writeInteger(QByteArray& out, const char* key, const std::optional<qint64>& value)
{
    if (!value)
        return;
    writeKey(out, key);
    writeInteger(out, *value);
}

void writeNumber(QByteArray& out, const char* key, const std::optional<double>& value)
{
    // NaN and infinities have no JSON form, so they are dropped as if the value were absent.
    if (!value || !std::isfinite(*value))
        return;
    writeKey(out, key);
    writeNumber(out, *value);
}

template <typename T>
void writeRecord(QByteArray& out, const char* key, const Indirect<T>& value)
{
    // A null link writes no key at all; otherwise the linked record is nested in full through the
    // write overload for its type.
    if (!value)
        return;
    writeKey(out, key);
    RecordJsonWriter::write(out, *value);
}

void writeTracks(QByteArray& out, const QList<Track>& tracks)
{
    // The "tracks" key is written even for an empty list, as [].
    writeKey(out, "tracks");
    out.append('[');
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        if (i > 0)
            out.append(',');
        RecordJsonWriter::write(out, tracks[i]);
    }
    out.append(']');
}

template <typename T>
void writeNamed(QByteArray& out, const T& record)
{
    out.append('{');
    writeId(out, record.id);
    writeUuid(out, record.uuid);
    writeText(out, "name", record.name);
    writeTracks(out, record.tracks);
    out.append('}');
}

// Written into a reused buffer, returned in an exactly sized copy.
template <typename T>
QByteArray encoded(const T& record)
{
    // thread_local gives each thread its own buffer, so encodes running at once never write into
    // the same one.
    thread_local QByteArray scratch;
    scratch.resize(0); // keeps the capacity
    RecordJsonWriter::write(scratch, record);
    QByteArray out(scratch.constData(), scratch.size());
    // Above 1 MiB (1 << 20 = 1048576 bytes) of capacity, the buffer is freed rather than kept for
    // the next call.
    if (scratch.capacity() > (qsizetype(1) << 20))
        scratch = QByteArray(); // not kept after one very long list
    return out;
}

} // namespace

void RecordJsonWriter::write(QByteArray& out, const Track& t)
{
    // The order of the calls below is the order of the keys in the text, so reordering them
    // changes the bytes produced.
    out.append('{');
    writeId(out, t.id());
    writeUuid(out, t.uuid());
    writeText(out, "filePath", t.filePath());
    writeText(out, "title", t.title());
    writeRecord(out, "artist", t.artist());
    writeText(out, "composer", t.composer());
    writeRecord(out, "album", t.album());
    writeRecord(out, "albumArtist", t.albumArtist());
    writeInteger(out, "trackNumber", t.trackNumber());
    writeInteger(out, "trackTotal", t.trackTotal());
    writeInteger(out, "discNumber", t.discNumber());
    writeInteger(out, "discTotal", t.discTotal());
    writeNumber(out, "duration", t.duration());
    writeInteger(out, "bpm", t.bpm());
    writeNumber(out, "sampleRate", t.sampleRate());
    writeText(out, "releaseDate", t.releaseDate());
    writeText(out, "comment", t.comment());
    writeRecord(out, "genre", t.genre());
    out.append('}');
}

void RecordJsonWriter::write(QByteArray& out, const Artist& artist)
{
    writeNamed(out, artist);
}

void RecordJsonWriter::write(QByteArray& out, const Genre& genre)
{
    writeNamed(out, genre);
}

void RecordJsonWriter::write(QByteArray& out, const Album& album)
{
    out.append('{');
    writeId(out, album.id);
    writeUuid(out, album.uuid);
    writeText(out, "title", album.title);
    writeRecord(out, "albumArtist", album.albumArtist);
    writeKey(out, "compilation");
    // Unlike the optional fields, compilation is always written, as a bare JSON true or false.
    out.append(album.compilation ? "true" : "false");
    writeTracks(out, album.tracks);
    out.append('}');
}

QByteArray RecordJsonWriter::encode(const Track& track)
{
    return encoded(track);
}

QByteArray RecordJsonWriter::encode(const Artist& artist)
{
    return encoded(artist);
}

QByteArray RecordJsonWriter::encode(const Album& album)
{
    return encoded(album);
}

QByteArray RecordJsonWriter::encode(const Genre& genre)
{
    return encoded(genre);
}
