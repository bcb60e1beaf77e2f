/*
 * Tests the settings window: its two tabs, where it opens relative to its main window and the
 * screen, the audio tab's device picker and crossfade slider, and the library tab's folder choice.
 * A DevicePlayer with two fixed devices is handed to a Discjockey, and the fixture keeps a raw
 * pointer to it to read the device calls it records. Preferences are written and read through
 * Preferences::settings() to set up and check what the tabs load and store.
 */
#include "Views/Settings/SettingsView.h"

#include "Lib/Preferences.h"
#include "Models/AppState.h"
#include "Models/RecordStore.h"
#include "Services/Discjockey.h"
#include "Services/Librarian.h"
#include "Services/Library.h"
#include "Services/MediaPlayer.h"
#include "Views/Settings/AudioSettingsView.h"
#include "Views/Settings/LibrarySettingsView.h"
#include "support/ShellSupport.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// A player with a fixed device list that records the device calls.
class DevicePlayer : public MediaPlayer
{
public:
    QList<OutputDevice> devices;
    QStringList calls;

    // Always offers the same list, so the picker's options stay fixed for every test.
    QList<OutputDevice> outputDevices() const override { return devices; }
    void setDevice(const OutputDevice& device) override { calls << "set " + device.name; }
    void unsetDevice() override { calls << "unset"; }
};

// A saved device id is matched against the last value: a saved 22 selects the headphones, and 11
// would select the speakers.
const OutputDevice speakers{"Speakers", std::nullopt, 2, 11};
const OutputDevice headphones{"Headphones — USB", std::nullopt, 2, 22};

class SettingsViewTest : public ::testing::Test
{
protected:
    ScopedUserDirs dirs;
    QTemporaryDir storeDir;
    LogCapture log;
    std::shared_ptr<RecordStore> store = RecordStore::open(storeDir.filePath("library.sqlite3"));
    AppState appState;
    Library library{store};
    Librarian librarian{store, &library, &appState};
    // Not owning: the player belongs to dj after SetUp and stays valid while dj lives.
    DevicePlayer* player = nullptr;
    std::unique_ptr<Discjockey> dj;
    std::shared_ptr<FakeFolderPicker> picker = std::make_shared<FakeFolderPicker>();

    void SetUp() override
    {
        auto owned = std::make_unique<DevicePlayer>();
        player = owned.get();
        player->devices = {speakers, headphones};
        // The unique_ptr gives ownership to the Discjockey; the raw pointer was taken before the
        // move.
        dj = std::make_unique<Discjockey>(&librarian, std::move(owned));
    }

    static void setPreference(const QString& key, const QVariant& value) { Preferences::settings()->setValue(key, value); }
    static QVariant preference(const QString& key) { return Preferences::settings()->value(key); }

    std::unique_ptr<AudioSettingsView> audioTab()
    {
        auto tab = std::make_unique<AudioSettingsView>(dj.get());
        tab->show();
        return tab;
    }

    static QStringList options(QComboBox* picker)
    {
        QStringList texts;
        for (int i = 0; i < picker->count(); ++i)
            texts << picker->itemText(i);
        return texts;
    }
};

TEST_F(SettingsViewTest, TwoTabsLibraryThenAudio)
{
    SettingsView view(&library, &librarian, dj.get(), picker);
    ASSERT_EQ(view.tabs()->count(), 2);
    EXPECT_EQ(view.tabs()->tabText(0), "Library");
    EXPECT_EQ(view.tabs()->tabText(1), "Audio");
}

TEST_F(SettingsViewTest, OpensCentredOverTheMainWindowAndWhollyOnTheScreen)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget mainWindow;
    mainWindow.resize(500, 300);
    struct Case
    {
        const char* name;
        QPoint at; // the main window's frame position
        Qt::Edges edges; // where the settings window meets the screen's edge; none: centred over it
    };
    const QList<Case> cases = {
        {"in the middle", available.center() - QPoint(250, 150), {}},
        {"at the bottom", QPoint(available.center().x() - 250, available.bottom() - 120), Qt::BottomEdge},
        {"off the bottom right corner", available.bottomRight() - QPoint(150, 100), Qt::BottomEdge | Qt::RightEdge},
        {"off the top left corner", available.topLeft() - QPoint(300, 200), Qt::TopEdge | Qt::LeftEdge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainWindow.move(c.at);
        mainWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
        // A new view each time, made after the main window has moved, so each case sees only its
        // own position.
        SettingsView view(&library, &librarian, dj.get(), picker, &mainWindow);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        const QRect frame = view.frameGeometry(), over = mainWindow.frameGeometry();
        EXPECT_TRUE(available.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                               << frame.height();
        // Where the settings window is pushed against an edge, that edge must meet the screen's;
        // otherwise the window must stay centred on that axis to within one pixel.
        if (c.edges & Qt::LeftEdge)
            EXPECT_EQ(frame.left(), available.left());
        else if (c.edges & Qt::RightEdge)
            EXPECT_EQ(frame.right(), available.right());
        else
            EXPECT_NEAR(frame.center().x(), over.center().x(), 1);
        if (c.edges & Qt::TopEdge)
            EXPECT_EQ(frame.top(), available.top());
        else if (c.edges & Qt::BottomEdge)
            EXPECT_EQ(frame.bottom(), available.bottom());
        else
            EXPECT_NEAR(frame.center().y(), over.center().y(), 1);
    }
}

TEST_F(SettingsViewTest, InitialDeviceSelectionFromTheSavedId)
{
    struct Case
    {
        const char* name;
        QVariant saved;
        QString shown;
    };
    const QList<Case> cases = {
        {"nothing saved", {}, "Use system default"},
        {"a present output device", QVariant(22u), "Headphones — USB"},
        {"an id no device has", QVariant(99u), "Use system default"},
        {"not a number", QVariant("speakers"), "Use system default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An invalid saved value stands for nothing saved, so the key is removed.
        if (c.saved.isValid())
            setPreference(MediaPlayer::SavedDeviceKey, c.saved);
        else
            Preferences::settings()->remove(MediaPlayer::SavedDeviceKey);
        auto tab = audioTab();
        // "Use system default" always comes first, then the player's devices in their own order.
        EXPECT_EQ(options(tab->devicePicker()), QStringList({"Use system default", "Speakers", "Headphones — USB"}));
        EXPECT_EQ(tab->devicePicker()->currentText(), c.shown);
        // Loading the saved choice must not call the player.
        EXPECT_TRUE(player->calls.isEmpty());
    }
}

TEST_F(SettingsViewTest, PickingADeviceCallsThePlayerOnlyOnAChange)
{
    auto tab = audioTab();
    QComboBox* devices = tab->devicePicker();
    auto pick = [&](int index) {
        // Setting the index and emitting activated together stand in for a user's choice.
        devices->setCurrentIndex(index);
        emit devices->activated(index);
    };
    pick(2);
    pick(2); // already selected
    pick(1);
    pick(0);
    // The repeated pick of index 2 makes no call, and index 0 unsets the device.
    EXPECT_EQ(player->calls, QStringList({"set Headphones — USB", "set Speakers", "unset"}));
    EXPECT_EQ(tab->selectedDevice(), std::nullopt);
}

TEST_F(SettingsViewTest, CrossfadeSliderStartsAtTheStoredDurationAndWritesEveryStep)
{
    {
        // This tab is destroyed at the end of the block, before the next tab reads the stored
        // value.
        auto tab = audioTab();
        EXPECT_EQ(tab->crossfadeSlider()->value(), 0);
        EXPECT_EQ(tab->crossfadeLabel()->text(), "Crossfading duration: 0s");
        // Showing the default must not write it.
        EXPECT_FALSE(preference(MediaPlayer::CrossfadeDurationKey).isValid()); // nothing written
    }
    setPreference(MediaPlayer::CrossfadeDurationKey, 3.0);
    auto tab = audioTab();
    QSlider* slider = tab->crossfadeSlider();
    EXPECT_EQ(slider->value(), 3);
    EXPECT_EQ(tab->crossfadeLabel()->text(), "Crossfading duration: 3s");
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 10);
    QList<double> written;
    QObject::connect(player, &MediaPlayer::crossfadeDurationChanged, [&] { written << player->crossfadeDuration(); });
    // Seven single steps take the slider from 3 to 10, writing each value.
    for (int step = 4; step <= 10; ++step)
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // The slider is already at its maximum of 10, so no change and no write follow.
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd); // past the end: no change
    EXPECT_EQ(written, QList<double>({4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(tab->crossfadeLabel()->text(), "Crossfading duration: 10s");
    EXPECT_EQ(preference(MediaPlayer::CrossfadeDurationKey).toDouble(), 10.0);
}

TEST_F(SettingsViewTest, ChoosingALibraryFolderStoresItWithoutAReload)
{
    QTemporaryDir parent;
    const QString folder = parent.filePath("Café – ñ music");
    QDir().mkpath(folder);
    await(library.setFolder("/old/music"));
    LibrarySettingsView tab(&library, &librarian, picker);
    // The tab reads the stored folder asynchronously, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return tab.libraryFolder() == "/old/music"; }));
    EXPECT_TRUE(tab.folderField()->isReadOnly());

    picker->answers.append({folder, std::nullopt});
    tab.folderButton()->click();
    // The tab shows the new folder right after the click, while the store catches up
    // asynchronously.
    EXPECT_EQ(tab.libraryFolder(), folder);
    ASSERT_TRUE(waitUntil([&] { return library.folder() == folder; }));

    picker->answers.append({std::nullopt, QString("Permission denied")});
    // A picker error is printed once to standard output and changes neither the tab nor the store.
    EXPECT_EQ(stdoutLines([&] { tab.folderButton()->click(); }), QStringList({"Permission denied"}));
    EXPECT_EQ(tab.libraryFolder(), folder);
    EXPECT_EQ(await(library.getFolder()), folder);
    // Changing the folder here must store it without loading or scanning the library.
    EXPECT_FALSE(log.messages().contains("Loading Library"));
    EXPECT_FALSE(log.messages().join('\n').contains("Scanning library"));
}

} // namespace
