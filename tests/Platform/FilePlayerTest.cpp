/*
 * Tests a file player that plays through a mixer. Each test loads a fixture into a player attached
 * to the test's mixer and drives play, pause, resume, seek and stop. It then renders seconds of
 * mixed audio and checks the position, silence, or the expected sine against it. Completion
 * reports are counted by a handler set in the fixture and checked only after settle pumps the Qt
 * event loop, because the tests expect them to arrive queued rather than during the call. Later
 * tests cover player and mixer volume, removing inputs, rendering from a second thread, real-time
 * rendering and a mixer at another rate.
 */
#include "Platform/FilePlayer.h"

#include "Platform/Mixer.h"
#include "Platform/PlaybackFile.h"

#include "support/AudioSignals.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using AudioSignals::render;
using TestSupport::fixture;

namespace {

// Output rate the fixture mixer is expected to run at; sine checks turn seconds into frames with
// it, e.g. 0.5 s is frame 22050.
constexpr int rate = 44100;
// Length of one frame in seconds, the tolerance of every currentTime check.
constexpr double frameTime = 1.0 / rate;

// At most five passes of up to 10 ms, so a check for zero completions only covers reports that
// arrive within that window.
void settle()
{
    // Lets queued completion reports arrive.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Shares one mixer and one completion counter for a whole test; players made here stay inputs of
// that mixer until removed, so loop tests remove each one before the next case.
class FilePlayerTest : public ::testing::Test
{
protected:
    std::shared_ptr<FilePlayer> makePlayer(const char* name)
    {
        // Attached to the mixer before loading, the same order the 48 kHz test uses.
        auto player = std::make_shared<FilePlayer>();
        mixer.addInput(player);
        EXPECT_TRUE(player->load(PlaybackFile::open(fixture(name))));
        // The count covers every player of the test, which is why the loop over seeks past either
        // end resets it for each player.
        player->setCompletionHandler([this] { ++completions; });
        return player;
    }

    Mixer mixer;
    int completions = 0;
};

} // namespace

// With nothing loaded, play and seek change nothing and both time and duration read zero; a null
// file is refused.
TEST_F(FilePlayerTest, StartsEmptyAndRejectsNullFiles)
{
    FilePlayer player;
    EXPECT_FALSE(player.isAttached());
    EXPECT_FLOAT_EQ(player.volume(), 1.0f);
    EXPECT_FALSE(player.load(nullptr));
    player.play();
    player.seek(1);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.currentTime(), 0);
    EXPECT_EQ(player.duration(), 0);
}

TEST_F(FilePlayerTest, TimeAdvancesWithTheFramesRenderedAndAudioIsTheFile)
{
    auto player = makePlayer("sine-440.flac");
    EXPECT_TRUE(player->isAttached());
    EXPECT_DOUBLE_EQ(player->duration(), 3.0);
    EXPECT_EQ(player->currentTime(), 0);
    player->play();
    EXPECT_TRUE(player->isPlaying());
    // Time moves by exactly the frames rendered, within one frame.
    const auto first = render(mixer, 0.5);
    EXPECT_NEAR(player->currentTime(), 0.5, frameTime);
    EXPECT_LT(AudioSignals::sineError(first, 0, 440, rate), 1e-3);   // from the first sample on
    const auto next = render(mixer, 0.25);
    EXPECT_NEAR(player->currentTime(), 0.75, frameTime);
    // The second block must continue the sine from frame 22050, so no frame was lost or repeated
    // between renders.
    EXPECT_LT(AudioSignals::sineError(next, 0.5 * rate, 440, rate), 1e-3);
}

TEST_F(FilePlayerTest, PauseHoldsThePositionAndResumeGoesOnSeamlessly)
{
    auto player = makePlayer("sine-440.flac");
    player->resume();   // not paused: ignored
    EXPECT_FALSE(player->isPlaying());
    player->play();
    render(mixer, 0.5);
    player->pause();
    EXPECT_FALSE(player->isPlaying());
    // A paused player renders silence and its time stays put.
    const auto silent = render(mixer, 0.3);
    EXPECT_EQ(AudioSignals::peak(silent), 0);
    EXPECT_NEAR(player->currentTime(), 0.5, frameTime);
    player->pause();   // not playing: ignored
    player->resume();
    EXPECT_TRUE(player->isPlaying());
    const auto after = render(mixer, 0.25);
    EXPECT_NEAR(player->currentTime(), 0.75, frameTime);
    EXPECT_LT(AudioSignals::sineError(after, 0.5 * rate, 440, rate), 1e-3);
    settle();
    // Pausing and resuming never report completion.
    EXPECT_EQ(completions, 0);
}

TEST_F(FilePlayerTest, SeekMovesByOffsetSampleAccurately)
{
    struct Case
    {
        double playFirst;   // seconds rendered before the seek
        bool paused;
        double offset;
        double expected;
    };
    // Cases are forward, backward, while paused, a tiny first step, and one landing 0.1 ms before
    // the 3 s end; e.g. 1.5 s played then -1.25 gives 0.25 s.
    const Case cases[] = {
        {0.5, false, 1.0, 1.5},   {1.5, false, -1.25, 0.25}, {0.5, true, 2.0, 2.5},
        {0.0, false, 0.001, 0.001}, {1.0, false, 1.9999, 2.9999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        auto player = makePlayer("sine-440.flac");
        player->play();
        render(mixer, c.playFirst);
        if (c.paused)
            player->pause();
        // The argument is an offset from the current time, not a target.
        player->seek(c.offset);
        EXPECT_TRUE(player->isPlaying());   // also after a seek while paused
        EXPECT_NEAR(player->currentTime(), c.expected, frameTime);
        // Renders at most 0.1 s and never past 2.9999 s, so the last case renders only 0.0001 s;
        // the sine is checked from the rounded target frame, e.g. 1.5 s is frame 66150.
        const auto after = render(mixer, 0.0001 + std::min(0.1, 2.9999 - c.expected));
        EXPECT_LT(AudioSignals::sineError(after, std::round(c.expected * rate), 440, rate), 1e-3);
        settle();
        EXPECT_EQ(completions, 0);   // the stop inside a seek reports nothing
        // Removed so that the next case renders only its own player.
        mixer.removeInput(player);
    }
}

TEST_F(FilePlayerTest, SeekByZeroMovesNothing)
{
    auto player = makePlayer("sine-440.flac");
    player->play();
    render(mixer, 0.5);
    player->pause();
    player->seek(0);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), 0.5, frameTime);
    settle();
    EXPECT_EQ(completions, 0);
}

TEST_F(FilePlayerTest, SeekAtOrBeyondEitherEndStopsAndReportsOnce)
{
    // From 0.5 s, -0.5 reaches exactly 0 and -0.6 goes before it; 2.5 reaches exactly the 3 s end
    // and 10.0 goes past it. Each one must stop, rewind to 0 and report once.
    for (const double offset : {-0.5, -0.6, 2.5, 10.0}) {
        SCOPED_TRACE(offset);
        completions = 0;
        auto player = makePlayer("sine-440.flac");
        player->play();
        render(mixer, 0.5);
        player->seek(offset);
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(player->currentTime(), 0);
        EXPECT_EQ(AudioSignals::peak(render(mixer, 0.1)), 0);
        settle();
        EXPECT_EQ(completions, 1);
        mixer.removeInput(player);
    }
}

TEST_F(FilePlayerTest, PlayingToTheEndHoldsTheTimeAtTheDurationAndReportsOnce)
{
    auto player = makePlayer("sine-440.flac");
    player->play();
    // Half a second past the 3 s file: the player still says it is playing and holds its time at
    // the duration while its output is silent.
    render(mixer, 3.5);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), player->duration());
    EXPECT_EQ(AudioSignals::peak(render(mixer, 0.2)), 0);
    // The report is waited for here rather than assumed after settle; settle then shows no second
    // report follows.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return completions > 0; }));
    settle();
    EXPECT_EQ(completions, 1);
    // A seek back from the end plays on.
    player->seek(-1.0);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), 2.0, frameTime);
    EXPECT_GT(AudioSignals::peak(render(mixer, 0.1)), 0.4);
}

TEST_F(FilePlayerTest, StopReportsAndRewinds)
{
    auto player = makePlayer("sine-440.flac");
    player->play();
    render(mixer, 1.0);
    // Unlike the stop inside a seek, an explicit stop rewinds and reports.
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), 0);
    EXPECT_EQ(AudioSignals::peak(render(mixer, 0.1)), 0);
    settle();
    EXPECT_EQ(completions, 1);
    player->resume();   // stopped is not paused
    EXPECT_FALSE(player->isPlaying());
    // Play after stop starts again from frame 0.
    player->play();
    const auto again = render(mixer, 0.1);
    EXPECT_LT(AudioSignals::sineError(again, 0, 440, rate), 1e-3);
}

// The player is never attached and is destroyed inside the block after stop; settle runs only
// then, so a queued report must not reach the handler.
TEST_F(FilePlayerTest, CompletionIsDroppedWhenThePlayerIsGone)
{
    int calls = 0;
    {
        auto player = std::make_shared<FilePlayer>();
        ASSERT_TRUE(player->load(PlaybackFile::open(fixture("sine-440.flac"))));
        player->setCompletionHandler([&calls] { ++calls; });
        player->play();
        player->stop();
    }
    settle();
    EXPECT_EQ(calls, 0);
}

TEST_F(FilePlayerTest, OwnVolumeScalesTheOutputAndIsClamped)
{
    auto player = makePlayer("sine-440.flac");
    player->setVolume(0.3f);
    player->play();
    const auto quiet = render(mixer, 0.5);
    // The rms of a 0.5-amplitude sine is 0.5/√2 ≈ 0.354, so the ratio is the gain applied, about
    // 0.3.
    EXPECT_NEAR(AudioSignals::rms(quiet) / (0.5 / std::sqrt(2.0)), 0.3, 0.005);
    // A move while playing ramps smoothly: no sample-to-sample jump beyond the sine's own slope.
    player->setVolume(1.0f);
    const auto ramp = render(mixer, 0.1);
    double jump = 0;
    // Steps by two to compare consecutive frames of one channel.
    for (size_t i = 2; i < ramp.size(); i += 2)
        jump = std::max(jump, double(std::fabs(ramp[i] - ramp[i - 2])));
    // A 0.5-amplitude 440 Hz sine changes by at most 0.5·2π·440/44100 ≈ 0.031 per frame; the extra
    // 0.01 allows for the ramp itself.
    EXPECT_LT(jump, 0.5 * 2 * 3.1416 * 440 / rate + 0.01);
    // The second half of the block must already be at full level, so the ramp ends within 0.05 s.
    EXPECT_NEAR(AudioSignals::rms(ramp, ramp.size() / 2), 0.5 / std::sqrt(2.0), 0.01);

    // Player volume is clamped to the range 0 to 1.
    const std::pair<float, float> clamps[] = {{-1.0f, 0.0f}, {2.0f, 1.0f}, {0.5f, 0.5f}};
    for (const auto& [set, read] : clamps) {
        player->setVolume(set);
        EXPECT_FLOAT_EQ(player->volume(), read);
    }
}

TEST_F(FilePlayerTest, MixerAppliesTheMasterVolumeAndSumsItsInputs)
{
    EXPECT_FLOAT_EQ(mixer.volume(), 1.0f);
    auto low = makePlayer("sine-440.flac");
    auto high = makePlayer("sine-880.flac");
    high->setVolume(0.5f);
    low->play();
    high->play();
    mixer.setVolume(0.5f);
    // Discards the glide so the comparison below sees the settled gain.
    render(mixer, 0.05);   // the master gain glides to its new value
    const auto mixed = render(mixer, 0.5);
    // Expected: 0.5 * (sine440 + 0.5 * sine880), starting at 0.05 s.
    double worst = 0;
    for (size_t i = 0; i < mixed.size(); i += 2) {
        // Frame i/2 of this block lies 0.05 s after the start because the first render used that
        // much.
        const double t = 0.05 + double(i / 2) / rate;
        // Both fixtures have amplitude 0.5; the 880 Hz player adds its own 0.5, and the master 0.5
        // scales the sum.
        const double expected = 0.5 * (0.5 * std::sin(2 * M_PI * 440 * t)
                                       + 0.5 * 0.5 * std::sin(2 * M_PI * 880 * t));
        worst = std::max(worst, std::fabs(mixed[i] - expected));
    }
    EXPECT_LT(worst, 1e-3);

    // Master volume clamps the same way as player volume.
    for (const auto& [set, read] : {std::pair{-0.5f, 0.0f}, std::pair{1.5f, 1.0f}}) {
        mixer.setVolume(set);
        EXPECT_FLOAT_EQ(mixer.volume(), read);
    }
}

// Sound that starts after silence starts at the master volume: the glide is only for changes
// made while something sounds.
TEST_F(FilePlayerTest, SoundAfterSilenceStartsAtTheMasterVolume)
{
    constexpr double amplitude = 0.5; // the fixture's sine
    for (const float volume : {0.3f, 0.1f, 0.0f}) {
        SCOPED_TRACE(volume);
        // The first sound of a mixer whose volume was set before anything was rendered.
        {
            // This mixer's volume is set before it has ever rendered.
            Mixer fresh;
            fresh.setVolume(volume);
            auto player = std::make_shared<FilePlayer>();
            fresh.addInput(player);
            ASSERT_TRUE(player->load(PlaybackFile::open(fixture("sine-440.flac"))));
            player->play();
            const auto first = render(fresh, 0.05);
            // The 1e-4 slack leaves no room for a glide down from 1.0.
            EXPECT_LE(AudioSignals::peak(first), volume * amplitude + 1e-4);
            EXPECT_LT(AudioSignals::sineError(first, 0, 440, rate, volume * amplitude), 1e-3);
        }
        // A change made while paused: the resumed sound is at the new level from its first sample.
        auto player = makePlayer("sine-440.flac");
        // Resets the shared mixer, which the previous case left at its lower volume.
        mixer.setVolume(1.0f);
        player->play();
        render(mixer, 0.1);
        player->pause();
        // Silence while paused, so the volume change below happens with nothing sounding.
        render(mixer, 0.05);
        mixer.setVolume(volume);
        player->resume();
        const auto resumed = render(mixer, 0.05);
        EXPECT_LE(AudioSignals::peak(resumed), volume * amplitude + 1e-4);
        mixer.removeInput(player);
    }
}

TEST_F(FilePlayerTest, RemovingAnInputDetachesAndReleasesIt)
{
    auto player = makePlayer("sine-440.flac");
    std::weak_ptr<FilePlayer> weak = player;
    // Adding the same player again does not create a second input.
    mixer.addInput(player);   // twice: still one input
    EXPECT_EQ(mixer.inputCount(), 1);
    player->play();
    render(mixer, 0.1);
    mixer.removeInput(player);
    EXPECT_FALSE(player->isAttached());
    EXPECT_EQ(mixer.inputCount(), 0);
    EXPECT_EQ(AudioSignals::peak(render(mixer, 0.1)), 0);
    // The mixer no longer holds the player, so dropping the test's pointer frees it.
    player.reset();
    EXPECT_TRUE(weak.expired());
}

// Players are added, seeked and removed while another thread renders. One plays throughout at
// full volume and the others at volume 0: what is rendered is that one file, sample for sample.
TEST_F(FilePlayerTest, InputsChangeSafelyWhileTheAudioThreadRenders)
{
    // 40 changes of 10 blocks of 256 frames make 102400 frames, about 2.32 s.
    constexpr int changes = 40;
    constexpr int block = 256;
    constexpr int blocksPerChange = 10;   // 2.3 s in all: within the 3 s file
    auto heard = makePlayer("sine-440.flac");
    heard->play();

    // Each change allows the audio thread ten more blocks, so that rendering goes on alongside
    // the changes that follow.
    std::atomic<int> allowed{0};
    std::atomic<bool> done{false};
    std::vector<float> out;
    // Renders only as many blocks as allowed so far and appends each to out; out is read only
    // after join.
    std::thread audio([&] {
        std::vector<float> buffer(block * 2);
        int rendered = 0;
        while (true) {
            if (rendered < allowed.load()) {
                mixer.render(buffer.data(), block);
                out.insert(out.end(), buffer.begin(), buffer.end());
                ++rendered;
            } else if (done.load() && rendered >= allowed.load()) {
                break;
            } else {
                std::this_thread::yield();
            }
        }
    });
    std::vector<std::shared_ptr<FilePlayer>> players;
    for (int i = 0; i < changes; ++i) {
        // The files alternate, and all these players are muted.
        auto player = makePlayer(i % 2 ? "sine-440.flac" : "sine-880.flac");
        player->setVolume(0);
        player->play();
        players.push_back(player);
        // Every third change removes the oldest extra player: 13 removals over 40 changes leave
        // 27.
        if (i % 3 == 2) {
            mixer.removeInput(players.front());
            players.erase(players.begin());
        }
        // Every fifth new player also seeks one second ahead while the other thread renders.
        if (i % 5 == 0)
            player->seek(1.0);
        // Raised only after the change, so rendering overlaps the next changes.
        allowed += blocksPerChange;
    }
    done.store(true);
    audio.join();

    const size_t frames = size_t(changes) * blocksPerChange * block;
    ASSERT_EQ(out.size(), frames * 2);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return std::isfinite(s); }));
    // Only the full-volume player is audible, so the whole output must be its sine from frame 0.
    EXPECT_LT(AudioSignals::sineError(out, 0, 440, rate), 1e-3);
    EXPECT_NEAR(heard->currentTime(), double(frames) / rate, frameTime);
    // The silent players were mixed too: each one still attached has moved on.
    EXPECT_EQ(mixer.inputCount(), 1 + int(players.size()));
    for (const auto& player : players)
        EXPECT_GT(player->currentTime(), 0);
}

TEST_F(FilePlayerTest, RealTimeRenderingNeverWaitsForTheDecoder)
{
    auto player = makePlayer("sine-440.flac");
    player->play();
    std::vector<float> buffer(512 * 2);
    // Without waiting, the time still only moves with what was actually played. On a loaded
    // machine the decoder may start late: render until it has delivered something.
    int renders = 0;
    // Real-time rendering does not wait for decoding, so the loop runs at least 20 times and goes
    // on until time has moved.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        mixer.renderRealtime(buffer.data(), 512);
        ++renders;
        return renders >= 20 && player->currentTime() > 0;
    }));
    // Time never passes what was handed out: renders × 512 frames at 44100 Hz.
    EXPECT_LE(player->currentTime(), renders * 512 * frameTime + 1e-9);
}

TEST_F(FilePlayerTest, PlayersAttachedToAnotherRateDecodeToIt)
{
    // A mixer built for 48 kHz; the player decodes to it and its time counts 48 kHz frames.
    Mixer other(48000);
    auto player = std::make_shared<FilePlayer>();
    other.addInput(player);
    ASSERT_TRUE(player->load(PlaybackFile::open(fixture("sine-440.flac"))));
    player->play();
    const auto out = render(other, 1.0);
    EXPECT_NEAR(player->currentTime(), 1.0, 1.0 / 48000);
    EXPECT_NEAR(AudioSignals::frequency(out, 48000), 440, 1);
}
