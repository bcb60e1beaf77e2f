#include "Models/ArtistData.h"
#include "Models/RecordStore.h"
#include "Models/StoreContext.h"
#include "Models/TrackData.h"
#include "Platform/TagFile.h"
#include "Services/ArtDealer.h"
#include "Services/TrackService.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace TestSupport;

namespace {

class ArtDealerTest : public ::testing::Test
{
protected:
    ScopedUserDirs userDirs;
    QTemporaryDir dir;
    std::shared_ptr<RecordStore> store = RecordStore::open(dir.filePath(QStringLiteral("library.sqlite3")));
    TrackService trackService{store};
    StoreContext reader{store};
    std::atomic<int> opens = 0;
    ArtDealer::TagReader countingReader = [this](const QString& path) {
        ++opens;
        return TagFile::open(path);
    };
    std::unique_ptr<ArtDealer> dealer = std::make_unique<ArtDealer>(store, countingReader);

    // Imports a copy of a fixture, with its tags changed by `edit`; returns the track's id.
    PersistentId importCopy(const QString& fixtureName, const QString& newName,
                            const std::function<void(TagFile&)>& edit = {})
    {
        const QString path = dir.filePath(newName);
        EXPECT_TRUE(QFile::copy(fixture(fixtureName), path));
        await(trackService.trackFromFile(path, [edit](const QString& p) {
            std::shared_ptr<TagFile> tags(TagFile::open(p));
            if (tags && edit)
                edit(*tags);
            return tags;
        }));
        return idOf(path);
    }

    PersistentId idOf(const QString& path)
    {
        StoreFetch fetch;
        fetch.where = QStringLiteral("TrackData.filePath = ?");
        fetch.bindings = {path};
        const auto tracks = reader.fetch<TrackData>(fetch);
        EXPECT_EQ(tracks.size(), 1) << path.toStdString();
        return tracks.isEmpty() ? PersistentId() : tracks.first()->persistentId();
    }

    static QImage cover(const char* name)
    {
        return QImage(fixture(QString::fromLatin1(name))).convertToFormat(QImage::Format_ARGB32);
    }
};

void clearKeyTags(TagFile& tags)
{
    tags.trackNumber.reset();
    tags.title.reset();
    tags.artist.reset();
    tags.album.reset();
}

} // namespace

TEST(ArtDealerKeys, KeysAreBuiltFromTheTags)
{
    struct Case
    {
        std::optional<qint64> number;
        std::optional<QString> title, artist, album;
        QString trackKey, albumKey;
    };
    const Case cases[] = {
        {3, "Song", "A", "B", "3-Song-A-B-artwork", "A-B-album-artwork"},
        {std::nullopt, "Song", std::nullopt, "B", "Song-B-artwork", "B-album-artwork"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "artwork", ""},
        {0, "", "A", std::nullopt, "0--A-artwork", ""},
        {-2, "x/../y", "AC/DC", "Back", "-2-x/../y-AC/DC-Back-artwork", "AC/DC-Back-album-artwork"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trackKey.toStdString());
        EXPECT_EQ(ArtDealer::trackKey(c.number, c.title, c.artist, c.album, QStringLiteral("artwork")), c.trackKey);
        if (c.album) {
            EXPECT_EQ(ArtDealer::albumKey(c.artist, *c.album), c.albumKey);
        }
    }
    // The default suffix is empty: the key ends after the last present part.
    EXPECT_EQ(ArtDealer::trackKey(3, QStringLiteral("Song"), std::nullopt, std::nullopt), "3-Song-");
    EXPECT_EQ(ArtDealer::trackKey(std::nullopt, std::nullopt, std::nullopt, std::nullopt), "");
}

TEST_F(ArtDealerTest, GetTrackAndCacheKeyReadTheStoredRecord)
{
    const PersistentId id = importCopy(QStringLiteral("tagged.mp3"), QStringLiteral("a.mp3"));
    const auto track = await(dealer->getTrack(id));
    ASSERT_TRUE(track);
    EXPECT_EQ(track->filePath, dir.filePath(QStringLiteral("a.mp3")));
    EXPECT_EQ(await(dealer->getCacheKey(track, QStringLiteral("artwork"))), "3-Tagged mp3-Test Artist-Test Album-artwork");
    EXPECT_EQ(await(dealer->getCacheKey(track)), "3-Tagged mp3-Test Artist-Test Album-");

    // Ids that name no track record: another record type, a row never stored.
    const auto artist = reader.fetch<ArtistData>().first();
    EXPECT_FALSE(await(dealer->getTrack(artist->persistentId())));
    EXPECT_FALSE(await(dealer->getTrack(PersistentId(PersistentId::Entity::Track, 9999))));
    EXPECT_FALSE(await(dealer->getArtwork(artist->persistentId())));
    EXPECT_FALSE(await(dealer->getAlbumArtwork(PersistentId(PersistentId::Entity::Track, 9999))));
    EXPECT_EQ(opens, 0);
}

TEST_F(ArtDealerTest, EmbeddedPictureOfEveryFormatThatCarriesOne)
{
    struct Case
    {
        const char* file;
        const char* cover; // null: the file has no picture
    };
    const Case cases[] = {
        {"tagged.aac", "cover.jpg"},  {"tagged.aif", nullptr},      {"tagged.aiff", "cover.png"},
        {"tagged.alac", nullptr},     {"tagged.ape", "cover.jpg"},  {"tagged.flac", "cover.png"},
        {"tagged.m4a", "cover.jpg"},  {"tagged.mp3", "cover.jpg"},  {"tagged.mpc", "cover.png"},
        {"tagged.oga", "cover.png"},  {"tagged.ogg", "cover.jpg"},  {"tagged.opus", "cover.png"},
        {"tagged.wav", "cover.jpg"},  {"mp4-named.mp3", "cover.jpg"}, {"no-tags.mp3", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const PersistentId id = importCopy(QString::fromLatin1(c.file), QString::fromLatin1(c.file));
        opens = 0;
        const auto image = await(dealer->getArtwork(id));
        EXPECT_EQ(opens, 1);
        if (!c.cover) {
            EXPECT_FALSE(image);
            // Nothing cached: the next request reads the file again.
            EXPECT_FALSE(await(dealer->getArtwork(id)));
            EXPECT_EQ(opens, 2);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(32, 32));
        EXPECT_EQ(image->convertToFormat(QImage::Format_ARGB32), cover(c.cover));
    }
}

TEST_F(ArtDealerTest, HitOpensNoFileInThisRunOrTheNext)
{
    const PersistentId id = importCopy(QStringLiteral("tagged.flac"), QStringLiteral("a.flac"));
    const auto first = await(dealer->getArtwork(id));
    ASSERT_TRUE(first);
    EXPECT_EQ(opens, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(await(dealer->getArtwork(id)), first);
    EXPECT_EQ(opens, 1);

    // The disk layer lies in the user's cache folder and serves a later run.
    const QString folder = userDirs.cacheHome() + QStringLiteral("/Bramlow/ArtDealer.ImageCache");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
    dealer = std::make_unique<ArtDealer>(store, countingReader);
    EXPECT_EQ(await(dealer->getArtwork(id))->convertToFormat(QImage::Format_ARGB32), cover("cover.png"));
    EXPECT_EQ(opens, 1);

    // Even with the file gone, the cached picture is served.
    QFile::remove(dir.filePath(QStringLiteral("a.flac")));
    EXPECT_TRUE(await(dealer->getArtwork(id)));
}

// A stored cover damaged on disk is a miss in a later run: the picture is read again from the
// music file and its entry written anew.
TEST_F(ArtDealerTest, DamagedCoverIsReadAgainAndRewritten)
{
    const PersistentId id = importCopy(QStringLiteral("tagged.mp3"), QStringLiteral("a.mp3"));
    ASSERT_TRUE(await(dealer->getArtwork(id)));
    const QDir folder(userDirs.cacheHome() + QStringLiteral("/Bramlow/ArtDealer.ImageCache"));
    const QStringList files = folder.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile entry(folder.filePath(files.first()));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray stored = entry.readAll();
    entry.close();

    for (const double at : {0.0, 0.1, 0.3, 0.5, 0.7, 0.9, 1.0}) {
        SCOPED_TRACE(at);
        QByteArray damaged = stored;
        const qsizetype i = qMin(qsizetype(at * double(stored.size())), stored.size() - 1);
        damaged[i] = char(damaged[i] ^ '\xFF');
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(damaged);
        entry.close();

        dealer = std::make_unique<ArtDealer>(store, countingReader);
        opens = 0;
        const auto image = await(dealer->getArtwork(id));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->convertToFormat(QImage::Format_ARGB32), cover("cover.jpg"));
        EXPECT_EQ(opens, 1);
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
        EXPECT_EQ(entry.readAll(), stored);
        entry.close();
    }
}

TEST_F(ArtDealerTest, AlbumArtworkIsTheFirstAskedTracksPicture)
{
    const PersistentId mp3 = importCopy(QStringLiteral("tagged.mp3"), QStringLiteral("1.mp3"));
    const PersistentId flac = importCopy(QStringLiteral("tagged.flac"), QStringLiteral("2.flac"));
    const PersistentId otherArtist = importCopy(QStringLiteral("tagged.flac"), QStringLiteral("3.flac"),
                                                [](TagFile& t) { t.artist = QStringLiteral("Someone Else"); });
    const PersistentId noAlbum = importCopy(QStringLiteral("tagged.mp3"), QStringLiteral("4.mp3"),
                                            [](TagFile& t) { t.album.reset(); });

    // A miss: the track's picture, read once, kept under the track's and the album's keys.
    const auto album = await(dealer->getAlbumArtwork(mp3));
    ASSERT_TRUE(album);
    EXPECT_EQ(album->convertToFormat(QImage::Format_ARGB32), cover("cover.jpg"));
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(await(dealer->getArtwork(mp3)));
    EXPECT_EQ(opens, 1);

    // Another track of the album by the same artist gets the album's (jpeg) picture unread.
    EXPECT_EQ(await(dealer->getAlbumArtwork(flac))->convertToFormat(QImage::Format_ARGB32), cover("cover.jpg"));
    EXPECT_EQ(opens, 1);
    // Its own artwork is still its own picture.
    EXPECT_EQ(await(dealer->getArtwork(flac))->convertToFormat(QImage::Format_ARGB32), cover("cover.png"));
    EXPECT_EQ(opens, 2);

    // The track's artist is part of the album key.
    EXPECT_EQ(await(dealer->getAlbumArtwork(otherArtist))->convertToFormat(QImage::Format_ARGB32), cover("cover.png"));
    EXPECT_EQ(opens, 3);

    // No album: none, although the file holds a picture, and the file is not read.
    EXPECT_FALSE(await(dealer->getAlbumArtwork(noAlbum)));
    EXPECT_EQ(opens, 3);

    // Both keys persist for a later run.
    dealer = std::make_unique<ArtDealer>(store, countingReader);
    EXPECT_TRUE(await(dealer->getAlbumArtwork(flac)));
    EXPECT_TRUE(await(dealer->getArtwork(mp3)));
    EXPECT_EQ(opens, 3);
}

TEST_F(ArtDealerTest, TracksWithEqualKeyTagsShareOneEntry)
{
    // Neither number, title, artist nor album: both tracks use the key "artwork".
    const PersistentId first = importCopy(QStringLiteral("tagged.mp3"), QStringLiteral("1.mp3"), clearKeyTags);
    const PersistentId second = importCopy(QStringLiteral("tagged.flac"), QStringLiteral("2.flac"), clearKeyTags);
    EXPECT_EQ(await(dealer->getCacheKey(await(dealer->getTrack(second)), QStringLiteral("artwork"))), "artwork");
    EXPECT_EQ(await(dealer->getArtwork(first))->convertToFormat(QImage::Format_ARGB32), cover("cover.jpg"));
    // The second track is served the first one's picture, without reading its own file.
    EXPECT_EQ(await(dealer->getArtwork(second))->convertToFormat(QImage::Format_ARGB32), cover("cover.jpg"));
    EXPECT_EQ(opens, 1);
}

TEST_F(ArtDealerTest, CacheImageReturnsWhatTheCacheHolds)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::green);
    const QImage held = await(dealer->cacheImage(QStringLiteral("3-Song-A-B-artwork"), image));
    EXPECT_EQ(held.pixel(0, 0), QColor(Qt::green).rgb());
    // Requests with that key are then served from the cache.
    const PersistentId id = importCopy(QStringLiteral("tagged.mp3"), QStringLiteral("x.mp3"), [](TagFile& t) {
        t.trackNumber = 3;
        t.title = QStringLiteral("Song");
        t.artist = QStringLiteral("A");
        t.album = QStringLiteral("B");
    });
    EXPECT_EQ(await(dealer->getArtwork(id))->pixel(0, 0), QColor(Qt::green).rgb());
    EXPECT_EQ(opens, 0);
}
