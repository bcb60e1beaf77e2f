#include "Services/MediaPlayer.h"

#include "Lib/Preferences.h"
#include "Models/AppState.h"
#include "Models/RecordStore.h"
#include "Platform/FilePlayer.h"
#include "Platform/Mixer.h"
#include "Platform/PlaybackFile.h"
#include "Services/Discjockey.h"
#include "Services/Librarian.h"
#include "Services/Library.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using TestSupport::waitUntil;

namespace {

Track fixtureTrack(qint64 row, const QString& file)
{
    return Track(PersistentId(PersistentId::Entity::Track, row),
                 QUuid::createUuidV5(QUuid(), file + QString::number(row)),
                 TestSupport::fixture(file), file);
}

const QString Sine440 = QStringLiteral("sine-440.flac"); // 3 s
const QString Sine880 = QStringLiteral("sine-880.flac"); // 3 s
const QString Short = QStringLiteral("sine-440-1s.ogg"); // 1 s

// What the audio thread may play after the main thread looked: one device buffer (512 frames
// at the mixer's 44.1 kHz), taken twice for a buffer in flight while the next is rendered.
constexpr double bufferSeconds = 512.0 / 44100;
constexpr double deviceBuffers = 2 * bufferSeconds;

// SDL's dummy output, which the tests play to, takes a buffer every whole milliseconds of its
// length (11 ms for 11.6 ms of sound), so it plays up to 5.5 % faster than the wall clock when
// rendering costs little. Nothing is sounded faster than this.
constexpr double devicePace = bufferSeconds / (int(bufferSeconds * 1000) / 1000.0);

// The most that can have played in `seconds` of wall-clock time, from a position read at its start.
double playableIn(double seconds)
{
    return seconds * devicePace + deviceBuffers;
}

// Lets the event loop run for a while. Nothing may depend on how much happens meanwhile.
void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Waits like waitUntil and notes the longest stretch in which this thread did not run its event
// loop: how late a timer of this thread could fire because of the scheduler or the load.
bool waitNotingStalls(const std::function<bool()>& condition, double* longestStall)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    *longestStall = 0;
    return waitUntil([&] {
        const qint64 now = clock.elapsed();
        *longestStall = std::max(*longestStall, (now - last) / 1000.0);
        last = now;
        return condition();
    });
}

// Seconds since the clock started.
double secondsOf(const QElapsedTimer& clock)
{
    return clock.nsecsElapsed() / 1e9;
}

void setPreference(const QString& key, const QVariant& value)
{
    Preferences::settings()->setValue(key, value);
}

QVariant preference(const QString& key)
{
    return Preferences::settings()->value(key);
}

class MediaPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const QString& key : {MediaPlayer::SavedDeviceKey, MediaPlayer::PreferredVolumeKey,
                                   MediaPlayer::CrossfadeDurationKey})
            Preferences::settings()->remove(key);
    }

    // A controller with a real player over an empty library; tracks are queued by hand.
    void makeDj()
    {
        ASSERT_TRUE(m_storeDir.isValid());
        m_store = RecordStore::open(m_storeDir.filePath(QStringLiteral("library.sqlite3")));
        m_library = std::make_unique<Library>(m_store);
        m_librarian = std::make_unique<Librarian>(m_store, m_library.get(), &m_appState);
        m_dj = std::make_unique<Discjockey>(m_librarian.get());
    }

    TestSupport::ScopedUserDirs m_dirs;
    QTemporaryDir m_storeDir;
    std::shared_ptr<RecordStore> m_store;
    std::unique_ptr<Library> m_library;
    AppState m_appState;
    std::unique_ptr<Librarian> m_librarian;
    std::unique_ptr<Discjockey> m_dj;
};

TEST_F(MediaPlayerTest, StartsIdleWithDefaults)
{
    MediaPlayer player;
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.currentTrack());
    EXPECT_EQ(player.currentTime(), 0);
    EXPECT_EQ(player.currentProgress(), 0);
    EXPECT_EQ(player.currentSongDuration(), 0);
    EXPECT_EQ(player.crossfadeDuration(), 0);
    EXPECT_FLOAT_EQ(player.volume(), 1.0f);
    EXPECT_FALSE(player.isEngineRunning());
    EXPECT_EQ(player.calculateProgress(1.0f), 0.0f); // no file: 0, never NaN
    EXPECT_EQ(player.dj(), nullptr);
}

TEST_F(MediaPlayerTest, FirstPlayStartsAtFullVolumeWithoutCrossfade)
{
    MediaPlayer player;
    player.setCrossfadeDuration(5);
    QSignalSpy playing(&player, &MediaPlayer::isPlayingChanged);
    const Track track = fixtureTrack(1, Sine440);
    QElapsedTimer sincePlay;
    sincePlay.start();
    player.play(track);

    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.currentTrack(), track);
    EXPECT_TRUE(player.isEngineRunning());
    ASSERT_TRUE(player.currentAudioPlayer());
    EXPECT_FLOAT_EQ(player.currentAudioPlayer()->volume(), 1.0f);
    EXPECT_FALSE(player.prevAudioPlayer());
    EXPECT_NEAR(player.currentSongDuration(), 3.0, 0.01);
    EXPECT_TRUE(player.isTicking());
    EXPECT_EQ(playing.count(), 1);

    // The tick publishes the file player's position, a second after the start (never earlier,
    // later on a loaded machine).
    double firstTickAt = -1, published = -1, fileTime = -1;
    QObject::connect(&player, &MediaPlayer::currentTimeChanged, [&] {
        if (firstTickAt >= 0 || player.currentTime() <= 0)
            return;
        firstTickAt = secondsOf(sincePlay);
        published = player.currentTime();
        fileTime = player.currentAudioPlayer()->currentTime();
    });
    ASSERT_TRUE(waitUntil([&] { return firstTickAt >= 0; }));
    EXPECT_GE(firstTickAt, 0.999);
    EXPECT_GT(published, 0);
    EXPECT_LE(published, fileTime);
    EXPECT_LE(published, playableIn(firstTickAt));
    EXPECT_NEAR(player.currentProgress(), player.currentTime() / 3.0, 0.001);
}

// A file that does not open, in any way, leaves what plays alone.
TEST_F(MediaPlayerTest, UnopenableFilesChangeNothing)
{
    MediaPlayer player;
    const Track playing = fixtureTrack(1, Sine440);
    player.play(playing);
    const auto current = player.currentAudioPlayer();

    for (const QString& file : {QStringLiteral("missing.flac"), QStringLiteral("zero-byte.mp3"),
                                QStringLiteral("random-bytes.flac"),
                                QStringLiteral("truncated-tag.mp3")}) {
        SCOPED_TRACE(file.toStdString());
        player.play(fixtureTrack(2, file));
        EXPECT_TRUE(player.isPlaying());
        EXPECT_EQ(player.currentTrack(), playing);
        EXPECT_EQ(player.currentAudioPlayer(), current);
        EXPECT_EQ(player.attachedPlayerCount(), 1);
        EXPECT_EQ(player.mixer()->inputCount(), 1);
    }
}

TEST_F(MediaPlayerTest, CrossfadeRampsBothPlayersOverItsDuration)
{
    MediaPlayer player;
    player.setCrossfadeDuration(2);
    player.play(fixtureTrack(1, Sine440));
    spin(200);

    QElapsedTimer clock; // started first: the ramps can only look late, never early
    clock.start();
    player.play(fixtureTrack(2, Sine880));
    const std::shared_ptr<FilePlayer> incoming = player.currentAudioPlayer();
    std::weak_ptr<FilePlayer> outgoing = player.prevAudioPlayer();
    ASSERT_TRUE(outgoing.lock());
    EXPECT_FLOAT_EQ(incoming->volume(), 0.0f);
    EXPECT_FLOAT_EQ(outgoing.lock()->volume(), 1.0f);

    struct Sample
    {
        double t;
        float in;
        float out; // -1 once released
    };
    std::vector<Sample> samples;
    double finishedAt = 0;
    while (clock.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto out = outgoing.lock();
        samples.push_back({clock.elapsed() / 1000.0, incoming->volume(), out ? out->volume() : -1});
        if (!out && incoming->volume() == 1.0f) {
            finishedAt = samples.back().t;
            break;
        }
    }

    // 20 steps of 0.05, one every 0.1 s, on the same schedule for both ramps, then the exact
    // targets at the 21st firing. A loaded machine may fire late, never early.
    ASSERT_GT(finishedAt, 0);
    EXPECT_GE(finishedAt, 1.95);
    float lastIn = 0, lastOut = 1;
    double worstEarly = 0, worstOffGrid = 0, worstSum = 0;
    bool monotonic = true;
    for (const Sample& s : samples) {
        worstEarly = std::max(worstEarly, s.in - s.t / 2.0);
        worstOffGrid = std::max(worstOffGrid, double(std::abs(s.in * 20 - std::round(s.in * 20))));
        if (s.out >= 0) {
            worstSum = std::max(worstSum, std::abs(s.in + s.out - 1.0));
            monotonic = monotonic && s.out <= lastOut;
            lastOut = s.out;
        }
        monotonic = monotonic && s.in >= lastIn;
        lastIn = s.in;
    }
    EXPECT_TRUE(monotonic);
    EXPECT_LT(worstEarly, 0.06);      // never ahead of the schedule
    EXPECT_LT(worstOffGrid, 0.001);   // moves in steps of 0.05
    EXPECT_LT(worstSum, 0.051);       // the two ramps mirror each other (at most one step apart)
    // Every step was seen: 0, 0.05, ... 1.0.
    std::set<int> steps;
    for (const Sample& s : samples)
        steps.insert(int(std::lround(s.in * 20)));
    EXPECT_EQ(steps.size(), 21u);

    // The last firing sets the exact targets; the silent player is then released.
    EXPECT_EQ(incoming->volume(), 1.0f);
    EXPECT_FALSE(outgoing.lock());
    EXPECT_FALSE(player.prevAudioPlayer());
    EXPECT_EQ(player.attachedPlayerCount(), 1);
    EXPECT_EQ(player.mixer()->inputCount(), 1);
}

TEST_F(MediaPlayerTest, NewCrossfadeStartsFromThePresentVolumes)
{
    MediaPlayer player;
    player.setCrossfadeDuration(1);
    player.play(fixtureTrack(1, Sine440));
    player.play(fixtureTrack(2, Sine880));
    std::weak_ptr<FilePlayer> first = player.prevAudioPlayer();
    std::weak_ptr<FilePlayer> second = player.currentAudioPlayer();
    spin(450);
    const float firstBefore = first.lock()->volume();
    const float secondBefore = second.lock()->volume();
    ASSERT_GT(firstBefore, 0.3f);
    ASSERT_LT(secondBefore, 0.7f);

    player.play(fixtureTrack(3, Sine440));
    const std::shared_ptr<FilePlayer> third = player.currentAudioPlayer();
    // No jump: both outgoing players go on from where they were.
    EXPECT_FLOAT_EQ(first.lock()->volume(), firstBefore);
    EXPECT_FLOAT_EQ(second.lock()->volume(), secondBefore);
    EXPECT_EQ(player.prevAudioPlayer(), second.lock());
    EXPECT_FLOAT_EQ(third->volume(), 0.0f);

    // Both sink, neither rises, until both are silent and released.
    float firstLast = firstBefore, secondLast = secondBefore;
    bool neverRose = true;
    ASSERT_TRUE(waitUntil([&] {
        const auto a = first.lock();
        const auto b = second.lock();
        if (a) {
            neverRose = neverRose && a->volume() <= firstLast;
            firstLast = a->volume();
        }
        if (b) {
            neverRose = neverRose && b->volume() <= secondLast;
            secondLast = b->volume();
        }
        return !a && !b;
    }));
    EXPECT_TRUE(neverRose);
    EXPECT_EQ(third->volume(), 1.0f);
    EXPECT_EQ(player.attachedPlayerCount(), 1);
}

TEST_F(MediaPlayerTest, CrossfadeShorterThanAStepRampsInOneStep)
{
    MediaPlayer player;
    player.setCrossfadeDuration(0.05);
    player.play(fixtureTrack(1, Sine440));
    player.play(fixtureTrack(2, Sine880));
    std::weak_ptr<FilePlayer> outgoing = player.prevAudioPlayer();
    ASSERT_TRUE(outgoing.lock());
    ASSERT_TRUE(waitUntil([&] { return !outgoing.lock(); }));
    EXPECT_EQ(player.currentAudioPlayer()->volume(), 1.0f);
}

TEST_F(MediaPlayerTest, WithoutCrossfadeTheOldPlayerStopsAndIsReleased)
{
    MediaPlayer player;
    player.play(fixtureTrack(1, Sine440));
    std::weak_ptr<FilePlayer> old = player.currentAudioPlayer();
    for (int i = 2; i < 8; ++i)
        player.play(fixtureTrack(i, i % 2 ? Sine440 : Sine880));
    EXPECT_FALSE(old.lock());
    EXPECT_FALSE(player.prevAudioPlayer());
    EXPECT_EQ(player.attachedPlayerCount(), 1);
    EXPECT_EQ(player.mixer()->inputCount(), 1);
    EXPECT_FLOAT_EQ(player.currentAudioPlayer()->volume(), 1.0f);
    EXPECT_EQ(player.currentTrack()->id().row, 7);
}

TEST_F(MediaPlayerTest, PauseDuringACrossfadeHoldsBothAndRampsRunOn)
{
    MediaPlayer player;
    player.setCrossfadeDuration(0.5);
    player.play(fixtureTrack(1, Sine440));
    player.play(fixtureTrack(2, Sine880));
    const auto incoming = player.currentAudioPlayer();
    const auto outgoing = player.prevAudioPlayer();
    spin(150);
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.isTicking());
    EXPECT_FALSE(incoming->isPlaying());
    EXPECT_FALSE(outgoing->isPlaying());

    ASSERT_TRUE(waitUntil([&] { return incoming->volume() == 1.0f; }));
    player.resume();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(player.isTicking());
    EXPECT_TRUE(incoming->isPlaying());
}

TEST_F(MediaPlayerTest, PauseResumeAndSeekKeepThePosition)
{
    MediaPlayer player;
    player.play(fixtureTrack(1, Sine440));
    const auto file = player.currentAudioPlayer();
    ASSERT_TRUE(waitUntil([&] { return file->currentTime() > 0.2; }));

    // A buffer already in flight may still play after the pause, nothing more.
    player.pause();
    const double paused = file->currentTime();
    spin(300);
    EXPECT_GE(file->currentTime(), paused);
    EXPECT_LE(file->currentTime(), paused + deviceBuffers);

    player.resume();
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(waitUntil([&] { return file->currentTime() > paused + 0.1; }));

    // A seek while playing, and one while paused: both play on from the target. The position
    // read afterwards lies between the target and what can have played since the seek began.
    const auto expectPlaysOnFrom = [&](double target, const QElapsedTimer& sinceSeek) {
        const double fileTime = file->currentTime();
        const double published = player.currentTime();
        const double limit = target + playableIn(secondsOf(sinceSeek));
        EXPECT_TRUE(player.isPlaying());
        EXPECT_GE(fileTime, target - 1e-6);
        EXPECT_LE(fileTime, limit);
        EXPECT_GE(published, target - 1e-6);
        EXPECT_LE(published, limit);
    };
    QElapsedTimer sinceSeek;
    sinceSeek.start();
    player.seek(2.0);
    expectPlaysOnFrom(2.0, sinceSeek);

    player.pause();
    sinceSeek.start();
    player.seek(0.5);
    expectPlaysOnFrom(0.5, sinceSeek);

    // A target equal to the position moves nothing.
    player.pause();
    const double here = file->currentTime();
    sinceSeek.start();
    player.seek(here);
    expectPlaysOnFrom(here, sinceSeek);
}

TEST_F(MediaPlayerTest, SeekOutsideTheFileEndsPlayback)
{
    for (double target : {0.0, -1.0, 3.0, 10.0}) {
        SCOPED_TRACE(target);
        MediaPlayer player;
        player.play(fixtureTrack(1, Sine440));
        spin(100);
        player.seek(target);
        ASSERT_TRUE(waitUntil([&] { return !player.currentTrack(); }));
        EXPECT_FALSE(player.isPlaying());
        EXPECT_FALSE(player.isTicking());
        // The stopped player takes no further seeks: no sound the controls cannot reach.
        player.seek(1.0);
        EXPECT_FALSE(player.currentAudioPlayer()->isPlaying());
        EXPECT_FALSE(player.isPlaying());
    }
}

TEST_F(MediaPlayerTest, SeekAndResumeWithoutATrackDoNothing)
{
    MediaPlayer player;
    player.seek(1.0);
    player.resume();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.isTicking());
    EXPECT_FALSE(player.currentAudioPlayer());
}

// The tick is the only automatic advance: it calls next() once the time left is at most the
// crossfade duration.
TEST_F(MediaPlayerTest, TickAdvancesTheQueue)
{
    struct Case
    {
        const char* name;
        QString first;
        double crossfade;
        double earliest; // seconds after the start
        double latest; // 0: within a tick after the end of the file
    };
    const QList<Case> cases = {
        // Duration 1 s, no crossfade: within one tick after the end of the file.
        {"end of file, no crossfade", Short, 0, 0.95, 0},
        // Crossfade longer than what is left: the first tick advances.
        {"crossfade longer than the track", Sine440, 3, 0.9, 1.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dj.reset();
        makeDj();
        MediaPlayer* player = m_dj->player();
        player->setCrossfadeDuration(c.crossfade);
        const Track first = fixtureTrack(1, c.first);
        const Track second = fixtureTrack(2, Sine880);
        m_dj->queueTrack(first);
        m_dj->queueTrack(second);

        QElapsedTimer clock; // started first: the advance can only look late, never early
        clock.start();
        m_dj->play(false);
        ASSERT_EQ(player->currentTrack(), first);
        const auto firstFile = player->currentAudioPlayer();
        double endedAt = -1;
        double stall = 0; // how late a tick can be on this machine right now
        ASSERT_TRUE(waitNotingStalls([&] {
            if (endedAt < 0 && firstFile->currentTime() >= firstFile->duration())
                endedAt = secondsOf(clock);
            return player->currentTrack() == second;
        }, &stall));
        const double at = secondsOf(clock);
        EXPECT_GE(at, c.earliest);
        if (c.latest > 0) {
            EXPECT_LE(at, c.latest + stall);
        } else {
            // Within one tick after the file ended.
            ASSERT_GE(endedAt, 0);
            EXPECT_LE(at, endedAt + 1.0 + stall + 0.1);
        }
        EXPECT_EQ(m_dj->currentTrack(), second);
        EXPECT_EQ(m_dj->playedQueue(), QList<Track>{first});
    }
}

TEST_F(MediaPlayerTest, NothingToFollowPausesAtTheEnd)
{
    makeDj();
    MediaPlayer* player = m_dj->player();
    const Track only = fixtureTrack(1, Short);
    m_dj->queueTrack(only);
    m_dj->play(false);
    ASSERT_TRUE(player->isPlaying());

    ASSERT_TRUE(waitUntil([&] { return !player->isPlaying(); }));
    EXPECT_FALSE(player->isTicking());
    EXPECT_EQ(m_dj->currentTrack(), only);
    EXPECT_TRUE(m_dj->playedQueue().isEmpty());
    EXPECT_NEAR(player->currentProgress(), 1.0f, 0.02f);
}

// After the last track has played out (no crossfade, repeat off) playback starts again: from a
// double-click on a track, or from the play button.
TEST_F(MediaPlayerTest, PlayingAgainAfterTheQueueHasRunOutSounds)
{
    struct Case
    {
        const char* name;
        bool listGrows; // the list offers another track once the queue has run out
        bool clear; // a double-click (a new queue), or the play button
    };
    const QList<Case> cases = {
        {"double-click on the track that just ended", false, true},
        {"double-click on another track", true, true},
        {"play button", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dj.reset();
        makeDj();
        MediaPlayer* player = m_dj->player();
        // A one-track list, as a search that matches a single track gives.
        const Track last = fixtureTrack(1, Sine440); // long enough to be seen playing on a loaded machine
        const Track other = fixtureTrack(2, Sine880);
        m_librarian->updateResult(QStringLiteral("tracks"), QVariant::fromValue(QList<Track>{last}));
        m_appState.setSelectedTracks({last.id()});
        m_dj->play(true);
        ASSERT_EQ(player->currentTrack(), last);
        // The end: nothing follows, the tick stops playback.
        ASSERT_TRUE(waitUntil([&] { return !player->isPlaying(); }));
        ASSERT_EQ(player->currentTrack(), last);

        Track wanted = last;
        if (c.listGrows) {
            m_librarian->updateResult(QStringLiteral("tracks"),
                                      QVariant::fromValue(QList<Track>{last, other}));
            wanted = other;
        }
        m_appState.setSelectedTracks({wanted.id()});
        m_dj->play(c.clear);

        EXPECT_TRUE(player->isPlaying());
        EXPECT_EQ(m_dj->currentTrack(), wanted);
        EXPECT_EQ(player->currentTrack(), wanted);
        const auto file = player->currentAudioPlayer();
        ASSERT_TRUE(file);
        // Started over, not held at the end it had reached; then the position moves, which it
        // does only with audio rendered to the output.
        EXPECT_LT(file->currentTime(), file->duration());
        EXPECT_TRUE(waitUntil([&] { return file->currentTime() > 0.2; }, 10000))
            << "position " << file->currentTime() << " of " << file->duration();
        EXPECT_TRUE(player->isPlaying());
    }
}

TEST_F(MediaPlayerTest, VolumeIsStoredAndRestoredByTheNextPlayer)
{
    {
        MediaPlayer player;
        QSignalSpy changed(&player, &MediaPlayer::volumeChanged);
        player.setVolume(0.3f);
        player.setVolume(0.3f);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_FLOAT_EQ(player.mixer()->volume(), 0.3f);
        EXPECT_EQ(preference(MediaPlayer::PreferredVolumeKey).toFloat(), 0.3f);
    }
    MediaPlayer restarted;
    EXPECT_FLOAT_EQ(restarted.volume(), 0.3f);

    // The master volume scales what the mixer renders.
    const std::shared_ptr<Mixer>& mixer = restarted.mixer();
    auto file = std::make_shared<FilePlayer>();
    mixer->addInput(file);
    ASSERT_TRUE(file->load(PlaybackFile::open(TestSupport::fixture(Sine440))));
    file->play();
    std::vector<float> buffer(2 * 22050);
    mixer->render(buffer.data(), 22050); // lets any smoothing settle
    mixer->render(buffer.data(), 22050);
    float peak = 0;
    for (float s : buffer)
        peak = std::max(peak, std::abs(s));
    EXPECT_NEAR(peak, 0.5f * 0.3f, 0.01f);
    mixer->removeInput(file);
}

// Preferences are checked when read: what the settings could never write is brought in range.
TEST_F(MediaPlayerTest, PreferencesAreValidatedOnRead)
{
    struct Case
    {
        QVariant stored;
        double crossfade;
        float volume;
    };
    const QList<Case> cases = {
        {QStringLiteral("2.5"), 2.5, 1.0f},
        {QStringLiteral("0.4"), 0.4, 0.4f},
        {QStringLiteral("nan"), 0, 1.0f},
        {QStringLiteral("inf"), 0, 1.0f},
        {QStringLiteral("-3"), 0, 0.0f},
        {QStringLiteral("12"), 10, 1.0f},
        {QStringLiteral("loud"), 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        setPreference(MediaPlayer::CrossfadeDurationKey, c.stored);
        setPreference(MediaPlayer::PreferredVolumeKey, c.stored);
        MediaPlayer player;
        EXPECT_DOUBLE_EQ(player.crossfadeDuration(), c.crossfade);
        EXPECT_FLOAT_EQ(player.volume(), c.volume);
    }
}

TEST_F(MediaPlayerTest, CrossfadeDurationIsStored)
{
    MediaPlayer player;
    QSignalSpy changed(&player, &MediaPlayer::crossfadeDurationChanged);
    player.setCrossfadeDuration(4);
    EXPECT_EQ(player.crossfadeDuration(), 4);
    EXPECT_EQ(preference(MediaPlayer::CrossfadeDurationKey).toDouble(), 4);
    player.setCrossfadeDuration(4);
    player.setCrossfadeDuration(25);
    EXPECT_EQ(player.crossfadeDuration(), 10);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(MediaPlayerTest, SavedDevicesThatAreGoneOrGarbledLeaveTheDefaultOutput)
{
    for (const QVariant& saved : {QVariant(QStringLiteral("12345")), QVariant(QStringLiteral("-1")),
                                  QVariant(QStringLiteral("99999999999")),
                                  QVariant(QStringLiteral("speakers"))}) {
        SCOPED_TRACE(saved.toString().toStdString());
        setPreference(MediaPlayer::SavedDeviceKey, saved);
        MediaPlayer player;
        player.play(fixtureTrack(1, Short));
        EXPECT_TRUE(player.isPlaying());
        EXPECT_EQ(preference(MediaPlayer::SavedDeviceKey), saved);
    }
}

TEST_F(MediaPlayerTest, SetAndUnsetDeviceStopPlaybackAndKeepTheChoice)
{
    MediaPlayer player;
    const QList<OutputDevice> devices = player.outputDevices();
    if (devices.isEmpty())
        GTEST_SKIP() << "no output device under this audio driver";
    const OutputDevice device = devices.first();

    player.play(fixtureTrack(1, Sine440));
    spin(100);
    player.setDevice(device);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.currentTrack());
    EXPECT_FALSE(player.isEngineRunning());
    EXPECT_EQ(preference(MediaPlayer::SavedDeviceKey).toString().toUInt(), device.id);
    spin(50);
    EXPECT_FALSE(player.currentTrack());
    // A seek now reaches nothing.
    player.seek(1.0);
    EXPECT_FALSE(player.isPlaying());

    // The next track sounds on the chosen device, also for a new player.
    player.play(fixtureTrack(2, Sine880));
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.currentDevice(), device);
    ASSERT_TRUE(waitUntil([&] { return player.currentAudioPlayer()->currentTime() > 0.1; }));
    {
        MediaPlayer restarted;
        EXPECT_EQ(restarted.currentDevice(), device);
    }

    player.unsetDevice();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.currentTrack());
    EXPECT_FALSE(preference(MediaPlayer::SavedDeviceKey).isValid());
    player.play(fixtureTrack(3, Sine440));
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(waitUntil([&] { return player.currentAudioPlayer()->currentTime() > 0.1; }));
}

} // namespace
