/*
 * Checks that RecordJsonWriter::encode gives byte for byte what dumping a record's toJson() gives,
 * for tracks, artists, genres and albums. The inputs cover control characters, non-ASCII and
 * four-byte characters, U+2028, empty strings and absent optional fields. They also cover extreme
 * integers and awkward doubles such as negative zero, 1e21, 1e-7, the largest double and the
 * smallest denormal. Escaping and number formatting must therefore match the JSON library exactly.
 */
#include "Models/Album.h"
#include "Models/Artist.h"
#include "Models/Genre.h"
#include "Models/RecordJsonWriter.h"
#include "Models/Track.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// One fixed UUID for the records whose identity plays no part in the comparison.
const QUuid kUuid = QUuid::fromString(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));

PersistentId pid(PersistentId::Entity e, qint64 row)
{
    return PersistentId(e, row);
}

// Builds a fully filled track in which only the row, title and two optional doubles vary. The
// fixed fields carry a quote, a backslash, non-ASCII text, a newline, -1, 0 and the smallest
// qint64, so every track exercises escaping and signed numbers.
Track track(qint64 row, const QString& title, std::optional<double> duration = 215.25,
            std::optional<double> sampleRate = 44100.0)
{
    Artist artist(pid(PersistentId::Entity::Artist, 1), kUuid, QStringLiteral("Ártist \"A\""));
    Album album(pid(PersistentId::Entity::Album, 2), kUuid, QStringLiteral("Album\\B"), std::nullopt, true);
    Genre genre(pid(PersistentId::Entity::Genre, 3), QUuid(), QStringLiteral("Jazz"));
    return Track(pid(PersistentId::Entity::Track, row), QUuid::createUuid(), QStringLiteral("/m/%1.flac").arg(row),
                 title, artist, QStringLiteral("Cömposer"), album, artist, 3, 12, -1, 0, duration,
                 std::numeric_limits<qint64>::min(), sampleRate, QStringLiteral("2001"),
                 QStringLiteral("line\nnext"), genre);
}

} // namespace

// The written text must be what dumping toJson() gives: list entries written earlier by the
// JSON library and entries written now are the same bytes.
TEST(RecordJsonWriter, WritesTheBytesOfTheDumpedJson)
{
    // Covers tab, CR, the lowest and highest C0 controls, backspace, form feed and DEL. These are
    // the characters a JSON writer must escape or may pass through.
    const QString controls = QString::fromUtf8("tab\there\r\x01\x1f\b\f end \x7f");
    // U+2028 is valid JSON text but may be written escaped by some writers, so it checks that both
    // writers make the same choice.
    const QString unicode = QString::fromUtf8("日本語 🎵 é") + QChar(0x2028);
    const double doubles[] = {0.0, -0.0, 0.1, 1.0 / 3.0, 1e21, 1e-7, 123456789012345678.0, 44100.0,
                              std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()};
    QList<Track> tracks;
    // Only id, uuid and path are set, so every optional field is absent and both writers must
    // treat absence the same way.
    tracks.append(Track(pid(PersistentId::Entity::Track, 7), kUuid, QStringLiteral("/plain.mp3"))); // no options
    tracks.append(track(8, controls));
    // Both optional doubles are absent here, in contrast to the other generated tracks.
    tracks.append(track(9, unicode, std::nullopt, std::nullopt));
    tracks.append(track(std::numeric_limits<qint64>::max(), QString()));
    for (double d : doubles)
        tracks.append(track(10, QStringLiteral("n"), d, -d));

    for (const Track& t : tracks)
        EXPECT_EQ(RecordJsonWriter::encode(t).toStdString(), t.toJson().dump()) << t.toJson().dump();

    const Artist artist(pid(PersistentId::Entity::Artist, 5), kUuid, controls + unicode, tracks);
    EXPECT_EQ(RecordJsonWriter::encode(artist).toStdString(), artist.toJson().dump());
    // An empty name and no tracks; this artist is reused below as an album artist.
    const Artist lonely(pid(PersistentId::Entity::Artist, 6), kUuid, QString());
    EXPECT_EQ(RecordJsonWriter::encode(lonely).toStdString(), lonely.toJson().dump());
    const Genre genre(pid(PersistentId::Entity::Genre, 6), kUuid, QStringLiteral("Rock"), tracks.mid(0, 2));
    EXPECT_EQ(RecordJsonWriter::encode(genre).toStdString(), genre.toJson().dump());
    // Both compilation values, each with a full album that has an artist and tracks and with a
    // bare one that has neither.
    for (bool compilation : {false, true}) {
        const Album album(pid(PersistentId::Entity::Album, 4), kUuid, unicode, lonely, compilation, tracks);
        EXPECT_EQ(RecordJsonWriter::encode(album).toStdString(), album.toJson().dump());
        const Album bare(pid(PersistentId::Entity::Album, 4), kUuid, QString(), std::nullopt, compilation);
        EXPECT_EQ(RecordJsonWriter::encode(bare).toStdString(), bare.toJson().dump());
    }
}
