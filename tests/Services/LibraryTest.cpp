/*
 * Exercises the Library service over a seven-track fixture store. It covers how genre, artist,
 * album and track lists follow selections and a case- and accent-blind search, and how the first
 * sort key chooses the track order. It checks that fetched values nest their linked records one
 * level deep. It follows the cache as entries are written to disk when a Library is destroyed,
 * read back by the next one, and rebuilt from the store when unreadable or damaged. It also covers
 * fallbacks when the cache folder or the store tables are unavailable, and the stored music folder
 * preference.
 */
#include "Models/StoreContext.h"
#include "Services/Library.h"
#include "Services/LibraryCache.h"
#include "support/LibraryStoreFixture.h"
#include "support/RecordNames.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include <signal.h>
#include <sys/resource.h>

using namespace TestSupport;
using Field = TrackSortKey::Field;
using Order = TrackSortKey::Order;

using TestSupport::names;

namespace {

// Takes the list by value, so the caller's list is left as it was; used where only the set of
// tracks matters, not their order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

class LibraryTest : public ::testing::Test
{
protected:
    // The fixture comes first because the Library is built over its store.
    void SetUp() override
    {
        fixture = std::make_unique<LibraryStoreFixture>(dirs.dataHome());
        library = std::make_unique<Library>(fixture->store());
    }

    // Names may belong to any record type; the set drops duplicates.
    QSet<PersistentId> ids(const QStringList& list) const
    {
        QSet<PersistentId> result;
        for (const QString& name : list)
            result.insert(fixture->id(name));
        return result;
    }

    // Empty lists give empty id sets, which filter nothing, as the "no filter lists everything"
    // case shows.
    QList<Track> tracks(const QList<TrackSortKey>& sortBy = {}, const QStringList& artists = {},
                        const QStringList& genres = {}, const QStringList& albums = {},
                        const QString& search = {})
    {
        return await(library->fetchTracks(sortBy, ids(artists), ids(genres), ids(albums), search));
    }

    // Declared first, so destroyed last: the Library and fixture, whose teardown can write to
    // disk, go away while the user folders still exist.
    ScopedUserDirs dirs;
    std::unique_ptr<LibraryStoreFixture> fixture;
    std::unique_ptr<Library> library;
};

struct FilterCase
{
    const char* name;
    QStringList genres;
    QStringList artists;
    QStringList albums;
    QString search;
    QStringList expectGenres; // in list order
    QStringList expectArtists;
    QStringList expectAlbums;
    QStringList expectTracks; // as a set
};

// Each fetch takes only some of the inputs, so a selection narrows just the lists downstream of
// it.
TEST_F(LibraryTest, FiltersFollowSelectionsAndSearch)
{
    const QStringList allGenres = {"Électro", "jazz", "Rock", "Unused"};
    const QStringList allArtists = {"adele", "Alan", "Björk", "Orchestra", "Zed"};
    const QStringList allAlbums = {"Another", "Café Songs", "Compiled", "zebra"};
    const QStringList allTracks = {"t1", "t2", "t3", "t4", "t5", "t6", "t7"};

    // For example, "Rock" holds t1 and t3, whose artists are Björk and Zed and whose album is Café
    // Songs; Orchestra appears only as an album artist, so a genre never brings it in.
    const QList<FilterCase> cases = {
        {"no filter lists everything", {}, {}, {}, {}, allGenres, allArtists, allAlbums, allTracks},
        {"search without accents and case matches album titles", {}, {}, {}, "CAFE", {}, {}, {"Café Songs"}, {"t1", "t3"}},
        {"search matches artist names, and tracks by artist", {}, {}, {}, "bjork", {}, {"Björk"}, {}, {"t1", "t6"}},
        {"search matches track titles", {}, {}, {}, "alPHA", {}, {}, {}, {"t1", "t7"}},
        {"search matches accented title", {}, {}, {}, "epsilon", {}, {}, {}, {"t5"}},
        {"search matches genres by name but never tracks by genre", {}, {}, {}, "rock", {"Rock"}, {}, {}, {}},
        {"search never matches the album artist", {}, {}, {}, "orchestra", {}, {"Orchestra"}, {}, {}},
        {"search that nothing holds", {}, {}, {}, "zzz", {}, {}, {}, {}},
        {"genre narrows artists, albums, tracks but not genres", {"Rock"}, {}, {}, {},
         allGenres, {"Björk", "Zed"}, {"Café Songs"}, {"t1", "t3"}},
        {"genre leaves out album-artist-only artists", {"Électro"}, {}, {}, {},
         allGenres, {"Alan", "Zed"}, {"Compiled", "zebra"}, {"t5", "t7"}},
        {"two genres", {"Rock", "jazz"}, {}, {}, {},
         allGenres, {"adele", "Björk", "Zed"}, {"Another", "Café Songs", "zebra"}, {"t1", "t2", "t3", "t6"}},
        {"genre without tracks", {"Unused"}, {}, {}, {}, allGenres, {}, {}, {}},
        {"artist narrows albums and tracks", {}, {"Björk"}, {}, {},
         allGenres, allArtists, {"Another", "Café Songs"}, {"t1", "t6"}},
        {"album artist selects tracks but not albums", {}, {"Orchestra"}, {}, {},
         allGenres, allArtists, {}, {"t4", "t5"}},
        {"album narrows only tracks", {}, {}, {"Café Songs"}, {},
         allGenres, allArtists, allAlbums, {"t1", "t3"}},
        {"genre and artist together", {"Rock"}, {"Zed"}, {}, {},
         allGenres, {"Björk", "Zed"}, {"Café Songs"}, {"t3"}},
        {"selection and search together", {"jazz"}, {}, {}, "BETA",
         {}, {}, {}, {"t2"}},
        {"album and artist selections intersect", {}, {"Zed"}, {"zebra"}, {},
         allGenres, allArtists, {"Café Songs", "zebra"}, {"t7"}},
        // An id of another record type never matches, and the selection still filters.
        {"selection holding another record type", {"t1"}, {"t2"}, {"t3"}, {},
         allGenres, {}, {}, {}},
    };

    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // fetchGenres takes only the search, so genre selections never shrink the genre list and
        // the selection cases expect allGenres.
        EXPECT_EQ(names(await(library->fetchGenres(c.search))), c.expectGenres);
        // Artists follow genres and search but no artist selection, which is why the
        // artist-selection cases still expect allArtists.
        EXPECT_EQ(names(await(library->fetchArtists(ids(c.genres), c.search))), c.expectArtists);
        EXPECT_EQ(names(await(library->fetchAlbums(ids(c.genres), ids(c.artists), c.search))), c.expectAlbums);
        // Only the track list takes all four inputs; it is sorted because its order is checked by
        // the sort test instead.
        EXPECT_EQ(sorted(names(tracks({}, c.artists, c.genres, c.albums, c.search))), c.expectTracks);
        // The count ignores filters and search, so it stays 7 in every case.
        EXPECT_EQ(await(library->fetchTrackCount()), 7);
    }
}

struct SortCase
{
    const char* name;
    QList<TrackSortKey> sortBy;
    QStringList expect;
};

TEST_F(LibraryTest, SortOrdersFollowTheFirstKey)
{
    // Tracks without the sort value (t4: no artist or album, t6: no title or duration) stay in
    // the list; the store puts them first when ascending.
    const QStringList defaultOrder = {"t4", "t2", "t5", "t6", "t1", "t3", "t7"};
    // Traced on the first case: with no keys the order is artist, album, disc, track, title, and
    // t4, which has no artist or album, sorts first.
    const QList<SortCase> cases = {
        {"empty: artist, album, disc, track, title", {}, defaultOrder},
        {"artist ascending ignores letter case", {{Field::Artist, Order::Ascending}},
         {"t4", "t2", "t5", "t1", "t6", "t3", "t7"}},
        {"artist descending", {{Field::Artist, Order::Descending}}, {"t3", "t7", "t1", "t6", "t5", "t2", "t4"}},
        {"album ascending, then disc, track", {{Field::Album, Order::Ascending}},
         {"t4", "t6", "t3", "t1", "t5", "t7", "t2"}},
        {"album descending, within an album ascending", {{Field::Album, Order::Descending}},
         {"t7", "t2", "t5", "t3", "t1", "t6", "t4"}},
        {"title ascending, ties by artist", {{Field::Title, Order::Ascending}},
         {"t6", "t1", "t7", "t2", "t4", "t5", "t3"}},
        {"title descending, ties still ascending", {{Field::Title, Order::Descending}},
         {"t3", "t5", "t4", "t2", "t1", "t7", "t6"}},
        {"track number ascending", {{Field::TrackNumber, Order::Ascending}},
         {"t2", "t3", "t6", "t1", "t7", "t5", "t4"}},
        {"track number descending", {{Field::TrackNumber, Order::Descending}},
         {"t4", "t5", "t1", "t7", "t2", "t3", "t6"}},
        {"duration ascending", {{Field::Duration, Order::Ascending}}, {"t6", "t4", "t2", "t7", "t1", "t5", "t3"}},
        {"duration descending", {{Field::Duration, Order::Descending}},
         {"t3", "t5", "t1", "t7", "t2", "t4", "t6"}},
        {"later keys are never read", {{Field::Duration, Order::Ascending}, {Field::Title, Order::Descending}},
         {"t6", "t4", "t2", "t7", "t1", "t5", "t3"}},
        {"genre gives the default order", {{Field::Genre, Order::Descending}}, defaultOrder},
        {"album artist gives the default order", {{Field::AlbumArtist, Order::Ascending}}, defaultOrder},
        {"bpm gives the default order", {{Field::Bpm, Order::Descending}}, defaultOrder},
        {"disc number gives the default order", {{Field::DiscNumber, Order::Descending}, {Field::Title}},
         defaultOrder},
    };
    // names keeps the fetched order, so each list is compared element by element.
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names(tracks(c.sortBy)), c.expect);
    }
}

TEST_F(LibraryTest, ValuesCarryTheirLinksOneLevelDeep)
{
    const QList<Track> all = tracks();
    // Tracks are found by the short name of their file path, which is how the fixture names them.
    auto find = [&](const QString& name) {
        return *std::find_if(all.begin(), all.end(),
                             [&](const Track& t) { return LibraryStoreFixture::shortName(t.filePath()) == name; });
    };
    const Track t7 = find("t7");
    EXPECT_EQ(t7.id(), fixture->id("t7"));
    // QUuid prints lower case; toUpper gives the form the fixture's uuid is compared in.
    EXPECT_EQ(t7.uuid().toString(QUuid::WithoutBraces).toUpper(), fixture->uuid("t7"));
    ASSERT_TRUE(t7.artist() && t7.albumArtist() && t7.album() && t7.genre());
    EXPECT_EQ(t7.artist()->name, "Zed");
    // t7 names Zed as both artist and album artist, and both links compare equal.
    EXPECT_EQ(t7.artist(), t7.albumArtist()); // same record as artist and album artist
    // Nested records stop at one level: the linked artist and album carry no tracks, so a track
    // never holds itself through its links.
    EXPECT_TRUE(t7.artist()->tracks.isEmpty());
    EXPECT_EQ(t7.album()->title, "zebra");
    EXPECT_TRUE(t7.album()->tracks.isEmpty());
    EXPECT_FALSE(t7.album()->albumArtist);
    EXPECT_EQ(t7.genre()->name, "Électro");

    const Track t4 = find("t4");
    // t4 has only an album artist link, and that link is filled on its own.
    EXPECT_FALSE(t4.artist() || t4.album() || t4.genre());
    ASSERT_TRUE(t4.albumArtist());
    EXPECT_EQ(t4.albumArtist()->name, "Orchestra");
    EXPECT_EQ(t4.trackNumber(), 5);
    EXPECT_EQ(t4.duration(), 50.0);
    // t6 has no title in the store, and title() tests false.
    EXPECT_FALSE(find("t6").title());

    // List entries: artists and albums with their tracks in store order, genres without.
    const QList<Artist> artists = await(library->fetchArtists());
    // Artists come in case-blind name order (adele, Alan, Björk, Orchestra, Zed), so index 2 is
    // Björk; its tracks are full values equal to those in the track list.
    EXPECT_EQ(names(artists[2].tracks), (QStringList{"t1", "t6"}));   // Björk
    EXPECT_EQ(artists[2].tracks.first(), find("t1"));
    // Orchestra is only ever an album artist, so its entry lists no tracks.
    EXPECT_TRUE(artists[3].tracks.isEmpty());                            // Orchestra
    const QList<Album> albums = await(library->fetchAlbums());
    // Albums in order Another, Café Songs, ..., so index 1 is Café Songs.
    EXPECT_EQ(names(albums[1].tracks), (QStringList{"t1", "t3"}));     // Café Songs
    for (const Album& album : albums)
        EXPECT_FALSE(album.albumArtist);
    for (const Genre& genre : await(library->fetchGenres()))
        EXPECT_TRUE(genre.tracks.isEmpty());
}

TEST_F(LibraryTest, SecondReloadIsServedFromTheCache)
{
    const QList<Track> first = tracks();
    const QList<Artist> firstArtists = await(library->fetchArtists());
    const QList<Album> firstAlbums = await(library->fetchAlbums());
    const QList<Genre> firstGenres = await(library->fetchGenres());

    // Behind the service's back: values come from the cache, so the change does not show.
    ASSERT_TRUE(fixture->exec("UPDATE TrackData SET title = 'Changed';"
                              "UPDATE ArtistData SET name = name || ' changed';"
                              "UPDATE AlbumData SET title = 'Changed';"
                              "UPDATE GenreData SET name = name || ' changed';"));
    // Equal to the first fetch although every title and name changed in the store, so these values
    // did not come from a fresh query.
    EXPECT_EQ(tracks(), first);
    EXPECT_EQ(await(library->fetchArtists()), firstArtists);
    EXPECT_EQ(await(library->fetchAlbums()), firstAlbums);
    EXPECT_EQ(await(library->fetchGenres()), firstGenres);

    // A new Library on the same cache folder reads the entries from disk.
    library.reset();
    library = std::make_unique<Library>(fixture->store());
    EXPECT_EQ(tracks(), first);
    EXPECT_EQ(await(library->fetchArtists()), firstArtists);
    EXPECT_EQ(await(library->fetchAlbums()), firstAlbums);
    EXPECT_EQ(await(library->fetchGenres()), firstGenres);
    // The cache lives in one file under the cache folder.
    EXPECT_TRUE(QFile::exists(LibraryCache<Track>::folderPath() + "/" + CacheDiskStore::fileName));
}

TEST_F(LibraryTest, ValuesReadFromDiskShareWhatTheyNest)
{
    const QList<Track> built = tracks();
    const QList<Artist> builtArtists = await(library->fetchArtists());
    const QList<Album> builtAlbums = await(library->fetchAlbums());
    // Reset and rebuilt so the fetches below are served from disk rather than built from the
    // store.
    library.reset();
    library = std::make_unique<Library>(fixture->store());

    const QList<Artist> artists = await(library->fetchArtists());
    const QList<Album> albums = await(library->fetchAlbums());
    const QList<Track> all = tracks();
    EXPECT_EQ(artists, builtArtists);
    EXPECT_EQ(albums, builtAlbums);
    EXPECT_EQ(all, built);
    auto find = [&](const QString& name) {
        return *std::find_if(all.begin(), all.end(),
                             [&](const Track& t) { return LibraryStoreFixture::shortName(t.filePath()) == name; });
    };
    const Track t1 = find("t1"), t6 = find("t6"), t7 = find("t7");
    // One artist value for every track that names it, and for the album artist too.
    EXPECT_EQ(t1.artist().pointer(), t6.artist().pointer());
    EXPECT_EQ(t7.artist().pointer(), t7.albumArtist().pointer());
    // The tracks inside the list entries are the track list's own values.
    EXPECT_EQ(artists[2].tracks.first().filePath().constData(), t1.filePath().constData()); // Björk
    EXPECT_EQ(albums[1].tracks.first().filePath().constData(), t1.filePath().constData());  // Café Songs
    EXPECT_EQ(albums[1].tracks.first().artist().pointer(), t1.artist().pointer());
}

TEST_F(LibraryTest, CorruptOrExpiredCacheEntries)
{
    const QList<Track> first = tracks();
    library.reset();
    const QString cacheFile = LibraryCache<Track>::folderPath() + "/" + CacheDiskStore::fileName;
    // Truncated JSON makes t2's entry unreadable; setting every expiry to 0 marks every entry
    // expired.
    ASSERT_TRUE(execSql(cacheFile, QString("UPDATE Entry SET value = '{\"id\": 3' WHERE key = '%1';"
                                           "UPDATE Entry SET expiry = 0;")
                                       .arg(fixture->uuid("t2"))));
    // The changed title tells apart a value rebuilt from the store ("Rebuilt") from one read from
    // the cache.
    ASSERT_TRUE(fixture->exec("UPDATE TrackData SET title = 'Rebuilt'"));

    library = std::make_unique<Library>(fixture->store());
    const QList<Track> second = tracks();
    // Same size, and the loop below compares by index, so the order must match too.
    ASSERT_EQ(second.size(), first.size());
    for (qsizetype i = 0; i < second.size(); ++i) {
        if (second[i].id() == fixture->id("t2")) {
            EXPECT_EQ(second[i].title(), "Rebuilt"); // the unreadable entry was rebuilt from the store
        } else {
            EXPECT_EQ(second[i], first[i]); // expired entries are still read
        }
    }

    // The rebuilt entry was written back.
    library.reset();
    // The store moves on to "Later"; if t2 still reads "Rebuilt", its rebuilt entry came from
    // disk.
    ASSERT_TRUE(fixture->exec("UPDATE TrackData SET title = 'Later'"));
    library = std::make_unique<Library>(fixture->store());
    for (const Track& t : tracks()) {
        if (t.id() == fixture->id("t2")) {
            EXPECT_EQ(t.title(), "Rebuilt");
        }
    }
}

// Damage on disk: one byte of every stored value changed. Each damaged entry is a miss, rebuilt
// from the store and written again, and the rewritten entries read back.
TEST_F(LibraryTest, DamagedCacheEntriesAreRebuiltFromTheStore)
{
    const QString cacheFile = LibraryCache<Track>::folderPath() + "/" + CacheDiskStore::fileName;
    // The lists of a reload, in Librarian's order.
    auto reload = [this] {
        const QList<Genre> genres = await(library->fetchGenres());
        const QList<Artist> artists = await(library->fetchArtists());
        const QList<Album> albums = await(library->fetchAlbums());
        return std::make_tuple(genres, artists, albums, tracks());
    };
    const struct
    {
        const char* name;
        double at; // where in each value, as a part of its size
        // XORed into one byte. 0xFF flips all its bits, 0x01 the lowest, 0x20 the ASCII
        // letter-case bit; any nonzero mask makes the byte differ.
        char mask;
    } cases[] = {
        {"a quarter in", 0.25, '\xFF'},
        {"a third in", 0.34, '\x01'},
        {"half way", 0.5, '\xFF'},
        {"two thirds in", 0.67, '\x20'},
        {"three quarters in", 0.75, '\xFF'},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cache folder is emptied each round, so fromStore is always built from the store
        // rather than read from earlier entries.
        library.reset();
        ASSERT_TRUE(QDir(LibraryCache<Track>::folderPath()).removeRecursively());
        library = std::make_unique<Library>(fixture->store());
        const auto fromStore = reload();
        library.reset(); // writes the entries
        const QHash<QString, QByteArray> written = cacheFileValues(cacheFile);
        // Confirms the reset really wrote entries, so the damage below hits something.
        ASSERT_GT(written.size(), 20);
        QHash<QString, QByteArray> damaged = written;
        for (QByteArray& value : damaged) {
            // Truncated toward zero: a 40-byte value at 0.34 gives 13.6, so byte 13 is changed.
            const qsizetype at = qsizetype(double(value.size()) * c.at);
            value[at] = char(value[at] ^ c.mask);
        }
        ASSERT_TRUE(setCacheFileValues(cacheFile, damaged));

        library = std::make_unique<Library>(fixture->store());
        // The lists match the store's, so no damaged value was taken as data: each one was treated
        // as a miss.
        EXPECT_EQ(reload(), fromStore);
        library.reset();
        const QHash<QString, QByteArray> rewritten = cacheFileValues(cacheFile);
        EXPECT_EQ(rewritten.size(), written.size());
        for (auto it = damaged.cbegin(); it != damaged.cend(); ++it)
            EXPECT_NE(rewritten.value(it.key()), *it) << it.key().toStdString() << " not written again";

        // The rewritten entries are read: a change behind the cache's back does not show.
        ++round;
        ASSERT_TRUE(fixture->exec(QString("UPDATE TrackData SET title = 'Changed %1';"
                                          "UPDATE ArtistData SET name = name || ' %1';")
                                      .arg(round)));
        library = std::make_unique<Library>(fixture->store());
        // The store now differs from fromStore, so an equal reload shows the rewritten entries
        // were read.
        EXPECT_EQ(reload(), fromStore);
    }
}

TEST_F(LibraryTest, ListEntriesKeepTheirTracksAfterAnImport)
{
    // Index 1 is Café Songs in album order.
    EXPECT_EQ(names(await(library->fetchAlbums())[1].tracks), (QStringList{"t1", "t3"}));
    fixture->addTrack("t8", "Omega", "Zed", "Café Songs", "Rock");

    // The album and artist list entries keep the tracks they were built with ...
    EXPECT_EQ(names(await(library->fetchAlbums())[1].tracks), (QStringList{"t1", "t3"}));
    // ... while the track list shows the new track with its links.
    const QList<Track> all = tracks({}, {}, {}, {"Café Songs"});
    EXPECT_EQ(sorted(names(all)), (QStringList{"t1", "t3", "t8"}));
    EXPECT_EQ(await(library->fetchTrackCount()), 8);
    for (const Track& t : all) {
        if (t.id() == fixture->id("t8")) {
            ASSERT_TRUE(t.album());
            EXPECT_EQ(t.album()->title, "Café Songs");
        }
    }
}

TEST_F(LibraryTest, CacheFolderThatCannotBeCreatedLeavesMemoryOnly)
{
    library.reset();
    ASSERT_TRUE(QDir(LibraryCache<Track>::folderPath()).removeRecursively());
    // A plain file where the cache folder should be makes creating the folder fail.
    QFile blocker(dirs.cacheHome() + "/Bramlow/LibraryCache"); // a file where the folder belongs
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    LogCapture log;
    library = std::make_unique<Library>(fixture->store());
    const QList<Track> first = tracks();
    EXPECT_EQ(first.size(), 7);
    ASSERT_TRUE(fixture->exec("UPDATE TrackData SET title = 'Changed'"));
    // Still equal after a store change: values are kept in memory even without a disk cache.
    EXPECT_EQ(tracks(), first); // still cached in memory
    // Waited for rather than checked at once, as the message may be logged after the fetch
    // returns.
    EXPECT_TRUE(waitUntil([&] { return log.messages().join('\n').contains("memory only"); }));
}

TEST_F(LibraryTest, StoreFailuresGiveEmptyResults)
{
    // Warm nothing up, then take the tables away behind the service's back.
    ASSERT_TRUE(fixture->exec("ALTER TABLE TrackData RENAME TO Gone;"
                              "ALTER TABLE GenreData RENAME TO Gone2;"
                              "ALTER TABLE ArtistData RENAME TO Gone3;"
                              "ALTER TABLE AlbumData RENAME TO Gone4;"));
    LogCapture log;
    // Every fetch returns an empty result instead of failing, as the tables no longer exist under
    // their names.
    EXPECT_EQ(await(library->fetchTrackCount()), 0);
    EXPECT_TRUE(tracks().isEmpty());
    EXPECT_TRUE(await(library->fetchGenres()).isEmpty());
    EXPECT_TRUE(await(library->fetchArtists()).isEmpty());
    EXPECT_TRUE(await(library->fetchAlbums()).isEmpty());
    // Waits until exactly three warning entries have been logged.
    EXPECT_TRUE(waitUntil([&] { return log.entries().filter("[WARNING]").size() == 3; }));
}

TEST_F(LibraryTest, SearchTextIsBoundNotSpliced)
{
    // Quote, comment and statement breaks, plus "%" and "_", which are LIKE wildcards; none of
    // these characters appears in the fixture, so an empty result shows each was matched as
    // literal text.
    for (const QString& search : {QStringLiteral("' OR 1=1 --"), QStringLiteral("%"), QStringLiteral("_"),
                                  QStringLiteral("\"); DROP TABLE TrackData; --")}) {
        SCOPED_TRACE(search.toStdString());
        EXPECT_TRUE(tracks({}, {}, {}, {}, search).isEmpty());
        EXPECT_TRUE(await(library->fetchGenres(search)).isEmpty());
    }
    // Still seven tracks: no search text ran as SQL.
    EXPECT_EQ(await(library->fetchTrackCount()), 7);
}

TEST_F(LibraryTest, FolderPreference)
{
    EXPECT_EQ(await(library->getFolder()), "");
    EXPECT_FALSE(library->hasFolder());
    // Setting an empty folder returns it and still counts as having no folder.
    EXPECT_EQ(await(library->setFolder("")), "");
    EXPECT_FALSE(library->hasFolder());

    // A path with a space and a non-ASCII letter round-trips unchanged.
    EXPECT_EQ(await(library->setFolder("/home/me/Music Ñ")), "/home/me/Music Ñ");
    EXPECT_TRUE(library->hasFolder());
    EXPECT_EQ(await(library->getFolder()), "/home/me/Music Ñ");
    // The preference is written to the configuration file under the user's config folder.
    EXPECT_TRUE(QFile::exists(dirs.configHome() + "/Bramlow/Bramlow.conf"));

    EXPECT_FALSE(library->keepOrganised());
    library->setKeepOrganised(true);
    EXPECT_TRUE(library->keepOrganised());
}

TEST_F(LibraryTest, FolderThatCannotBeStoredKeepsThePreviousOne)
{
    EXPECT_EQ(await(library->setFolder("/music/old")), "/music/old");

    // Files may not grow beyond one byte meanwhile: the preferences cannot be written.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    const auto savedHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    // Only the soft limit is lowered, so it can be raised again to the saved value.
    tiny.rlim_cur = 1;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const QString answer = await(library->setFolder("/music/new"));
    // Limit and handler are restored before any check, so later writes and test output work again.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedHandler);

    // The failed write answers with the folder that was stored before.
    EXPECT_EQ(answer, "/music/old");
    EXPECT_EQ(await(library->getFolder()), "/music/old");
}

TEST(LibrarySorts, FirstKeyChoosesTheOrder)
{
    using F = Library::SortDescriptor::Field;
    // Each descriptor given only its field uses its default order.
    const QList<Library::SortDescriptor> defaultOrder = {
        {F::ArtistName}, {F::AlbumTitle}, {F::DiscNumber}, {F::TrackNumber}, {F::Title}};
    EXPECT_EQ(Library::getAllSorts({}), defaultOrder);
    // A false second field marks the one descending key; the default keys that follow stay
    // ascending, and the artist key is left out.
    EXPECT_EQ(Library::getAllSorts({{Field::Album, Order::Descending}}),
              (QList<Library::SortDescriptor>{{F::AlbumTitle, false}, {F::DiscNumber}, {F::TrackNumber}, {F::Title}}));
    // After a title key, artist, album and track number follow; disc number is left out.
    EXPECT_EQ(Library::getAllSorts({{Field::Title, Order::Descending}}),
              (QList<Library::SortDescriptor>{{F::Title, false}, {F::ArtistName}, {F::AlbumTitle}, {F::TrackNumber}}));
    // A field with no order of its own falls back to the whole default order.
    EXPECT_EQ(Library::getAllSorts({{Field::Bpm, Order::Descending}}), defaultOrder);
}

} // namespace
