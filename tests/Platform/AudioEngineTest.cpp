#include "Platform/AudioEngine.h"

#include "Platform/FilePlayer.h"
#include "Platform/Mixer.h"
#include "Platform/PlaybackFile.h"

#include "support/TestChild.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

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

namespace {

std::atomic<int> forks{0};

void countFork()
{
    ++forks;
}

} // namespace

// The program starts the audio on its first play, with other threads running: forking then can
// hang the copy on a lock that another thread held. libdbus forks to launch a session bus where
// none runs and a display is set (under Xvfb, in CI), when SDL's audio start connects to one.
TEST(AudioEngineTest, StartingForksNothingAndKeepsAnExistingBus)
{
    QTemporaryDir runtime; // the user's runtime folder
    const QString socketPath = runtime.filePath(QStringLiteral("bus"));
    const QString otherBus = QStringLiteral("unix:path=") + runtime.filePath(QStringLiteral("other"));
    const struct
    {
        const char* name;
        QString address;   // DBUS_SESSION_BUS_ADDRESS; empty: unset
        bool socket;       // a session bus's socket in the runtime folder
        QString reported;  // the address the child sees once the engine runs; empty: any
    } cases[] = {
        {"no session bus", QString(), false, QString()},
        {"a bus address", otherBus, false, otherBus},
        {"a bus socket in the runtime folder", QString(), true, QStringLiteral("none")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(socketPath);
        int socket = -1;
        if (c.socket) {
            // Bound, not listening: a connection is refused at once.
            socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_GE(socket, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path = QFile::encodeName(socketPath);
            ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (!c.address.isEmpty())
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), c.address);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
        environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        auto child = TestSupport::startChildTest(QStringLiteral("AudioEngineChild.StartsAndReportsItsForks"),
                                                 QStringLiteral("start"), {}, environment);
        ASSERT_TRUE(child->waitForFinished(120000));
        if (socket >= 0)
            ::close(socket);
        const std::optional<QString> reported = TestSupport::childReport(*child);
        ASSERT_TRUE(reported) << child->readAllStandardError().toStdString();
        EXPECT_TRUE(reported->startsWith(QStringLiteral("forks 0, address ") + c.reported)) << reported->toStdString();
        if (!c.reported.isEmpty()) {
            EXPECT_EQ(*reported, QStringLiteral("forks 0, address ") + c.reported);
        }
    }
}

// Runs in a child process of the test above, in the environment that it is given.
TEST(AudioEngineChild, StartsAndReportsItsForks)
{
    if (!TestSupport::childArgument())
        GTEST_SKIP() << "runs only as a child of another test";
    ASSERT_EQ(::pthread_atfork(&countFork, nullptr, nullptr), 0);
    auto mixer = std::make_shared<Mixer>();
    AudioEngine engine;
    engine.setOutput(mixer);
    QString error;
    ASSERT_TRUE(engine.start(&error)) << error.toStdString();
    engine.stop();
    const char* address = ::getenv("DBUS_SESSION_BUS_ADDRESS");
    TestSupport::report(QStringLiteral("forks %1, address %2").arg(forks.load()).arg(address ? address : "none"));
}
