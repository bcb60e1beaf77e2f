/*
 * Tests Discjockey's play queue against a LibraryBrowserRig whose StandInPlayer records every
 * track handed to it (`played`) and every resume (`resumes`). The fixture publishes a numbered
 * track list, selects tracks by list position through the app state, and reads the current track
 * back as a list position. Each test drives play, next, previous, the queueing calls, clearQueue
 * and the repeat and shuffle flags. It then compares the current track, the queue, the played
 * history and the player's record. Table tests call SetUp once per case, so each case starts on a
 * fresh rig.
 */
#include "Services/Discjockey.h"

#include "Models/AppState.h"
#include "Services/Librarian.h"
#include "Services/MediaPlayer.h"
#include "support/LibraryBrowserRig.h"
#include "support/StandInPlayer.h"
#include "support/TestSupport.h"
#include "support/TrackLists.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace TestSupport;

namespace {

// Keeps raw pointers into the rig it owns. They are valid only while that rig lives, so SetUp
// refreshes all of them each time it replaces the rig.
class DiscjockeyTest : public ::testing::Test
{
protected:
    // Also called again by table tests to start each case afresh.
    void SetUp() override
    {
        // Destroys the previous rig before the next one is built, so two rigs never exist at once.
        // On the first call nothing is held and this does nothing.
        m_rig.reset();
        m_rig = std::make_unique<LibraryBrowserRig>();
        // The librarian and the Discjockey are owned by the rig and are borrowed here. The player
        // is already held by the rig as a plain pointer.
        m_librarian = m_rig->librarian.get();
        m_player = m_rig->player;
        m_dj = m_rig->dj.get();
    }

    void load(int count)
    {
        // Replaces the list that select() and at() index into, so both must be called only after
        // load(). Then it hands the list to the rig as the library's tracks.
        m_list = makeTracks(count);
        m_rig->publishTracks(m_list);
    }
    void select(const QList<int>& positions)
    {
        // Positions are turned into ids, so a repeated position collapses into one entry. An empty
        // list sets an empty selection.
        QSet<PersistentId> ids;
        for (int p : positions)
            ids.insert(m_list.at(p).id());
        m_rig->appState.setSelectedTracks(ids);
    }
    const Track& at(int position) const { return m_list.at(position); }
    int currentPosition() const
    {
        // Tracks from makeTracks carry row = position + 1, so the track at position 7 has row 8.
        // With no current track the result is -1.
        return m_dj->currentTrack() ? int(m_dj->currentTrack()->id().row - 1) : -1;
    }

    std::unique_ptr<LibraryBrowserRig> m_rig;
    Librarian* m_librarian = nullptr;
    StandInPlayer* m_player = nullptr;
    Discjockey* m_dj = nullptr;
    QList<Track> m_list;
};

TEST_F(DiscjockeyTest, StartsEmptyAndWiresThePlayerBack)
{
    // The rig's player and the Discjockey must point at each other from the start.
    EXPECT_EQ(m_dj->player(), m_player);
    EXPECT_EQ(m_player->dj(), m_dj);
    EXPECT_FALSE(m_dj->currentTrack());
    EXPECT_FALSE(m_dj->hasTracksToPlay());
    EXPECT_FALSE(m_dj->hasPlayedTracks());
    EXPECT_FALSE(m_dj->isRepeating());
    EXPECT_FALSE(m_dj->isShuffling());
}

TEST_F(DiscjockeyTest, DefaultPlayerIsAMediaPlayerPointingBack)
{
    // Built with only a librarian, the Discjockey creates its own player, and that player's dj()
    // must lead back to it.
    Discjockey dj(m_librarian);
    ASSERT_NE(dj.player(), nullptr);
    EXPECT_EQ(dj.player()->dj(), &dj);
}

// play(clear: true) from the track table: what becomes current and what stays queued.
TEST_F(DiscjockeyTest, PlayWithClearBuildsTheQueueFromTheSelection)
{
    struct Case
    {
        const char* name;
        int listSize;
        QList<int> selected;
        int current;
        QList<int> queued;
    };
    // Worked cases. Play fills 50 tracks after the current one and stops at the list's end without
    // wrapping, so 27 of 30 leaves only 28 and 29 queued. With several selected, the lowest
    // position becomes current whatever the selection order. After positions 5 and 9 only two
    // remain queued, so a refill appends the 26 tracks after 9, which are 10 to 35.
    const QList<Case> cases = {
        {"nothing selected", 100, {}, 0, range(1, 50)},
        {"one selected, shuffle off", 100, {7}, 7, range(8, 57)},
        {"one selected near the end", 30, {27}, 27, range(28, 29)},
        // Fewer than 25 queued after the fill: the refill follows the last selected track.
        {"several selected", 100, {9, 2, 5}, 2, QList<int>{5, 9} + range(10, 35)},
        {"short list", 10, {}, 0, range(1, 9)},
    };
    // SetUp is called again so each case starts with an empty queue, an empty history and a player
    // that has handed over nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        load(c.listSize);
        select(c.selected);
        m_dj->play(true);
        EXPECT_EQ(currentPosition(), c.current);
        EXPECT_EQ(positions(m_dj->queue()), c.queued);
        EXPECT_TRUE(m_dj->playedQueue().isEmpty());
        // Play with clear hands exactly one track to the player.
        ASSERT_EQ(m_player->played.size(), 1);
        EXPECT_EQ(m_player->played.first(), at(c.current));
        EXPECT_TRUE(m_player->isPlaying());
    }
}

TEST_F(DiscjockeyTest, PlayWithClearEmptiesHistoryAndQueueFirst)
{
    // Before the second play there is history {0}, current 1, and 90 queued at the front. Play
    // with clear drops all three. The new fill after 40 is again 50 tracks, 41 to 90, so the
    // earlier 90 is not kept separately.
    load(100);
    m_dj->play(true);
    m_dj->next();
    m_dj->queueNext(at(90));
    select({40});
    m_dj->play(true);
    EXPECT_EQ(currentPosition(), 40);
    EXPECT_EQ(positions(m_dj->queue()), range(41, 90));
    EXPECT_TRUE(m_dj->playedQueue().isEmpty());
    // Track 1 appears because next() while playing hands it over at once.
    EXPECT_EQ(positions(m_player->played), (QList<int>{0, 1, 40}));
}

TEST_F(DiscjockeyTest, ShuffledSingleSelectionPutsTheSelectedTrackFirst)
{
    load(100);
    m_dj->setIsShuffling(true);
    select({7});
    m_dj->play(true);
    EXPECT_EQ(currentPosition(), 7);
    // Behind it 50 different tracks of the list, out of list order (in order once in 50!).
    QList<int> queued = positions(m_dj->queue());
    // Play with shuffle still fills exactly 50 tracks behind the selected one.
    ASSERT_EQ(queued.size(), 50);
    EXPECT_FALSE(std::is_sorted(queued.begin(), queued.end())) << "not shuffled";
    std::sort(queued.begin(), queued.end());
    // After sorting, std::unique returns end() only when no position appears twice in the queue.
    EXPECT_EQ(std::unique(queued.begin(), queued.end()), queued.end());
    EXPECT_GE(queued.first(), 0);
    EXPECT_LE(queued.last(), 99);
}

TEST_F(DiscjockeyTest, PlayWithoutClearResumesTheTrackThePlayerHolds)
{
    load(100);
    m_dj->play(true);
    m_dj->pause();
    // A snapshot of the queue, to show that resuming leaves it unchanged.
    const QList<Track> queue = m_dj->queue();

    m_dj->play(false);
    // Play without clear resumes what the player holds instead of handing a track over again. So
    // resumes rises to 1 while played stays at one track.
    EXPECT_EQ(m_player->resumes, 1);
    EXPECT_EQ(m_player->played.size(), 1);
    EXPECT_TRUE(m_player->isPlaying());
    EXPECT_EQ(currentPosition(), 0);
    EXPECT_EQ(m_dj->queue(), queue);
    EXPECT_TRUE(m_dj->playedQueue().isEmpty());
}

TEST_F(DiscjockeyTest, PlayWithClearOnThePausedCurrentTrackResumesIt)
{
    load(100);
    select({7});
    m_dj->play(true);
    m_dj->pause();

    // Selecting the paused current track again and playing with clear resumes it rather than
    // restarting it. Compare the next test, where the track is playing.
    m_dj->play(true);
    EXPECT_EQ(m_player->resumes, 1);
    EXPECT_EQ(m_player->played.size(), 1);
    EXPECT_TRUE(m_player->isPlaying());
    EXPECT_EQ(currentPosition(), 7);
}

TEST_F(DiscjockeyTest, PlayWithClearWhilePlayingStartsTheChosenTrack)
{
    load(100);
    select({7});
    m_dj->play(true);
    // The same track again restarts it; another one replaces it. Each is handed over once.
    m_dj->play(true);
    select({3});
    m_dj->play(true);
    // Both the restart of 7 and the switch to 3 appear as new hand-overs.
    EXPECT_EQ(positions(m_player->played), (QList<int>{7, 7, 3}));
}

TEST_F(DiscjockeyTest, NextWhilePausedWaitsUntilPlayIsPressed)
{
    load(100);
    m_dj->play(true);
    m_dj->pause();

    // While paused, next() moves the current track and the history but hands nothing to the
    // player.
    m_dj->next();
    EXPECT_EQ(currentPosition(), 1);
    EXPECT_EQ(positions(m_dj->playedQueue()), QList<int>{0});
    EXPECT_EQ(m_player->played.size(), 1);

    // The player still holds track 0, so play(false) hands over the new current track 1 instead of
    // resuming. That is why resumes stays 0.
    m_dj->play(false);
    EXPECT_EQ(positions(m_player->played), (QList<int>{0, 1}));
    EXPECT_EQ(m_player->resumes, 0);
}

TEST_F(DiscjockeyTest, NextWhilePlayingHandsEachTrackOver)
{
    load(100);
    m_dj->play(true);
    m_dj->next();
    m_dj->next();
    EXPECT_EQ(positions(m_player->played), (QList<int>{0, 1, 2}));
    // The history holds only the tracks that were left, not the current track 2.
    EXPECT_EQ(positions(m_dj->playedQueue()), (QList<int>{0, 1}));
}

TEST_F(DiscjockeyTest, RefillAppendsTheFollowersOfTheLastQueuedTrack)
{
    load(100);
    // 24 queued, the last at position 40.
    for (int p : range(17, 40))
        m_dj->queueTrack(at(p));
    // range is inclusive at both ends: 17 to 40 is 24 tracks.
    ASSERT_EQ(m_dj->queue().size(), 24);
    EXPECT_TRUE(m_dj->next());
    EXPECT_EQ(currentPosition(), 17);
    // The count before the move decides the refill. Here 24 are queued, fewer than 25, so after 17
    // is taken the 23 left (18 to 40) get the 26 followers of 40, which are 41 to 66.
    EXPECT_EQ(positions(m_dj->queue()), range(18, 66));
}

TEST_F(DiscjockeyTest, NoRefillWhileEnoughAreQueued)
{
    load(100);
    for (int p : range(10, 34))
        m_dj->queueTrack(at(p));
    // 10 to 34 is 25 tracks. That is not fewer than 25, so after the move the 24 left (11 to 34)
    // get no refill.
    ASSERT_EQ(m_dj->queue().size(), 25);
    m_dj->next();
    EXPECT_EQ(positions(m_dj->queue()), range(11, 34));
}

TEST_F(DiscjockeyTest, AnAnchorNoLongerListedContinuesFromPositionOne)
{
    load(100);
    // A track with row 5000 is not in the 100-track list, so the refill has no position to
    // continue from.
    m_dj->queueTrack(makeTrack(5000));
    m_dj->next();
    EXPECT_EQ(m_dj->currentTrack()->id().row, 5000);
    // The 26 refilled tracks start at position 1, not 0.
    EXPECT_EQ(positions(m_dj->queue()), range(1, 26));
}

// What follows the list's last track, played through from the start with next().
TEST_F(DiscjockeyTest, AfterTheLastTrack)
{
    struct Case
    {
        const char* name;
        int listSize;
        bool repeat;
        QList<int> following; // positions after the last one
    };
    // With repeat on, the track after the last one is position 0. With repeat off it is position
    // 1. A list of 80 checks that wrapping also works when the list is longer than the first fill
    // of 50.
    const QList<Case> cases = {
        {"repeat on wraps to the top", 30, true, {0, 1, 2}},
        {"repeat off goes on from position 1", 30, false, {1, 2, 3}},
        {"repeat on, list longer than one fill", 80, true, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        load(c.listSize);
        m_dj->setIsRepeating(c.repeat);
        m_dj->play(true);
        // Steps until the last track is current. The ASSERT stops the loop if next() ever has
        // nowhere to go.
        while (currentPosition() != c.listSize - 1)
            ASSERT_TRUE(m_dj->next());
        QList<int> following;
        for (int i = 0; i < c.following.size(); ++i) {
            ASSERT_TRUE(m_dj->next());
            following.append(currentPosition());
        }
        EXPECT_EQ(following, c.following);
        // Every successful next() adds one track to the history. Reaching the last track takes
        // listSize - 1 moves, and each following track adds one more.
        EXPECT_EQ(m_dj->playedQueue().size(), c.listSize - 1 + c.following.size());
    }
}

TEST_F(DiscjockeyTest, RepeatOverAOneTrackListRestartsTheTrackEachTime)
{
    load(1);
    m_dj->setIsRepeating(true);
    m_dj->play(true);
    m_dj->next();
    m_dj->next();
    EXPECT_EQ(currentPosition(), 0);
    // Both moves put the same track into the history, once per move.
    EXPECT_EQ(m_dj->playedQueue().size(), 2);
    // Each move hands the (equal) track over again: the player never falls silent.
    EXPECT_EQ(positions(m_player->played), (QList<int>{0, 0, 0}));
}

TEST_F(DiscjockeyTest, PlayNextOfThePlayingTrackRestartsIt)
{
    load(100);
    m_dj->play(true);
    // Queueing the current track to play next makes the next move restart it, so the player gets
    // track 0 a second time.
    m_dj->queueNext(at(0));
    m_dj->next();
    EXPECT_EQ(currentPosition(), 0);
    EXPECT_EQ(positions(m_player->played), (QList<int>{0, 0}));
}

// next() without a track to move to changes nothing and reports it.
TEST_F(DiscjockeyTest, NextWithNothingToMoveTo)
{
    struct Case
    {
        const char* name;
        int listSize;
        bool playFirst;
    };
    // Two cases with nowhere to go. One is an empty list with no current track. The other is a
    // single track that is already playing, with repeat off and nothing queued behind it.
    const QList<Case> cases = {
        {"empty list, nothing current", 0, false},
        {"one-track list played, repeat off", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        load(c.listSize);
        if (c.playFirst) {
            m_dj->play(true);
            // Confirms that the single-track case really has an empty queue before next() is
            // tried.
            ASSERT_TRUE(m_dj->queue().isEmpty());
        }
        // A snapshot of the state, and the spies created after it, so only what next() itself does
        // is compared and counted.
        const auto current = m_dj->currentTrack();
        const auto played = m_dj->playedQueue();
        const int handed = int(m_player->played.size());
        QSignalSpy currentChanged(m_dj, &Discjockey::currentTrackChanged);
        QSignalSpy historyChanged(m_dj, &Discjockey::playedQueueChanged);

        EXPECT_FALSE(m_dj->next());
        EXPECT_EQ(m_dj->currentTrack(), current);
        EXPECT_EQ(m_dj->playedQueue(), played);
        EXPECT_EQ(m_player->played.size(), handed);
        EXPECT_EQ(currentChanged.count(), 0);
        EXPECT_EQ(historyChanged.count(), 0);
    }
}

TEST_F(DiscjockeyTest, PlayOnAnEmptyListDoesNothing)
{
    // With no list loaded, neither play with clear nor play without clear gives the player
    // anything.
    m_dj->play(true);
    m_dj->play(false);
    EXPECT_FALSE(m_dj->currentTrack());
    EXPECT_TRUE(m_player->played.isEmpty());
    EXPECT_EQ(m_player->resumes, 0);
}

TEST_F(DiscjockeyTest, AStaleSelectionStartsFromTheTopOfTheList)
{
    load(100);
    // Ids with rows 5000 and 5001 are absent from the 100-track list, so play falls back to the
    // "nothing selected" result.
    QSet<PersistentId> stale{makeTrack(5000).id(), makeTrack(5001).id()};
    m_rig->appState.setSelectedTracks(stale);
    m_dj->play(true);
    EXPECT_EQ(currentPosition(), 0);
    EXPECT_EQ(positions(m_dj->queue()), range(1, 50));
}

TEST_F(DiscjockeyTest, PreviousStepsBackThroughTheHistory)
{
    load(100);
    const Track a = at(0), b = at(1), c = at(2), d = at(3);
    // The four tracks are queued in order with nothing current, so the first next() makes a
    // current. The next two push a and then b into the history.
    for (const Track& t : {a, b, c, d})
        m_dj->queueTrack(t);
    for (int i = 0; i < 3; ++i)
        m_dj->next();
    // History a, b; current c; queue d (followed by the refill).
    ASSERT_EQ(m_dj->playedQueue(), (QList<Track>{a, b}));
    ASSERT_EQ(m_dj->currentTrack(), c);
    ASSERT_EQ(m_dj->queue().first(), d);

    m_dj->previous();
    EXPECT_EQ(m_dj->playedQueue(), QList<Track>{a});
    EXPECT_EQ(m_dj->currentTrack(), b);
    // The track that was current goes back to the front of the queue, ahead of d.
    EXPECT_EQ(m_dj->queue().mid(0, 2), (QList<Track>{c, d}));
}

TEST_F(DiscjockeyTest, PreviousWhilePlayingHandsTheTrackOver)
{
    load(100);
    m_dj->play(true);
    m_dj->next();
    m_dj->previous();
    // Previous while playing hands the earlier track over at once, just as next does.
    EXPECT_EQ(positions(m_player->played), (QList<int>{0, 1, 0}));
}

TEST_F(DiscjockeyTest, PreviousWithAnEmptyHistoryChangesNothing)
{
    load(100);
    m_dj->play(true);
    const QList<Track> queue = m_dj->queue();
    // The spy shows that previous with an empty history does not even signal a queue change.
    QSignalSpy queueChanged(m_dj, &Discjockey::queueChanged);
    m_dj->previous();
    EXPECT_EQ(currentPosition(), 0);
    EXPECT_EQ(m_dj->queue(), queue);
    EXPECT_EQ(queueChanged.count(), 0);
    EXPECT_EQ(m_player->played.size(), 1);
}

TEST_F(DiscjockeyTest, QueueNextAndQueueTrackPlaceTheTrack)
{
    load(100);
    m_dj->queueTrack(at(1));
    m_dj->queueTrack(at(2));
    m_dj->queueNext(at(9));
    m_dj->queueTrack(at(8));
    m_dj->queueNext(at(1)); // duplicates are allowed
    // queueTrack appends and queueNext inserts at the front. The queue goes [1], [1,2], [9,1,2],
    // [9,1,2,8] and finally [1,9,1,2,8].
    EXPECT_EQ(positions(m_dj->queue()), (QList<int>{1, 9, 1, 2, 8}));
}

TEST_F(DiscjockeyTest, ClearQueueForgetsEverything)
{
    load(100);
    m_dj->play(true);
    m_dj->next();
    // clearQueue also drops the current track and the history, not just the queued tracks.
    m_dj->clearQueue();
    EXPECT_FALSE(m_dj->currentTrack());
    EXPECT_FALSE(m_dj->hasTracksToPlay());
    EXPECT_FALSE(m_dj->hasPlayedTracks());
}

TEST_F(DiscjockeyTest, FlagsNotifyOnlyOnRealChange)
{
    load(100);
    QSignalSpy hasToPlay(m_dj, &Discjockey::hasTracksToPlayChanged);
    QSignalSpy hasPlayed(m_dj, &Discjockey::hasPlayedTracksChanged);
    QSignalSpy repeating(m_dj, &Discjockey::isRepeatingChanged);
    QSignalSpy current(m_dj, &Discjockey::currentTrackChanged);

    m_dj->play(true);                 // queue fills: hasTracksToPlay on
    m_dj->next();                     // history starts: hasPlayedTracks on
    m_dj->next();                     // neither flag changes
    m_dj->setIsRepeating(true);
    m_dj->setIsRepeating(true);
    EXPECT_EQ(hasToPlay.count(), 1);
    EXPECT_EQ(hasPlayed.count(), 1);
    EXPECT_EQ(repeating.count(), 1);
    // The current track changes three times: once on play and once on each next(). The second
    // setIsRepeating(true) changes nothing, so it does not signal.
    EXPECT_EQ(current.count(), 3);

    m_dj->clearQueue();
    // clearQueue turns both flags off, which adds one signal to each.
    EXPECT_EQ(hasToPlay.count(), 2);
    EXPECT_EQ(hasPlayed.count(), 2);
}

TEST_F(DiscjockeyTest, IsCurrentTrackComparesIds)
{
    load(10);
    m_dj->play(true);
    Track renamed = at(0);
    renamed.edit().title = QStringLiteral("Other");
    // Only the id is compared, so a copy with an edited title still counts as current.
    EXPECT_TRUE(m_dj->isCurrentTrack(renamed));
    EXPECT_FALSE(m_dj->isCurrentTrack(at(1)));
}

} // namespace
