#include "Models/Album.h"
#include "Models/Artist.h"
#include "Models/Genre.h"
#include "Models/RecordJsonReader.h"
#include "Models/RecordJsonWriter.h"
#include "Models/Track.h"

#include <gtest/gtest.h>

#include <QHash>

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

namespace {

// Held values by UUID, as a cache's memory layer would give them; records what was kept.
struct HeldValues : RecordJsonReader::Sharing
{
    QHash<QUuid, Track> tracks;
    QHash<QUuid, Indirect<Artist>> artists;
    QHash<QUuid, Indirect<Album>> albums;
    QHash<QUuid, Indirect<Genre>> genres;
    int keptTracks = 0;
    int keptLinks = 0;

    const Track* track(const QUuid& uuid) override
    {
        auto it = tracks.constFind(uuid);
        return it == tracks.cend() ? nullptr : &*it;
    }
    void keep(const Track& track) override
    {
        ++keptTracks;
        tracks.insert(track.uuid(), track);
    }
    template <typename T>
    static Indirect<T> find(const QHash<QUuid, Indirect<T>>& held, const QUuid& uuid)
    {
        return held.value(uuid);
    }
    template <typename T>
    Indirect<T> put(QHash<QUuid, Indirect<T>>& held, Indirect<T> link)
    {
        ++keptLinks;
        if (!held.contains(link->uuid))
            held.insert(link->uuid, link);
        return held.value(link->uuid);
    }
    Indirect<Artist> artist(const QUuid& uuid) override { return find(artists, uuid); }
    Indirect<Artist> keep(Indirect<Artist> link) override { return put(artists, link); }
    Indirect<Album> album(const QUuid& uuid) override { return find(albums, uuid); }
    Indirect<Album> keep(Indirect<Album> link) override { return put(albums, link); }
    Indirect<Genre> genre(const QUuid& uuid) override { return find(genres, uuid); }
    Indirect<Genre> keep(Indirect<Genre> link) override { return put(genres, link); }
};

Track linkedTrack(qint64 row, const Artist& artist, const Album& album, const Genre& genre)
{
    return Track(PersistentId(PersistentId::Entity::Track, row), QUuid::createUuid(),
                 QStringLiteral("/m/%1.flac").arg(row), QStringLiteral("T%1").arg(row), artist, std::nullopt, album,
                 artist, row, 10, 1, 1, 100.5, 120, 44100.0, QStringLiteral("2001"), std::nullopt, genre);
}

} // namespace

// With held values, nested tracks and links already held are taken as they are (shared, not
// decoded again), the rest is decoded once and kept; the value read equals the text either way.
TEST(RecordJsonReader, TakesHeldNestedRecordsAndKeepsTheRest)
{
    const Artist artist(PersistentId(PersistentId::Entity::Artist, 1), QUuid::createUuid(), QStringLiteral("A"));
    const Album album(PersistentId(PersistentId::Entity::Album, 2), QUuid::createUuid(), QStringLiteral("B"),
                      artist, false);
    const Genre genre(PersistentId(PersistentId::Entity::Genre, 3), QUuid::createUuid(), QStringLiteral("G"));
    const QList<Track> tracks = {linkedTrack(1, artist, album, genre), linkedTrack(2, artist, album, genre),
                                 linkedTrack(3, artist, album, genre)};
    const Album full(album.id, album.uuid, album.title, album.albumArtist, false, tracks);
    const QByteArray text = RecordJsonWriter::encode(full);

    // Nothing held: each track is decoded and kept; each link decoded once, then shared.
    HeldValues none;
    const std::optional<Album> first = RecordJsonReader::readAlbum(text, &none);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, full);
    EXPECT_EQ(none.keptTracks, 3);
    EXPECT_EQ(none.keptLinks, 3); // one artist (the album's, then every track's), one album, one genre
    EXPECT_EQ(first->tracks[0].artist().pointer(), first->tracks[2].artist().pointer());
    EXPECT_EQ(first->tracks[0].album().pointer(), first->tracks[1].album().pointer());

    // The second track held: it is the held value itself; the others are decoded.
    HeldValues some;
    const Track held = tracks[1];
    some.tracks.insert(held.uuid(), held);
    const std::optional<Album> second = RecordJsonReader::readAlbum(text, &some);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, full);
    EXPECT_TRUE(second->tracks[1].sharesFieldsWith(held));
    EXPECT_EQ(some.keptTracks, 2);

    // A held track still needs well-formed text around and inside it.
    QByteArray broken = text;
    const QByteArray heldTitle = "\"title\":\"T2\"";
    ASSERT_TRUE(broken.contains(heldTitle));
    broken.replace(heldTitle, "\"title\":\"T2");
    EXPECT_EQ(RecordJsonReader::readAlbum(broken, &some), std::nullopt);
    QByteArray deep = text;
    deep.replace(heldTitle, "\"title\":" + QByteArray(100, '[') + QByteArray(100, ']'));
    EXPECT_EQ(RecordJsonReader::readAlbum(deep, &some), std::nullopt);
}
