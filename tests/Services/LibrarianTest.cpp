/*
 * Tests Librarian, which takes named results through updateResult, publishes tracks, totals,
 * genres, artists and albums with a change signal only when a value really differs, and answers
 * slices of its track list. Most cases feed lists straight in with setTracks and check list
 * positions. The loadLibrary cases read a store fixture asynchronously, filtered by the AppState
 * selection and search text.
 */
#include "Models/AppState.h"
#include "Services/Librarian.h"
#include "Services/Library.h"
#include "support/LibraryStoreFixture.h"
#include "support/RecordNames.h"
#include "support/TestSupport.h"
#include "support/TrackLists.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

using namespace TestSupport;

using TestSupport::names;

namespace {

class LibrarianTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so dirs exists before the fixture opens its store
    // under dirs.dataHome(), and appState exists before librarian keeps its address.
    LibrarianTest()
        : fixture(dirs.dataHome()), library(fixture.store()), librarian(fixture.store(), &library, &appState)
    {
    }

    // Bypasses the store entirely: the list reaches Librarian under the result name "tracks", as
    // loadLibrary's results do, and clears the loading flag.
    void setTracks(int count) { librarian.updateResult("tracks", QVariant::fromValue(makeTracks(count))); }

    ScopedUserDirs dirs;
    LibraryStoreFixture fixture;
    AppState appState;
    Library library;
    Librarian librarian;
};

// Before any result arrives, every query answers empty, and tracks count as loading.
TEST_F(LibrarianTest, StartsEmptyAndLoading)
{
    EXPECT_TRUE(librarian.tracks().isEmpty());
    EXPECT_EQ(librarian.totalTracks(), 0);
    EXPECT_TRUE(librarian.tracksLoading());
    EXPECT_TRUE(librarian.getTracksFromTo(0, 50).isEmpty());
    EXPECT_TRUE(librarian.getTracksFollowing(makeTrack(1)).isEmpty());
    EXPECT_TRUE(librarian.getRandomTracks().isEmpty());
    EXPECT_TRUE(librarian.tracksToQueue(true, true).isEmpty());
    EXPECT_EQ(librarian.findTrackById(PersistentId(PersistentId::Entity::Track, 1)), std::nullopt);
}

TEST_F(LibrarianTest, Ranges)
{
    setTracks(10);
    EXPECT_FALSE(librarian.tracksLoading());
    // The range is inclusive and clamped to the list: {-5, 2} gives 0..2, {0, 50} stops at 9, and
    // from > to, a start past the end, or both ends negative give nothing.
    const struct
    {
        qsizetype from, to;
        QList<int> expect;
    } cases[] = {
        {0, 50, range(0, 9)}, {3, 1, {}}, {-5, 2, range(0, 2)}, {9, 9, {9}}, {10, 20, {}}, {-9, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        EXPECT_EQ(positions(librarian.getTracksFromTo(c.from, c.to)), c.expect);
    }

    setTracks(100);
    const QList<Track> tracks = librarian.tracks();
    // The following tracks start after the found one and number amount + 1, so 25 gives positions
    // 8..33.
    EXPECT_EQ(positions(librarian.getTracksFollowing(tracks[7], 25)), range(8, 33)); // amount + 1
    EXPECT_TRUE(librarian.getTracksFollowing(tracks[99], 25).isEmpty());
    // A track absent from the list gives tracks from position 1, not an empty list.
    EXPECT_EQ(positions(librarian.getTracksFollowing(makeTrack(500), 25)), range(1, 26));
    // Equality is whole-value: same id, other fields differ -> not found.
    Track lookalike = tracks[7];
    lookalike.edit().title = QStringLiteral("other");
    EXPECT_EQ(positions(librarian.getTracksFollowing(lookalike, 2)), range(1, 3));
    // With no amount given, 50 applies, giving 51 tracks from position 8.
    EXPECT_EQ(positions(librarian.getTracksFollowing(tracks[7])), range(8, 58)); // default 50
}

// A shuffled list of 30 comes back in list order once in 30! (about 4e32) runs.
TEST_F(LibrarianTest, RandomTracksAreAShuffledPermutation)
{
    setTracks(30);
    // The whole list comes back in random order, with each position exactly once.
    const QList<int> shuffled = positions(librarian.getRandomTracks());
    EXPECT_NE(shuffled, range(0, 29)) << "not shuffled";
    QList<int> all = shuffled;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, range(0, 29));
    // Asking for 3 gives 3 distinct tracks; the unique check after sorting rules out repeats.
    QList<int> three = positions(librarian.getRandomTracks(3));
    EXPECT_EQ(three.size(), 3);
    std::sort(three.begin(), three.end());
    EXPECT_EQ(std::unique(three.begin(), three.end()), three.end());
}

TEST_F(LibrarianTest, QueueFromSelection)
{
    setTracks(100);
    const QList<Track> tracks = librarian.tracks();
    // Selected ids are row numbers one above list positions: row 31 is position 30.
    auto select = [&](const QList<qint64>& rows) {
        QSet<PersistentId> ids;
        for (qint64 row : rows)
            ids.insert(PersistentId(PersistentId::Entity::Track, row));
        appState.setSelectedTracks(ids);
    };

    for (bool shuffle : {false, true}) {
        for (bool repeat : {false, true}) {
            select({});
            // With nothing selected, the queue is the first 51 tracks whatever the flags; several
            // selected tracks come back alone in list order.
            EXPECT_EQ(positions(librarian.tracksToQueue(shuffle, repeat)), range(0, 50));
            select({31, 8, 4}); // positions 30, 7, 3: list order, whatever the flags
            EXPECT_EQ(positions(librarian.tracksToQueue(shuffle, repeat)), (QList<int>{3, 7, 30}));
        }
    }

    select({8}); // position 7
    // One selected track without shuffle queues it and the 50 after it, positions 7..57.
    EXPECT_EQ(positions(librarian.tracksToQueue(false, false)), range(7, 57));
    const QList<Track> shuffled = librarian.tracksToQueue(true, false);
    ASSERT_EQ(shuffled.size(), 51);
    EXPECT_EQ(shuffled.first(), tracks[7]);
    // Then 50 different tracks of the list, out of list order.
    QList<int> random = positions(shuffled.mid(1));
    EXPECT_FALSE(std::is_sorted(random.begin(), random.end())) << "not shuffled";
    std::sort(random.begin(), random.end());
    EXPECT_EQ(std::unique(random.begin(), random.end()), random.end());
    EXPECT_GE(random.first(), 0);
    EXPECT_LE(random.last(), 99);

    // A selected track no longer in the list: position 0 without shuffle, random tracks alone with it.
    select({1000});
    // An unknown selection without shuffle falls back to the start of the list; with shuffle it
    // gives 50 random tracks and no leading track.
    EXPECT_EQ(positions(librarian.tracksToQueue(false, false)), range(0, 50));
    const QList<Track> randomOnly = librarian.tracksToQueue(true, false);
    EXPECT_EQ(randomOnly.size(), 50);
    for (const Track& t : randomOnly)
        EXPECT_TRUE(tracks.contains(t));
    const QList<int> randomPositions = positions(randomOnly);
    EXPECT_FALSE(std::is_sorted(randomPositions.begin(), randomPositions.end())) << "not shuffled";
}

TEST_F(LibrarianTest, PublishesOnlyChanges)
{
    // Each spy counts emissions, so a repeated equal value must leave its count unchanged.
    QSignalSpy tracksSpy(&librarian, &Librarian::tracksChanged);
    QSignalSpy totalSpy(&librarian, &Librarian::totalTracksChanged);
    QSignalSpy genresSpy(&librarian, &Librarian::genresChanged);
    QSignalSpy loadingSpy(&librarian, &Librarian::tracksLoadingChanged);

    const QList<Track> three = makeTracks(3);
    librarian.updateResult("tracks", QVariant::fromValue(three));
    // An equal list built as a separate copy still emits no second tracksChanged, and loading ends
    // only once.
    librarian.updateResult("tracks", QVariant::fromValue(QList<Track>(three.begin(), three.end()))); // equal copy
    EXPECT_EQ(tracksSpy.count(), 1);
    EXPECT_EQ(loadingSpy.count(), 1);
    EXPECT_FALSE(librarian.tracksLoading());

    librarian.updateResult("totalTracks", QVariant::fromValue(qint64(42)));
    librarian.updateResult("totalTracks", QVariant::fromValue(qint64(42)));
    EXPECT_EQ(librarian.totalTracks(), 42);
    EXPECT_EQ(totalSpy.count(), 1);

    librarian.updateResult("genres", QVariant::fromValue(QList<Genre>{Genre(PersistentId(), QUuid(), "Rock")}));
    EXPECT_EQ(genresSpy.count(), 1);

    // Unknown names and values of another type change nothing.
    librarian.updateResult("Tracks", QVariant::fromValue(makeTracks(5)));
    librarian.updateResult("tracks", QVariant::fromValue(QString("nope")));
    librarian.updateResult("genres", QVariant::fromValue(makeTracks(5)));
    EXPECT_EQ(librarian.tracks().size(), 3);
    EXPECT_EQ(librarian.genres().size(), 1);
    EXPECT_EQ(tracksSpy.count(), 1);
}

// Change detection compares whole values down to nested fields, so a single differing field, even
// inside the artist, republishes the list.
TEST_F(LibrarianTest, CopiesThatDifferInOneFieldArePublished)
{
    QSignalSpy tracksSpy(&librarian, &Librarian::tracksChanged);
    librarian.updateResult("tracks", QVariant::fromValue(makeTracks(3)));
    const struct
    {
        const char* name;
        std::function<void(Track&)> change;
    } changes[] = {
        {"title", [](Track& t) { t.edit().title = QStringLiteral("Other"); }},
        {"duration", [](Track& t) { t.edit().duration = 1.5; }},
        {"nested artist", [](Track& t) { t.edit().artist = Artist(PersistentId(), QUuid(), QStringLiteral("X")); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        QList<Track> changed = librarian.tracks();
        c.change(changed[1]);
        const qsizetype before = tracksSpy.count();
        librarian.updateResult("tracks", QVariant::fromValue(changed));
        EXPECT_EQ(tracksSpy.count(), before + 1);
        EXPECT_EQ(librarian.tracks(), changed);
    }
}

TEST_F(LibrarianTest, LoadLibraryPublishesEveryList)
{
    LogCapture log;
    QSignalSpy tracksSpy(&librarian, &Librarian::tracksChanged);
    QSignalSpy artistsSpy(&librarian, &Librarian::artistsChanged);

    // Selecting the Rock genre narrows artists, albums and tracks, while totalTracks and genres
    // stay at the store's full counts of 7 and 4.
    appState.setSelectedGenres({fixture.id("Rock")});
    await(librarian.loadLibrary());
    EXPECT_TRUE(log.messages().contains("Loading Library"));
    EXPECT_EQ(librarian.totalTracks(), 7);
    EXPECT_EQ(librarian.genres().size(), 4);
    EXPECT_EQ(names(librarian.artists()), (QStringList{"Björk", "Zed"}));
    EXPECT_EQ(librarian.albums().size(), 1);
    EXPECT_EQ(names(librarian.tracks()), (QStringList{"t1", "t3"}));
    EXPECT_FALSE(librarian.tracksLoading());

    // The same filters again: nothing is republished, but loading flips on and off.
    QSignalSpy loadingSpy(&librarian, &Librarian::tracksLoadingChanged);
    await(librarian.loadLibrary());
    EXPECT_EQ(tracksSpy.count(), 1);
    EXPECT_EQ(artistsSpy.count(), 1);
    EXPECT_EQ(loadingSpy.count(), 2);
    EXPECT_FALSE(librarian.tracksLoading());
}

TEST_F(LibrarianTest, ConcurrentReloadsKeepTheLastResults)
{
    QList<QStringList> publishedArtists;
    QList<bool> loadingChanges;
    QObject::connect(&librarian, &Librarian::artistsChanged,
                     [&] { publishedArtists.append(names(librarian.artists())); });
    QObject::connect(&librarian, &Librarian::tracksLoadingChanged,
                     [&] { loadingChanges.append(librarian.tracksLoading()); });

    // The first reload has fetched its artists (with no search) when the second starts.
    QSignalSpy genresSpy(&librarian, &Librarian::genresChanged);
    // The wait on genresSpy makes the first reload publish genres before the search text changes,
    // so the two reloads overlap with different filters.
    QFuture<void> first = librarian.loadLibrary();
    ASSERT_TRUE(waitUntil([&] { return genresSpy.count() == 1; }));
    appState.setSearchText("alpha");
    QFuture<void> second = librarian.loadLibrary();
    await(second);
    await(first);

    // The first reload published the unfiltered artists; the second, finishing last, published an
    // empty list, and its results are the ones kept.
    EXPECT_EQ(publishedArtists.size(), 2);
    EXPECT_EQ(publishedArtists.first(), (QStringList{"adele", "Alan", "Björk", "Orchestra", "Zed"}));
    EXPECT_TRUE(librarian.artists().isEmpty()); // the second reload's answer completed last
    EXPECT_TRUE(librarian.genres().isEmpty());
    EXPECT_EQ(names(librarian.tracks()), (QStringList{"t1", "t7"}));
    EXPECT_FALSE(librarian.tracksLoading());
    ASSERT_FALSE(loadingChanges.isEmpty());
    // The last loading change must be false, so the overlapping reloads never leave tracks marked
    // as loading.
    EXPECT_FALSE(loadingChanges.last());
}

TEST_F(LibrarianTest, LoadLibraryAgainstAFailingStoreStillPublishesAndEnds)
{
    await(librarian.loadLibrary());
    ASSERT_EQ(librarian.totalTracks(), 7);
    ASSERT_FALSE(librarian.tracks().isEmpty());

    // Every query fails from now on.
    ASSERT_TRUE(fixture.exec("DROP TABLE TrackData; DROP TABLE AlbumData; DROP TABLE ArtistData; "
                             "DROP TABLE GenreData"));
    QSignalSpy tracksSpy(&librarian, &Librarian::tracksChanged);
    QFuture<void> reload = librarian.loadLibrary();
    ASSERT_TRUE(waitUntil([&] { return reload.isFinished(); }));
    // A failed reload still finishes normally, publishes empty results once, and ends loading.
    EXPECT_FALSE(reload.isCanceled());
    EXPECT_EQ(librarian.totalTracks(), 0);
    EXPECT_TRUE(librarian.tracks().isEmpty());
    EXPECT_EQ(tracksSpy.count(), 1);
    EXPECT_FALSE(librarian.tracksLoading());
}

} // namespace
