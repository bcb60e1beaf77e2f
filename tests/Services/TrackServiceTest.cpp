#include "Models/AlbumData.h"
#include "Models/ArtistData.h"
#include "Models/GenreData.h"
#include "Models/RecordStore.h"
#include "Models/StoreContext.h"
#include "Models/StoreError.h"
#include "Models/TrackData.h"
#include "Platform/TagFile.h"
#include "Services/TrackService.h"
#include "support/StoreTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

using namespace TestSupport;

namespace {

class TrackServiceTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::shared_ptr<RecordStore> store = RecordStore::open(dir.filePath(QStringLiteral("library.sqlite3")));
    TrackService service{store};
    StoreContext reader{store}; // a second context, like the library's

    void import(const QString& path) { await(service.trackFromFile(path)); }

    std::shared_ptr<TrackData> storedTrack(const QString& path)
    {
        StoreFetch fetch;
        fetch.where = QStringLiteral("TrackData.filePath = ?");
        fetch.bindings = {path};
        const auto tracks = reader.fetch<TrackData>(fetch);
        return tracks.isEmpty() ? nullptr : tracks.first();
    }

    qint64 trackCount() { return reader.count<TrackData>(); }
    qint64 artistCount() { return reader.count<ArtistData>(); }
    qint64 albumCount() { return reader.count<AlbumData>(); }
    qint64 genreCount() { return reader.count<GenreData>(); }

    // A copy of a fixture under a new name, so several tracks can come from one fixture.
    QString copyOf(const QString& fixtureName, const QString& newName)
    {
        const QString path = dir.filePath(newName);
        QFile::copy(fixture(fixtureName), path);
        return path;
    }
};

// A tag reader that counts its calls and returns the given values.
struct FakeTags
{
    std::optional<QString> title = {}, artist = {}, album = {}, albumArtist = {}, genre = {}, composer = {};
};

TrackService::TagReader fakeReader(FakeTags values, std::atomic<int>* calls = nullptr)
{
    return [values, calls](const QString& path) -> std::shared_ptr<TagFile> {
        if (calls)
            ++*calls;
        auto tags = std::shared_ptr<TagFile>(TagFile::open(path));
        if (!tags)
            return nullptr;
        tags->title = values.title;
        tags->artist = values.artist;
        tags->album = values.album;
        tags->albumArtist = values.albumArtist;
        tags->genre = values.genre;
        tags->composer = values.composer;
        return tags;
    };
}

} // namespace

TEST_F(TrackServiceTest, EveryAcceptedExtensionImportsItsTags)
{
    struct Case
    {
        const char* extension;
        double sampleRate;
    };
    const Case cases[] = {{"aac", 16000}, {"aif", 8000},   {"aiff", 8000},  {"alac", 8000},  {"ape", 8000},
                          {"flac", 8000}, {"m4a", 16000},  {"mp3", 16000},  {"mpc", 32000},  {"oga", 8000},
                          {"ogg", 16000}, {"opus", 48000}, {"wav", 8000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const QString path = fixture(QStringLiteral("tagged.") + QLatin1String(c.extension));
        ASSERT_NO_THROW(import(path));
        const auto track = storedTrack(path);
        ASSERT_TRUE(track);
        EXPECT_EQ(track->title, QStringLiteral("Tagged ") + QLatin1String(c.extension));
        EXPECT_EQ(track->composer, QStringLiteral("Test Composer"));
        EXPECT_EQ(track->comment, QStringLiteral("Test Comment"));
        EXPECT_EQ(track->releaseDate, QStringLiteral("2021-04-05"));
        EXPECT_EQ(track->trackNumber, 3);
        EXPECT_EQ(track->trackTotal, 12);
        EXPECT_EQ(track->discNumber, 1);
        EXPECT_EQ(track->discTotal, 2);
        EXPECT_EQ(track->bpm, 120);
        EXPECT_EQ(track->sampleRate, c.sampleRate);
        ASSERT_TRUE(track->duration);
        EXPECT_NEAR(*track->duration, 1.0, 0.15);

        const auto artist = track->artist(reader);
        const auto albumArtist = track->albumArtist(reader);
        const auto album = track->album(reader);
        const auto genre = track->genre(reader);
        ASSERT_TRUE(artist && albumArtist && album && genre);
        EXPECT_EQ(artist->name, "Test Artist");
        EXPECT_EQ(albumArtist->name, "Test Album Artist");
        EXPECT_EQ(album->title, "Test Album");
        EXPECT_FALSE(album->albumArtistId()); // imports never set an album's artist
        EXPECT_FALSE(album->compilation);
        EXPECT_EQ(genre->name, "Test Genre");
    }
    // Thirteen files, one artist, one album artist, one album, one genre.
    EXPECT_EQ(trackCount(), 13);
    EXPECT_EQ(artistCount(), 2);
    EXPECT_EQ(albumCount(), 1);
    EXPECT_EQ(genreCount(), 1);
}

TEST_F(TrackServiceTest, ValuesAreStoredAsTheTagReaderGivesThem)
{
    // Non-ASCII text and a path with spaces are kept exactly.
    const QString accented = fixture(QStringLiteral("Café del Mar – ñ.mp3"));
    import(accented);
    auto track = storedTrack(accented);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->title, QStringLiteral("Café"));
    EXPECT_EQ(track->composer, QStringLiteral("Zoë"));
    EXPECT_EQ(track->comment, QStringLiteral("Ça va – ñ"));
    ASSERT_TRUE(track->artist(reader));
    EXPECT_EQ(track->artist(reader)->name, QStringLiteral("Ñandú Ørsted"));
    EXPECT_EQ(track->genre(reader)->name, QStringLiteral("Música Électro"));
    // Artist and album artist of the same name are one record.
    EXPECT_EQ(track->artistId(), track->albumArtistId());

    // No tags at all: only the path and the audio properties.
    const QString untagged = fixture(QStringLiteral("no-tags.mp3"));
    import(untagged);
    track = storedTrack(untagged);
    ASSERT_TRUE(track);
    EXPECT_FALSE(track->title || track->composer || track->comment || track->releaseDate);
    EXPECT_FALSE(track->trackNumber || track->trackTotal || track->discNumber || track->discTotal || track->bpm);
    EXPECT_FALSE(track->artistId() || track->albumId() || track->albumArtistId() || track->genreId());
    EXPECT_EQ(track->sampleRate, 16000.0);
    EXPECT_TRUE(track->duration);
    EXPECT_FALSE(track->uuid.isNull());

    // Empty text: the title stays empty text; artist, album and genre are absent.
    const qint64 artistsBefore = artistCount();
    for (const char* name : {"empty-tags.mp3", "empty-tags.m4a"}) {
        SCOPED_TRACE(name);
        const QString path = fixture(QString::fromLatin1(name));
        import(path);
        track = storedTrack(path);
        ASSERT_TRUE(track);
        EXPECT_EQ(track->title, QString(""));
        EXPECT_FALSE(track->artistId() || track->albumId() || track->genreId());
    }
    EXPECT_EQ(artistCount(), artistsBefore);
    EXPECT_EQ(albumCount(), 1);
    EXPECT_EQ(genreCount(), 1);
}

TEST_F(TrackServiceTest, FindOrCreateUsesExactKeysAndCreatesOnlyForPresentText)
{
    // Absent and empty keys give none and create nothing.
    EXPECT_FALSE(await(service.findOrCreateArtist(std::nullopt)));
    EXPECT_FALSE(await(service.findOrCreateArtist(QString(""))));
    EXPECT_FALSE(await(service.findOrCreateAlbum(std::nullopt)));
    EXPECT_FALSE(await(service.findOrCreateAlbum(QString(""))));
    EXPECT_FALSE(await(service.findOrCreateGenre(std::nullopt)));
    EXPECT_FALSE(await(service.findOrCreateGenre(QString(""))));
    EXPECT_EQ(artistCount() + albumCount() + genreCount(), 0);

    // Created records are saved at once (seen by another context); equal keys find them again.
    const auto abba = await(service.findOrCreateArtist(QStringLiteral("ABBA")));
    ASSERT_TRUE(abba);
    EXPECT_NE(abba->persistentId().row, 0);
    EXPECT_EQ(artistCount(), 1);
    EXPECT_EQ(await(service.findOrCreateArtist(QStringLiteral("ABBA")))->persistentId(), abba->persistentId());

    // Keys are compared exactly: case, surrounding blanks and diacritics all make new records.
    for (const QString& other : {QStringLiteral("Abba"), QStringLiteral(" ABBA"), QStringLiteral("ÀBBA")}) {
        const auto record = await(service.findOrCreateArtist(other));
        ASSERT_TRUE(record);
        EXPECT_NE(record->persistentId(), abba->persistentId());
        EXPECT_EQ(record->name, other);
    }
    EXPECT_EQ(artistCount(), 4);

    const auto album = await(service.findOrCreateAlbum(QStringLiteral("Gold")));
    EXPECT_EQ(await(service.findOrCreateAlbum(QStringLiteral("Gold")))->persistentId(), album->persistentId());
    EXPECT_NE(await(service.findOrCreateAlbum(QStringLiteral("gold")))->persistentId(), album->persistentId());
    const auto genre = await(service.findOrCreateGenre(QStringLiteral("Pop")));
    EXPECT_EQ(await(service.findOrCreateGenre(QStringLiteral("Pop")))->persistentId(), genre->persistentId());
    EXPECT_EQ(albumCount(), 2);
    EXPECT_EQ(genreCount(), 1);

    // A quote in a key is only data.
    const QString hostile = QStringLiteral("x' OR '1'='1");
    EXPECT_EQ(await(service.findOrCreateGenre(hostile))->name, hostile);
    EXPECT_EQ(genreCount(), 2);
}

TEST_F(TrackServiceTest, LinksFollowTheTagsAcrossFiles)
{
    const QString a = copyOf("no-tags.mp3", "a.mp3");
    const QString b = copyOf("no-tags.mp3", "b.mp3");
    const QString c = copyOf("no-tags.mp3", "c.mp3");
    await(service.trackFromFile(a, fakeReader({.title = "A", .artist = "ABBA", .album = "Gold"})));
    await(service.trackFromFile(b, fakeReader({.title = "B", .artist = "Abba", .album = "Gold",
                                               .albumArtist = "ABBA"})));
    await(service.trackFromFile(c, fakeReader({.title = "", .composer = ""})));

    const auto ta = storedTrack(a);
    const auto tb = storedTrack(b);
    const auto tc = storedTrack(c);
    ASSERT_TRUE(ta && tb && tc);
    // Same album title, different artists: one album holding both tracks, no album artist.
    EXPECT_EQ(ta->albumId(), tb->albumId());
    const auto album = ta->album(reader);
    ASSERT_TRUE(album);
    EXPECT_EQ(album->tracks(reader).size(), 2);
    EXPECT_FALSE(album->albumArtistId());
    // Artists differing in case are two records; an album artist equal to an earlier artist
    // links that artist's record, which keeps only the tracks naming it as artist.
    EXPECT_NE(ta->artistId(), tb->artistId());
    EXPECT_EQ(tb->albumArtistId(), ta->artistId());
    EXPECT_EQ(ta->artist(reader)->tracks(reader).size(), 1);
    EXPECT_EQ(artistCount(), 2);
    // An empty title and composer stay empty text.
    EXPECT_EQ(tc->title, QString(""));
    EXPECT_EQ(tc->composer, QString(""));
    EXPECT_FALSE(tc->artistId());
}

TEST_F(TrackServiceTest, FailedTrackSaveKeepsEarlierRecordsAndStoresNoTrack)
{
    // A trigger stands in for a store that refuses the track's write.
    ASSERT_TRUE(StoreTestSupport::refuseTrackInserts(store->filePath()));

    const QString refused = copyOf("no-tags.mp3", "refused.mp3");
    EXPECT_THROW(await(service.trackFromFile(refused, fakeReader({.artist = "New Artist", .genre = "New Genre"}))),
                 StoreError);
    EXPECT_FALSE(storedTrack(refused));
    EXPECT_EQ(artistCount(), 1); // saved before the track, stays
    EXPECT_EQ(genreCount(), 1);

    // The failed track was not left pending: the next file saves alone and links the same artist.
    const QString next = copyOf("no-tags.mp3", "next.mp3");
    EXPECT_NO_THROW(await(service.trackFromFile(next, fakeReader({.artist = "New Artist"}))));
    EXPECT_EQ(trackCount(), 1);
    EXPECT_EQ(artistCount(), 1);
    EXPECT_FALSE(await(service.findExistingTrackWithPath(refused)));
}

TEST_F(TrackServiceTest, StoredPathIsSkippedWithoutOpeningTheFile)
{
    LogCapture log;
    const QString path = fixture(QStringLiteral("tagged.mp3"));
    import(path);
    ASSERT_TRUE(await(service.findExistingTrackWithPath(path)));
    EXPECT_FALSE(await(service.findExistingTrackWithPath(path.toUpper())));
    EXPECT_FALSE(await(service.findExistingTrackWithPath(path + QStringLiteral(" "))));
    const QString uuidBefore = storedTrack(path)->uuid.toString();

    std::atomic<int> reads = 0;
    EXPECT_NO_THROW(await(service.trackFromFile(path, fakeReader({}, &reads))));
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(trackCount(), 1);
    EXPECT_EQ(storedTrack(path)->uuid.toString(), uuidBefore);
    ASSERT_TRUE(waitUntil([&] { return log.messages().contains(QStringLiteral("Skipping ") + path); }));
    EXPECT_EQ(log.messages().count(QStringLiteral("Skipping ") + path), 1);
}

TEST_F(TrackServiceTest, UnreadableFilesFailAndStoreNothing)
{
    for (const char* name : {"truncated-tag.mp3", "zero-byte.mp3", "random-bytes.flac", "missing.mp3"}) {
        SCOPED_TRACE(name);
        const QString path = fixture(QString::fromLatin1(name));
        EXPECT_THROW(import(path), TagReadError);
        EXPECT_FALSE(await(service.findExistingTrackWithPath(path)));
    }
    EXPECT_EQ(trackCount() + artistCount() + albumCount() + genreCount(), 0);

    // A damaged file whose tags can still be read imports.
    EXPECT_NO_THROW(import(fixture(QStringLiteral("truncated.mp3"))));
    EXPECT_EQ(storedTrack(fixture(QStringLiteral("truncated.mp3")))->title, QStringLiteral("Truncated"));
}
