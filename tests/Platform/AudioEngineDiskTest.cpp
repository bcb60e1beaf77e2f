#include "Platform/AudioEngine.h"

#include "Platform/FilePlayer.h"
#include "Platform/Mixer.h"
#include "Platform/PlaybackFile.h"

#include "support/AudioSignals.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>


// SDL's disk driver writes what would be heard to a file (float stereo, as the mixer renders).
// The driver is chosen when SDL's audio starts, so this executable uses nothing else.
TEST(AudioEngineDiskTest, WhatIsHeardIsTheMixedFileAtTheMasterVolume)
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("heard.raw"));
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output));

    auto mixer = std::make_shared<Mixer>();
    mixer->setVolume(0.5f);
    auto player = std::make_shared<FilePlayer>();
    mixer->addInput(player);
    ASSERT_TRUE(player->load(PlaybackFile::open(TestSupport::fixture("sine-440.flac"))));
    AudioEngine engine;
    engine.setOutput(mixer);
    // Playing before the engine starts, as the first play of a run does: the device's first
    // buffer holds sound.
    player->play();
    QString error;
    ASSERT_TRUE(engine.start(&error)) << error.toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return player->currentTime() > 0.6; }));
    engine.stop();

    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<float> samples(static_cast<size_t>(file.size()) / sizeof(float));
    const qint64 size = qint64(samples.size() * sizeof(float));
    ASSERT_EQ(file.read(reinterpret_cast<char*>(samples.data()), size), size);
    // Never above the master volume, from the first sample on.
    EXPECT_LE(AudioSignals::peak(samples), 0.5 * 0.5 + 1e-4);
    // Skip any silence before the sound and its first 50 ms; look at 0.2 s of sound.
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0)
        ++first;
    first += 2 * 2205;
    first -= first % 2;
    ASSERT_GT(samples.size(), first + 2 * 8820);
    const std::vector<float> heard(samples.begin() + long(first), samples.begin() + long(first) + 2 * 8820);
    EXPECT_NEAR(AudioSignals::rms(heard), 0.5 * 0.5 / std::sqrt(2.0), 0.005);
    EXPECT_NEAR(AudioSignals::frequency(heard, 44100), 440, 1);
}
