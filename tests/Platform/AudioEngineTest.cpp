#include "Platform/AudioEngine.h"

#include "Platform/FilePlayer.h"
#include "Platform/Mixer.h"
#include "Platform/PlaybackFile.h"

#include "support/TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

// Runs under SDL's dummy driver (SDL_AUDIODRIVER=dummy): a device that plays in real time
// into nothing.

TEST(OutputDeviceTest, IdsAreStableHashesOfDirectionAndName)
{
    // FNV-1a (32 bit) of "out:" or "in:" followed by the UTF-8 name.
    struct Case
    {
        bool capture;
        QString name;
        quint32 id;
    };
    const Case cases[] = {
        {false, QString(), 0xbf43a0ffu},
        {false, QStringLiteral("System audio output device"), 0x55559f49u},
        {true, QStringLiteral("System audio output device"), 0x9f05aef2u},
        {false, QStringLiteral("Built-in Audio Analog Stereo"), 0xe2afdb11u},
        {false, QStringLiteral("Écouteurs – USB"), 0x7f6fc6a4u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(OutputDevice::idFor(c.capture, c.name), c.id);
        EXPECT_EQ(OutputDevice::idFor(c.capture, c.name), OutputDevice::idFor(c.capture, QString(c.name)));
    }
}

TEST(OutputDeviceTest, EqualOnlyWhenAllFieldsAre)
{
    const OutputDevice a{QStringLiteral("A"), 0, 2, 7};
    EXPECT_EQ(a, (OutputDevice{QStringLiteral("A"), 0, 2, 7}));
    EXPECT_NE(a, (OutputDevice{QStringLiteral("A"), std::nullopt, 2, 7}));
    EXPECT_NE(a, (OutputDevice{QStringLiteral("A"), 0, 6, 7}));
    EXPECT_NE(a, (OutputDevice{QStringLiteral("A"), 0, 2, 8}));
    EXPECT_NE(a, (OutputDevice{QStringLiteral("B"), 0, 2, 7}));
}

TEST(AudioEngineTest, ListsDevicesWithTheirIds)
{
    const QList<OutputDevice> all = AudioEngine::allDevices();
    const QList<OutputDevice> outputs = AudioEngine::outputDevices();
    ASSERT_FALSE(outputs.isEmpty());   // the dummy driver has its default output
    for (const OutputDevice& device : all) {
        const bool capture = device.outputChannels == 0;
        EXPECT_EQ(device.id, OutputDevice::idFor(capture, device.name));
    }
    for (const OutputDevice& device : outputs) {
        EXPECT_TRUE(all.contains(device));
        EXPECT_GT(device.outputChannels.value_or(1), 0);
    }
    EXPECT_EQ(AudioEngine::outputDevices(), outputs);   // the same in every call
}

TEST(AudioEngineTest, StartNeedsAnOutput)
{
    AudioEngine engine;
    QString error;
    EXPECT_FALSE(engine.start(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(engine.isRunning());
}

TEST(AudioEngineTest, StartsStopsAndPlaysInRealTime)
{
    auto mixer = std::make_shared<Mixer>();
    auto player = std::make_shared<FilePlayer>();
    mixer->addInput(player);
    ASSERT_TRUE(player->load(PlaybackFile::open(TestSupport::fixture("sine-440.flac"))));

    AudioEngine engine;
    engine.setOutput(mixer);
    QString error;
    ASSERT_TRUE(engine.start(&error)) << error.toStdString();
    EXPECT_TRUE(engine.isRunning());
    EXPECT_TRUE(engine.start());   // running already
    ASSERT_TRUE(engine.currentOutputDevice().has_value());

    player->play();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return player->currentTime() > 0.2; }));
    engine.stop();
    EXPECT_FALSE(engine.isRunning());
    const double stoppedAt = player->currentTime();
    QThread::msleep(100);
    EXPECT_EQ(player->currentTime(), stoppedAt);   // no rendering while stopped

    ASSERT_TRUE(engine.start());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return player->currentTime() > stoppedAt + 0.1; }));
}

TEST(AudioEngineTest, SwitchesOutputDevicesAndFallsBackToTheDefault)
{
    auto mixer = std::make_shared<Mixer>();
    AudioEngine engine;
    engine.setOutput(mixer);
    const QList<OutputDevice> outputs = AudioEngine::outputDevices();
    ASSERT_FALSE(outputs.isEmpty());

    // Chosen while stopped: used at the next start.
    engine.setOutputDevice(outputs.first());
    EXPECT_EQ(engine.currentOutputDevice(), outputs.first());
    ASSERT_TRUE(engine.start());
    EXPECT_EQ(engine.currentOutputDevice(), outputs.first());

    // Chosen while running: reopens; a device that is gone gives the default output.
    const OutputDevice gone{QStringLiteral("Unplugged headphones"), 0, 2,
                            OutputDevice::idFor(false, QStringLiteral("Unplugged headphones"))};
    engine.setOutputDevice(gone);
    EXPECT_TRUE(engine.isRunning());
    ASSERT_TRUE(engine.currentOutputDevice().has_value());
    EXPECT_NE(engine.currentOutputDevice()->name, gone.name);

    engine.setOutputDevice(outputs.first());
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(engine.currentOutputDevice(), outputs.first());
}

TEST(AudioEngineTest, ShutsDownWhilePlaying)
{
    // Engine first, then the mixer and its players: the order at exit.
    auto engine = std::make_unique<AudioEngine>();
    auto mixer = std::make_shared<Mixer>();
    std::weak_ptr<FilePlayer> first;
    for (int i = 0; i < 3; ++i) {
        auto player = std::make_shared<FilePlayer>();
        mixer->addInput(player);
        ASSERT_TRUE(player->load(PlaybackFile::open(TestSupport::fixture("sine-880.flac"))));
        player->play();
        if (i == 0)
            first = player;
    }
    engine->setOutput(mixer);
    ASSERT_TRUE(engine->start());
    // The audio thread is rendering.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return first.lock()->currentTime() > 0; }));
    engine.reset();
    mixer.reset();
    SUCCEED();
}
