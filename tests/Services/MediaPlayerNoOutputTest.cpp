#include "Services/MediaPlayer.h"

#include "Platform/Mixer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// With no usable audio output the engine cannot start: a play changes nothing, like a file that
// does not open. Runs in its own process so that the audio subsystem sees the bad driver first.
TEST(MediaPlayerNoOutputTest, PlayWithoutAnOutputChangesNothing)
{
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    TestSupport::ScopedUserDirs dirs;
    MediaPlayer player;
    const Track track(PersistentId(PersistentId::Entity::Track, 1), QUuid::createUuid(),
                      TestSupport::fixture(QStringLiteral("sine-440.flac")));

    player.play(track);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.currentTrack());
    EXPECT_FALSE(player.currentAudioPlayer());
    EXPECT_FALSE(player.isTicking());
    EXPECT_EQ(player.attachedPlayerCount(), 0);
    EXPECT_EQ(player.mixer()->inputCount(), 0);
    EXPECT_EQ(player.currentSongDuration(), 0);
}

} // namespace
