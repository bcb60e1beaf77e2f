#include "Models/Album.h"
#include "Models/Artist.h"
#include "Models/Genre.h"
#include "Models/RecordJsonReader.h"
#include "Models/RecordJsonWriter.h"
#include "Models/Track.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Json = nlohmann::ordered_json;

const QUuid kUuid = QUuid::fromString(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));

std::optional<Track> viaLibrary(const QByteArray& text)
{
    const Json json = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    return json.is_discarded() ? std::nullopt : Track::fromJson(json);
}

Track fullTrack(qint64 row)
{
    const Artist artist(PersistentId(PersistentId::Entity::Artist, 1), kUuid, QString::fromUtf8("Ártist \"A\"\t"));
    const Album album(PersistentId(PersistentId::Entity::Album, 2), kUuid, QString::fromUtf8("日本 🎵\\"), artist, true);
    const Genre genre(PersistentId(PersistentId::Entity::Genre, 3), QUuid(), QStringLiteral("Jazz"));
    return Track(PersistentId(PersistentId::Entity::Track, row), QUuid::createUuid(), QStringLiteral("/m/x.flac"),
                 QString::fromUtf8("line\nnext\x01"), artist, QString(), album, artist, 3, 12, -1, 0, 0.1,
                 std::numeric_limits<qint64>::min() + 1, 1e300, QStringLiteral("2001"), QStringLiteral("c"), genre);
}

} // namespace

TEST(RecordJsonReader, ReadsWhatTheWriterWrites)
{
    const Track minimal(PersistentId(PersistentId::Entity::Track, 0), QUuid(), QString());
    const QList<Track> tracks = {minimal, fullTrack(1), fullTrack(std::numeric_limits<qint64>::max())};
    for (const Track& t : tracks)
        EXPECT_EQ(RecordJsonReader::readTrack(RecordJsonWriter::encode(t)), t) << t.toJson().dump();

    const Artist artist(PersistentId(PersistentId::Entity::Artist, 5), kUuid, QStringLiteral("A"), tracks);
    EXPECT_EQ(RecordJsonReader::readArtist(RecordJsonWriter::encode(artist)), artist);
    const Genre genre(PersistentId(PersistentId::Entity::Genre, 6), kUuid, QStringLiteral("G"));
    EXPECT_EQ(RecordJsonReader::readGenre(RecordJsonWriter::encode(genre)), genre);
    const Album album(PersistentId(PersistentId::Entity::Album, 7), kUuid, QStringLiteral("T"), std::nullopt,
                      false, tracks);
    EXPECT_EQ(RecordJsonReader::readAlbum(RecordJsonWriter::encode(album)), album);
}

// The fast reader either gives what the JSON library and fromJson() give, or nothing (the
// caller then falls back to them); it never gives a different value.
TEST(RecordJsonReader, AgreesWithTheJsonLibraryOrStepsAside)
{
    const QByteArray head = R"("id":"TrackData/4","uuid":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","filePath":"/a")";
    struct Case
    {
        QByteArray text;
        bool fast; // the fast reader takes it
    };
    const Case cases[] = {
        {"{" + head + "}", true},
        {" {\n" + head + " , \"title\" : null , \"bpm\": -0 }\t", true},
        {"{\"filePath\":\"/a\",\"uuid\":\"3f2504e0-4f89-11d3-9a0c-0305e82c3301\",\"id\":\"TrackData/4\"}", true},
        {"{" + head + ",\"title\":\"a\\/b\\\"\"}", true},
        {"{" + head + ",\"duration\":12,\"sampleRate\":4.41E4}", true},
        {"{" + head + ",\"duration\":1e999}", false},           // not finite: none after all
        {"{" + head + ",\"title\":\"\\u00e9\\u0000\\u20AC\"}", true},
        {"{" + head + ",\"title\":\"\\ud83c\\udfb5\"}", false}, // surrogate pair
        {"{" + head + ",\"extra\":1}", false},                  // unknown key, ignored by fromJson
        {"{" + head + ",\"title\":\"a\",\"title\":\"b\"}", false}, // repeated key
        {"{" + head + ",\"trackNumber\":3.0}", false},          // not an integer: invalid
        {"{" + head + ",\"trackNumber\":99999999999999999999}", false},
        {"{" + head + ",\"trackNumber\":012}", false},           // not JSON
        {"{" + head + ",\"title\":\"\xff\"}", false},          // not UTF-8
        {"{" + head + "} x", false},                             // trailing text
        {"{" + head + ",\"artist\":{\"id\":\"ArtistData/1\",\"uuid\":\"3F2504E0-4F89-11D3-9A0C-0305E82C3301\"}}",
         false}, // artist without name and tracks: invalid
        {"{\"id\":\"TrackData/04\",\"uuid\":\"3F2504E0-4F89-11D3-9A0C-0305E82C3301\",\"filePath\":\"/a\"}", false},
        {"{\"id\":\"TrackData/4\",\"uuid\":\"3F2504E0\",\"filePath\":\"/a\"}", false},
        {"{\"id\":\"TrackData/4\",\"filePath\":\"/a\"}", false}, // no uuid
        {"[]", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const std::optional<Track> fast = RecordJsonReader::readTrack(c.text);
        EXPECT_EQ(fast.has_value(), c.fast) << c.text.toStdString();
        if (fast) {
            EXPECT_EQ(fast, viaLibrary(c.text)) << c.text.toStdString();
        }
    }
}
