/*
 * Checks the JSON form of the value records Track, Album, Artist and Genre: which keys toJson
 * writes and in which order (ordered_json keeps insertion order), which texts fromJson accepts,
 * and that decoding what was encoded gives an equal record. It also checks field-by-field
 * equality, non-finite numbers turning into none, track file URLs and the text form of
 * PersistentId. All of these are built from shared helpers that use one fixed UUID.
 */
#include "Models/Album.h"
#include "Models/Artist.h"
#include "Models/Genre.h"
#include "Models/Track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Json = nlohmann::ordered_json;

namespace {

const QUuid kUuid = QUuid::fromString(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
// This is the upper-case form without braces, which toJson is expected to write for kUuid.
const QString kUuidText = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");

Track minimalTrack()
{
    // The path has a space and a non-ASCII letter, so the round trip covers text that is not plain
    // ASCII.
    return Track(PersistentId(PersistentId::Entity::Track, 7), kUuid, QStringLiteral("/music/a b/Café.mp3"));
}

Artist artist(qint64 row, const QString& name, QList<Track> tracks = {})
{
    return Artist(PersistentId(PersistentId::Entity::Artist, row), kUuid, name, std::move(tracks));
}

Track fullTrack()
{
    Album album(PersistentId(PersistentId::Entity::Album, 3), kUuid, QStringLiteral("Album"),
                artist(9, QStringLiteral("AA")), false, {minimalTrack()});
    // Every optional field is set, in the order of the expected key list. Composer is empty text
    // rather than none, and bpm is the largest qint64, so any loss through a double would show.
    return Track(PersistentId(PersistentId::Entity::Track, 8), kUuid, QStringLiteral("/x.flac"),
                 QStringLiteral("Title"), artist(1, QStringLiteral("Artist")), QStringLiteral(""),
                 album, artist(2, QStringLiteral("Album Artist")), 3, 12, 1, 2, 123.5,
                 std::numeric_limits<qint64>::max(), 44100.0, QStringLiteral("2001-02"),
                 QStringLiteral("comment"),
                 Genre(PersistentId(PersistentId::Entity::Genre, 4), kUuid, QStringLiteral("Jazz")));
}

// Keys come back in stored order, which for ordered_json is insertion order, so the key lists can
// be compared exactly.
QStringList keys(const Json& j)
{
    QStringList result;
    for (auto it = j.begin(); it != j.end(); ++it)
        result.append(QString::fromStdString(it.key()));
    return result;
}

} // namespace

TEST(ValueRecordJson, MinimalTrackWritesOnlyRequiredKeysAndRoundTrips)
{
    const Track track = minimalTrack();
    const Json j = track.toJson();
    EXPECT_EQ(keys(j), (QStringList{"id", "uuid", "filePath"}));
    EXPECT_EQ(j["uuid"].get<std::string>(), kUuidText.toStdString());
    EXPECT_EQ(j["filePath"].get<std::string>(), "/music/a b/Café.mp3");
    const auto decoded = Track::fromJson(Json::parse(j.dump()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, track);
}

TEST(ValueRecordJson, FullTrackKeysInDeclarationOrderAndExactIntegers)
{
    const Track track = fullTrack();
    const Json j = track.toJson();
    EXPECT_EQ(keys(j), (QStringList{"id", "uuid", "filePath", "title", "artist", "composer", "album",
                                    "albumArtist", "trackNumber", "trackTotal", "discNumber", "discTotal",
                                    "duration", "bpm", "sampleRate", "releaseDate", "comment", "genre"}));
    EXPECT_EQ(keys(j["album"]), (QStringList{"id", "uuid", "title", "albumArtist", "compilation", "tracks"}));
    EXPECT_EQ(keys(j["artist"]), (QStringList{"id", "uuid", "name", "tracks"}));
    EXPECT_TRUE(j["artist"]["tracks"].is_array());
    EXPECT_TRUE(j["artist"]["tracks"].empty());
    const auto decoded = Track::fromJson(Json::parse(j.dump()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, track);
    // A double cannot hold 2^63-1 exactly (it rounds to 2^63), so this shows bpm survives the text
    // as an integer.
    EXPECT_EQ(*decoded->bpm(), std::numeric_limits<qint64>::max());
    // QString() and an empty string compare equal in Qt, so this line checks only the value; the
    // key list above is what shows composer is still written.
    EXPECT_EQ(decoded->composer(), QString()); // empty text stays present
}

TEST(ValueRecordJson, DecodingTable)
{
    // This prefix holds a valid id and uuid, so each case below differs from a valid track only in
    // the part its name describes.
    const std::string id = "\"id\":\"TrackData/1\",\"uuid\":\"" + kUuidText.toStdString() + "\"";
    const std::string albumId = "\"id\":\"AlbumData/1\",\"uuid\":\"" + kUuidText.toStdString() + "\"";
    struct Case
    {
        const char* name;
        std::string text;
        bool ok;
    };
    // Decoding accepts null for an optional field and ignores unknown keys. It rejects a wrong
    // JSON type, a number given as text or with a fraction, 18446744073709551615 (the largest
    // unsigned 64-bit value, beyond any signed 64-bit field), a braced or unparsable uuid, and a
    // broken nested record.
    const std::vector<Case> cases = {
        {"null title", "{" + id + ",\"filePath\":\"/a\",\"title\":null}", true},
        {"unknown key ignored", "{" + id + ",\"filePath\":\"/a\",\"rating\":5}", true},
        {"lower-case uuid accepted", "{\"id\":\"TrackData/1\",\"uuid\":\"" + kUuidText.toLower().toStdString() + "\",\"filePath\":\"/a\"}", true},
        {"missing filePath", "{" + id + "}", false},
        {"missing id", "{\"uuid\":\"" + kUuidText.toStdString() + "\",\"filePath\":\"/a\"}", false},
        {"bad uuid", "{\"id\":\"TrackData/1\",\"uuid\":\"nope\",\"filePath\":\"/a\"}", false},
        {"braced uuid", "{\"id\":\"TrackData/1\",\"uuid\":\"{" + kUuidText.toStdString() + "}\",\"filePath\":\"/a\"}", false},
        {"bad id", "{\"id\":\"Track/x\",\"uuid\":\"" + kUuidText.toStdString() + "\",\"filePath\":\"/a\"}", false},
        {"title wrong type", "{" + id + ",\"filePath\":\"/a\",\"title\":5}", false},
        {"trackNumber as text", "{" + id + ",\"filePath\":\"/a\",\"trackNumber\":\"3\"}", false},
        {"trackNumber fractional", "{" + id + ",\"filePath\":\"/a\",\"trackNumber\":3.5}", false},
        {"trackNumber too big", "{" + id + ",\"filePath\":\"/a\",\"trackNumber\":18446744073709551615}", false},
        {"nested artist broken", "{" + id + ",\"filePath\":\"/a\",\"artist\":{\"name\":\"x\"}}", false},
        {"not an object", "[1,2]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Track::fromJson(Json::parse(c.text)).has_value(), c.ok);
    }

    // An album needs compilation and tracks in its JSON even though an Album can be built without
    // them, and one broken track fails the whole album.
    const std::vector<Case> albumCases = {
        {"complete", "{" + albumId + ",\"title\":\"T\",\"compilation\":false,\"tracks\":[]}", true},
        {"without compilation", "{" + albumId + ",\"title\":\"T\",\"tracks\":[]}", false},
        {"without tracks", "{" + albumId + ",\"title\":\"T\",\"compilation\":false}", false},
        {"compilation as number", "{" + albumId + ",\"title\":\"T\",\"compilation\":0,\"tracks\":[]}", false},
        {"broken track in list", "{" + albumId + ",\"title\":\"T\",\"compilation\":false,\"tracks\":[{}]}", false},
    };
    for (const Case& c : albumCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Album::fromJson(Json::parse(c.text)).has_value(), c.ok);
    }
}

TEST(ValueRecordJson, AlbumWithoutArtistOmitsKeyAndNullReadsAsNone)
{
    Album album(PersistentId(PersistentId::Entity::Album, 1), kUuid, QStringLiteral("T"), std::nullopt);
    const Json j = album.toJson();
    EXPECT_FALSE(j.contains("albumArtist"));
    EXPECT_EQ(j["compilation"], false);
    Json withNull = j;
    // An explicit null for albumArtist must decode the same as the absent key.
    withNull["albumArtist"] = nullptr;
    const auto decoded = Album::fromJson(withNull);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, album);
}

TEST(ValueRecordJson, NonFiniteNumbersBecomeNone)
{
    Track t = minimalTrack();
    // The constructor stores a non-finite duration and sampleRate as none. That is why this track
    // equals itself despite the NaN, and equals the minimal track.
    Track nan(t.id(), t.uuid(), t.filePath(), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
              std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
              std::numeric_limits<double>::quiet_NaN(), std::nullopt,
              std::numeric_limits<double>::infinity());
    EXPECT_FALSE(nan.duration());
    EXPECT_FALSE(nan.sampleRate());
    EXPECT_EQ(nan, nan);
    EXPECT_EQ(nan, t);
}

TEST(ValueRecordEquality, ComparesEveryFieldIncludingNested)
{
    const Track a = fullTrack();
    Track b = a;
    EXPECT_EQ(a, b);
    b.edit().artist = artist(1, QStringLiteral("Other"));
    EXPECT_NE(a, b); // same id, different nested artist
    Track c = a;
    c.edit().title = std::nullopt;
    EXPECT_NE(a, c);
    Track d = a;
    d.edit().title = QString(); // empty is not none
    EXPECT_NE(c, d);
    Track e = a;
    // 123.50 is the same double as 123.5, so the records stay equal.
    e.edit().duration = 123.50;
    EXPECT_EQ(a, e);

    Artist withTracks = artist(1, QStringLiteral("A"), {minimalTrack()});
    EXPECT_NE(withTracks, artist(1, QStringLiteral("A")));
    EXPECT_NE(Genre(PersistentId(PersistentId::Entity::Genre, 1), kUuid, "Rock"),
              Genre(PersistentId(PersistentId::Entity::Genre, 1), kUuid, "rock"));
}

TEST(ValueRecordFiles, FileUrlKeepsPathAndMissingFilesGiveNone)
{
    Track t = minimalTrack();
    EXPECT_EQ(t.fileUrl().toLocalFile(), t.filePath());
    EXPECT_EQ(t.fileUrl().scheme(), QStringLiteral("file"));
    // A literal %25 in a file name must come back as those three characters, not be decoded to a
    // percent sign.
    Track percent(t.id(), t.uuid(), QStringLiteral("/tmp/100%25 sure.mp3"));
    EXPECT_EQ(percent.fileUrl().toLocalFile(), QStringLiteral("/tmp/100%25 sure.mp3"));
    EXPECT_EQ(t.tagFile(), nullptr);
    EXPECT_EQ(t.audioFile(), nullptr);
}

TEST(PersistentIdTest, TypeIsPartOfIdentityAndTextRoundTrips)
{
    const PersistentId track(PersistentId::Entity::Track, 5);
    const PersistentId genre(PersistentId::Entity::Genre, 5);
    // With the same row number but a different entity they are not equal, and the set below keeps
    // both.
    EXPECT_NE(track, genre);
    EXPECT_EQ(PersistentId::fromString(track.toString()), track);
    EXPECT_EQ(PersistentId::fromString(genre.toString()), genre);
    const PersistentId big(PersistentId::Entity::Album, std::numeric_limits<qint64>::max());
    EXPECT_EQ(PersistentId::fromString(big.toString()), big);
    // Parsing rejects an empty or missing row, an unknown entity name, trailing characters and a
    // leading plus sign.
    for (const char* bad : {"", "TrackData", "TrackData/", "TrackData/x", "Foo/1", "/1", "TrackData/1x", "TrackData/+1"})
        EXPECT_FALSE(PersistentId::fromString(QString::fromLatin1(bad))) << bad;
    QSet<PersistentId> set{track, genre, track};
    EXPECT_EQ(set.size(), 2);
}
