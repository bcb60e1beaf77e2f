/*
 * Tests the whole program object through its start-up, first-run sheet, library reloads, imports
 * and quitting. A fixture gives each test its own user directories and store folder, captures the
 * log, and answers folder prompts from a scripted picker; start builds the program over a given
 * store and shows it. Several tests run a start in a child process, so that a kill or a change of
 * user does not touch the test runner, and read back only the child's exit or its reported
 * outcome.
 */
#include "Bramlow.h"

#include "Components/PlainButton.h"
#include "Lib/Preferences.h"
#include "Models/AppState.h"
#include "Models/RecordStore.h"
#include "Models/StoreContext.h"
#include "Models/StoreError.h"
#include "Models/StoreLocation.h"
#include "Platform/ShutdownSignals.h"
#include "Services/Importer.h"
#include "Services/Librarian.h"
#include "Services/Library.h"
#include "Views/ContentView.h"
#include "Views/MainView.h"
#include "Views/Onboarding/OnboardingFormView.h"
#include "Views/Onboarding/OnboardingView.h"
#include "Views/Settings/SettingsView.h"
#include "Views/Sidebar/Player/VolumeView.h"
#include "support/LibraryStoreFixture.h"
#include "support/ShellSupport.h"
#include "support/StoreFaults.h"
#include "support/TestChild.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <sqlite3.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace TestSupport;

namespace {

class BramlowTest : public ::testing::Test
{
protected:
    ScopedUserDirs dirs;
    QTemporaryDir storeDir;
    LogCapture log;
    // Tests queue folder answers here before they click the sheet's folder button.
    std::shared_ptr<FakeFolderPicker> picker = std::make_shared<FakeFolderPicker>();
    std::unique_ptr<Bramlow> app;
    // How many reloads() calls have run. Each call adds one reload of its own to the log, and the
    // count takes those back out: after start-up's one reload, the first call sees two messages
    // and returns 2 − 1 = 1.
    int markers = 0;

    void start(std::shared_ptr<RecordStore> store)
    {
        app = std::make_unique<Bramlow>(std::move(store), picker);
        app->show();
    }

    void startEmpty() { start(RecordStore::open(storeDir.filePath("library.sqlite3"))); }

    static void storeFolder(const QString& folder, bool importDone)
    {
        // Leaves the preferences as an earlier run would: the library folder and, when asked, the
        // marker that the first import finished.
        auto settings = Preferences::settings();
        settings->setValue("folder", folder);
        if (importDone)
            settings->setValue(OnboardingView::FirstImportDoneKey, true);
    }

    // Reloads started so far. Every reload logs "Loading Library" first, through one ordered
    // log; a reload of our own, not counted, makes sure every earlier entry is in.
    int reloads()
    {
        await(app->librarian()->loadLibrary());
        ++markers;
        return int(log.messages().count("Loading Library")) - markers;
    }

    // The program's Quit action of the given window (not of a window over it).
    static QAction* quitAction(QWidget* window)
    {
        // A sheet over the window is among its children; the sheet's Quit action, parented to the
        // sheet, is skipped unless the sheet is the window asked for.
        for (QAction* action : window->findChildren<QAction*>())
            if (action->text() == "Quit"
                && (action->parent() == window || !qobject_cast<OnboardingView*>(action->parent())))
                return action;
        return nullptr;
    }

    // Lets the start-up's folder test finish.
    void settle()
    {
        await(app->library()->getFolder());
        // Two passes, so that events posted while the first pass is handled are handled too.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

TEST_F(BramlowTest, FirstStartPresentsOnboardingAndReloadsOnce)
{
    startEmpty();
    ASSERT_TRUE(waitUntil([&] { return app->onboardingView() != nullptr; }));
    EXPECT_TRUE(app->onboardingView()->isVisible());
    // Window-modal: the sheet blocks its main window but not the other windows.
    EXPECT_EQ(app->onboardingView()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(reloads(), 1);
    EXPECT_EQ(app->librarian()->totalTracks(), 0);
    EXPECT_EQ(app->mainView()->subtitleText(), "0");
    // An empty library shows a count of 0 and the plain Tracks title.
    EXPECT_EQ(app->mainView()->windowTitle(), "Tracks");
}

TEST_F(BramlowTest, StartWithAStoredLibraryShowsItWithoutOnboarding)
{
    QTemporaryDir fixtureDir;
    LibraryStoreFixture fixture(fixtureDir.path());
    storeFolder("/no/longer/there", true); // a stored path that is gone is still a stored folder
    start(fixture.store());
    settle();
    EXPECT_EQ(app->onboardingView(), nullptr);
    EXPECT_EQ(reloads(), 1);
    // The fixture's store holds seven tracks, and with no search or selection all of them show.
    EXPECT_EQ(app->librarian()->totalTracks(), 7);
    EXPECT_EQ(app->mainView()->subtitleText(), "7");
}

TEST_F(BramlowTest, AnInterruptedFirstImportIsOfferedAgain)
{
    // A folder is stored, but the first import was never marked done.
    storeFolder(QDir::tempPath(), false);
    startEmpty();
    EXPECT_TRUE(waitUntil([&] { return app->onboardingView() != nullptr; }));
}

TEST_F(BramlowTest, ANewStoreOffersTheSheetAgain)
{
    // The folder and the marker of an earlier run, whose store file has gone since.
    storeFolder(QDir::tempPath(), true);
    app = std::make_unique<Bramlow>(); // the store at its place, made afresh
    app->show();
    ASSERT_TRUE(waitUntil([&] { return app->onboardingView() != nullptr; }));
    // Until an import from the sheet is done, later starts offer it too.
    app.reset();
    app = std::make_unique<Bramlow>();
    app->show();
    EXPECT_TRUE(waitUntil([&] { return app->onboardingView() != nullptr; }));
}

TEST_F(BramlowTest, AStartStoppedAfterItMadeTheStoreFileOffersTheSheetNextTime)
{
    // Each case stops a start at a different point; the store file must exist afterwards, yet the
    // next start must still offer the sheet.
    const struct {
        const char* name;
        const char* kill; // the child's argument; none: in this process, with a disk that fills up
    } cases[] = {
        {"killed while the schema is written", "log"},
        {"killed once the store is made, while the services are built", "reopen"},
        {"stopped by a full disk", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedUserDirs startDirs; // no store file yet
        // The folder and the marker of an earlier run, whose store file has gone since.
        storeFolder(QDir::tempPath(), true);
        const QString storePath = StoreLocation::storeFilePath();
        if (c.kill) {
            // The kill runs in a child process, so the SIGKILL ends the child and not the test
            // runner.
            auto child = startChildTest("BramlowChild.StartsUntilItIsKilled", c.kill);
            ASSERT_TRUE(child->waitForFinished(120000));
            EXPECT_EQ(child->exitStatus(), QProcess::CrashExit)
                << child->readAllStandardOutput().toStdString() << child->readAllStandardError().toStdString();
            EXPECT_EQ(child->exitCode(), SIGKILL);
        } else {
            StoreFaults faults;
            // Every write to the store's log fails as on a full disk, so the constructor throws
            // while it makes the store.
            faults.failLogWritesWith(SQLITE_FULL);
            EXPECT_THROW(Bramlow(), StoreError);
        }
        ASSERT_GT(QFileInfo(storePath).size(), 0); // the store file is there, and not empty

        // A fresh start over the partly made store must still offer the first-run sheet.
        app = std::make_unique<Bramlow>();
        app->show();
        EXPECT_TRUE(waitUntil([&] { return app->onboardingView() != nullptr; }));
        app.reset();
    }
}

// Runs in a child process of the test above: starts as the program does, at the store's place,
// until the store faults kill it.
TEST(BramlowChild, StartsUntilItIsKilled)
{
    const std::optional<QString> argument = childArgument();
    if (!argument)
        GTEST_SKIP() << "runs only as a child of another test";
    StoreFaults faults;
    // Any argument other than log kills the start at the store's second open.
    faults.killAt(*argument == "log" ? StoreFaults::Kill::AtFirstLogWrite : StoreFaults::Kill::AtSecondOpen);
    Bramlow app;
    // Reached only if constructing the program returned without the process being killed.
    ADD_FAILURE() << "the start was not killed";
}

// "started", or "refused: " and the error's text.
QString startOutcome()
{
    try {
        Bramlow app;
        return "started";
    } catch (const StoreError& error) {
        // Only StoreError is caught; any other exception still fails the calling test.
        return "refused: " + error.message;
    }
}

TEST_F(BramlowTest, AStartThatCannotDropTheMarkerMakesNoStore)
{
    storeFolder(QDir::tempPath(), true);
    const QString preferences = Preferences::filePath();
    const QByteArray preferencesFolder = QFile::encodeName(QFileInfo(preferences).path());
    // A read-only preferences file in a read-only folder, so the start can neither write nor
    // replace the preferences.
    ASSERT_EQ(::chmod(QFile::encodeName(preferences).constData(), 0444), 0);
    ASSERT_EQ(::chmod(preferencesFolder.constData(), 0555), 0);
    const QString storePath = QDir(StoreLocation::storeFolderPath()).filePath("library.sqlite3");

    QString outcome;
    if (::geteuid() != 0) {
        outcome = startOutcome();
    } else {
        // Root may write any file: the start runs as an ordinary user, who may read the
        // preferences and make the store.
        const passwd* user = ordinaryUser();
        ASSERT_TRUE(user);
        // The ordinary user must be able to pass through the test's root folder and must own the
        // data home to make the store there.
        ASSERT_EQ(::chmod(QFile::encodeName(dirs.root()).constData(), 0755), 0);
        ASSERT_EQ(::chown(QFile::encodeName(dirs.dataHome()).constData(), user->pw_uid, user->pw_gid), 0);
        auto child = startChildTest("BramlowChild.ReportsHowItStarts", "nobody");
        ASSERT_TRUE(child->waitForFinished(120000));
        const std::optional<QString> reported = childReport(*child);
        ASSERT_TRUE(reported) << child->readAllStandardError().toStdString();
        outcome = *reported;
    }
    // The refusal must name the preferences file, and no store file may be left behind.
    EXPECT_TRUE(outcome.startsWith("refused: ") && outcome.contains(preferences)) << outcome.toStdString();
    EXPECT_FALSE(QFile::exists(storePath));
    ::chmod(preferencesFolder.constData(), 0755);
    // With the folder writable again, the marker written before the start is still set: the
    // refused start left it as it was.
    EXPECT_TRUE(OnboardingView::firstImportDone());
}

// Runs in a child process of the test above, as an ordinary user when started by root.
TEST(BramlowChild, ReportsHowItStarts)
{
    if (!childArgument())
        GTEST_SKIP() << "runs only as a child of another test";
    // A fatal failure while changing user stops the test before the start is tried.
    ASSERT_NO_FATAL_FAILURE(becomeOrdinaryUser());
    // The outcome goes back to the parent, which reads it with childReport.
    report(startOutcome());
}

TEST_F(BramlowTest, EachRealChangeOfTheBrowserStateReloadsOnce)
{
    const PersistentId album(PersistentId::Entity::Album, 1);
    const PersistentId artist(PersistentId::Entity::Artist, 1);
    const PersistentId genre(PersistentId::Entity::Genre, 1);
    const PersistentId track(PersistentId::Entity::Track, 1);
    const TrackSortKey byArtist{TrackSortKey::Field::Artist, TrackSortKey::Order::Ascending};
    const TrackSortKey byArtistDown{TrackSortKey::Field::Artist, TrackSortKey::Order::Descending};
    // Each case gives the number of reloads its change must start: a change that leaves the state
    // as it was, and a track selection, start none.
    struct Case
    {
        const char* name;
        std::function<void(AppState&)> change;
        int reloads;
    };
    const QList<Case> cases = {
        {"search text", [](AppState& s) { s.setSearchText("a"); }, 1},
        {"search text typed and cleared", [](AppState& s) { s.setSearchText("a"); s.setSearchText(""); }, 2},
        {"same search text", [](AppState& s) { s.setSearchText(""); }, 0},
        {"sort order", [&](AppState& s) { s.setSortOrder({byArtist}); }, 1},
        {"two sort changes in a row", [&](AppState& s) { s.setSortOrder({byArtist}); s.setSortOrder({byArtistDown}); }, 2},
        {"album selection", [&](AppState& s) { s.setSelectedAlbums({album}); }, 1},
        {"artist selection", [&](AppState& s) { s.setSelectedArtists({artist}); }, 1},
        {"genre selection", [&](AppState& s) { s.setSelectedGenres({genre}); }, 1},
        {"genre selection cleared", [&](AppState& s) { s.setSelectedGenres({genre}); s.setSelectedGenres({}); }, 2},
        {"track selection", [&](AppState& s) { s.setSelectedTracks({track}); }, 0},
    };
    startEmpty();
    settle();
    ASSERT_EQ(reloads(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the default state; the reloads() call that follows waits for any
        // reload this reset started, so before already counts it.
        app->appState()->setSearchText("");
        app->appState()->setSortOrder({});
        app->appState()->setSelectedAlbums({});
        app->appState()->setSelectedArtists({});
        app->appState()->setSelectedGenres({});
        app->appState()->setSelectedTracks({});
        const int before = reloads();
        c.change(*app->appState());
        // Counted only after the change's reloads have finished, since reloads() waits for its own
        // load.
        EXPECT_EQ(reloads() - before, c.reloads);
    }
}

TEST_F(BramlowTest, TheReloadReadsTheStateTheWindowWrites)
{
    QTemporaryDir fixtureDir;
    LibraryStoreFixture fixture(fixtureDir.path());
    storeFolder("/music", true);
    start(fixture.store());
    settle();
    // Typing in the window's search field must reach the state that the reload reads: two of the
    // seven tracks match alpha.
    app->mainView()->searchField()->setText("alpha");
    ASSERT_TRUE(waitUntil([&] { return app->librarian()->tracks().size() == 2; }));
    EXPECT_EQ(app->mainView()->subtitleText(), "2 of 7");
    // A genre selected on the state narrows the searched tracks further, to t1 alone.
    app->appState()->setSelectedGenres({fixture.id("Rock")});
    ASSERT_TRUE(waitUntil([&] { return app->librarian()->tracks().size() == 1; }));
    EXPECT_EQ(app->librarian()->tracks().first().id(), fixture.id("t1"));
}

TEST_F(BramlowTest, OnboardingImportsTheChosenFolderAndShowsTheLibrary)
{
    QTemporaryDir music;
    // Four files are copied and three tracks are expected, so one of the four must not become a
    // track.
    ASSERT_TRUE(copyFixtures({"tagged.mp3", "tagged.flac", "Café del Mar – ñ.mp3", "zero-byte.mp3"}, music.path()));
    picker->answers.append({music.path(), std::nullopt});
    startEmpty();
    ASSERT_TRUE(waitUntil([&] { return app->onboardingView() != nullptr; }));
    OnboardingView* sheet = app->onboardingView();
    // The click takes the queued folder answer; the test waits for the library to hold that folder
    // before it starts the import.
    sheet->form()->folderButton()->click();
    ASSERT_TRUE(waitUntil([&] { return app->library()->folder() == music.path(); }));
    sheet->startImport();
    ASSERT_TRUE(waitUntil([&] { return app->onboardingView() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return app->librarian()->totalTracks() == 3; }));
    EXPECT_EQ(app->mainView()->subtitleText(), "3");
    // The finished import sets the marker that keeps later starts from offering the sheet.
    EXPECT_TRUE(OnboardingView::firstImportDone());
}

TEST_F(BramlowTest, QuittingDuringAnImportDropsTheQueuedFiles)
{
    QTemporaryDir music;
    constexpr int files = 200;
    for (int i = 0; i < files; ++i)
        ASSERT_TRUE(QFile::copy(fixture("tagged.wav"), music.filePath(QString("track %1.wav").arg(i))));
    const QString storePath = storeDir.filePath("library.sqlite3");
    start(RecordStore::open(storePath));
    // Queues the whole folder, then destroys the program at once.
    app->importer()->importFiles(music.path());
    app.reset(); // must return without importing every file

    StoreContext context(RecordStore::open(storePath));
    StoreStatement count = context.prepare("SELECT count(*) FROM TrackData");
    ASSERT_TRUE(count.step());
    // Fewer rows than files shows that the queue was dropped instead of worked through.
    EXPECT_LT(count.int64(0), files);
}

TEST_F(BramlowTest, QuitEndsTheRunWhileTheSheetIsShown)
{
    // Hard links: many files at little cost, so that the run is still going when the quit comes.
    QTemporaryDir music;
    constexpr int files = 5000;
    const QByteArray source = QFile::encodeName(fixture("tagged.wav"));
    for (int i = 0; i < files; ++i)
        ASSERT_EQ(::link(source.constData(), QFile::encodeName(music.filePath(QString("t%1.wav").arg(i))).constData()), 0);

    // Makes a quit case from a way of finding a Quit action, and fails the case if none is found.
    const auto trigger = [](QAction* (*find)(Bramlow&)) {
        return [find](Bramlow& b) {
            QAction* quit = find(b);
            ASSERT_NE(quit, nullptr);
            quit->trigger();
        };
    };
    const auto sheetQuit = trigger([](Bramlow& b) { return quitAction(b.onboardingView()); });
    const auto menuQuit = trigger([](Bramlow& b) { return quitAction(b.mainView()); });
    // Sends SIGTERM to this very process; the case's ShutdownSignals is expected to turn it into a
    // quit.
    const auto terminate = [](Bramlow&) { ::kill(::getpid(), SIGTERM); };
    struct Case
    {
        const char* name;
        std::function<void(Bramlow&)> quit;
        bool importing;
    };
    const QList<Case> cases = {
        {"the sheet's Quit, with the form", sheetQuit, false},
        {"the menu's Quit, with the form", menuQuit, false},
        {"SIGTERM, with the form", terminate, false},
        {"the sheet's Quit, during an import", sheetQuit, true},
        {"the menu's Quit, during an import", menuQuit, true},
        {"SIGTERM, during an import", terminate, true},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShutdownSignals shutdownSignals; // as the program has them for its run
        Preferences::settings()->clear();
        // Each case has a store file of its own, so each run starts with no library.
        const QString storePath = storeDir.filePath(QString("library-%1.sqlite3").arg(run++));
        start(RecordStore::open(storePath));
        ASSERT_TRUE(waitUntil([&] { return app->onboardingView() != nullptr; }));
        OnboardingView* sheet = app->onboardingView();
        if (c.importing) {
            picker->answers.append({music.path(), std::nullopt});
            sheet->form()->folderButton()->click();
            ASSERT_TRUE(waitUntil([&] { return app->library()->folder() == music.path(); }));
            sheet->startImport();
            // The quit comes only once files are being imported, so it lands in the middle of the
            // run.
            ASSERT_TRUE(waitUntil([&] { return sheet->importing() && sheet->importedFiles() > 0; }));
        }
        // The quit must end the event loop with status 0.
        EXPECT_EQ(runEventLoopAndCall([&] { c.quit(*app); }), 0);
        app.reset(); // the program's shut-down after its loop has ended

        if (c.importing) {
            // What the run saved is committed and whole; the queued files were dropped.
            StoreContext context(RecordStore::open(storePath));
            StoreStatement check = context.prepare("PRAGMA integrity_check");
            ASSERT_TRUE(check.step());
            EXPECT_EQ(check.text(0), "ok");
            StoreStatement count = context.prepare("SELECT count(*) FROM TrackData");
            ASSERT_TRUE(count.step());
            EXPECT_GT(count.int64(0), 0);
            // Some files were saved, but not all 5000.
            EXPECT_LT(count.int64(0), files);
        }
        // The next start offers the sheet again.
        start(RecordStore::open(storePath));
        EXPECT_TRUE(waitUntil([&] { return app->onboardingView() != nullptr; }));
        app.reset();
    }
}

// The keys that the window's actions (its menus' included) and shortcuts claim, one entry per
// claim: a key claimed twice in one window is ambiguous, and Qt then does nothing.
QList<QKeySequence> claimedKeys(QWidget* window)
{
    const auto inWindow = [window](const QWidget* w) {
        // A menu is a window of its own, reached through its menu bar's.
        const QWidget* host = qobject_cast<const QMenu*>(w) && w->parentWidget() ? w->parentWidget() : w;
        return host->window() == window;
    };
    // A set, so an action added to several widgets of the window counts once; only a key claimed
    // by two different actions or shortcuts shows up as a duplicate.
    QSet<QAction*> actions;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // The window itself is not among its findChildren results.
    widgets.prepend(window);
    for (QWidget* w : widgets)
        if (inWindow(w))
            for (QAction* action : w->actions())
                actions.insert(action);
    QList<QKeySequence> keys;
    for (QAction* action : actions)
        keys += action->shortcuts();
    // A shortcut counts only when it is owned by a widget of this window.
    for (QShortcut* shortcut : window->findChildren<QShortcut*>())
        if (auto* owner = qobject_cast<QWidget*>(shortcut->parent()); owner && inWindow(owner))
            keys += shortcut->keys();
    return keys;
}

TEST_F(BramlowTest, CtrlQQuitsFromEachWindow)
{
    struct Case
    {
        const char* name;
        bool firstStart;
        // Opens or finds the window to press Ctrl+Q in, given the started program.
        QWidget* (*window)(Bramlow&);
    };
    const QList<Case> cases = {
        {"the main window", false, [](Bramlow& b) -> QWidget* { return b.mainView(); }},
        {"the settings window", false, [](Bramlow& b) -> QWidget* {
             b.openSettings();
             return b.settingsView();
         }},
        {"the first-run sheet", true, [](Bramlow& b) -> QWidget* { return b.onboardingView(); }},
        // A click on the main window beside the sheet gives it the keyboard; its menu stays blocked.
        {"the main window beside the first-run sheet", true, [](Bramlow& b) -> QWidget* { return b.mainView(); }},
        {"the volume popover", false, [](Bramlow& b) -> QWidget* {
             auto* volume = b.mainView()->findChild<VolumeView*>();
             volume->button()->click();
             return volume->popover();
         }},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preferences::settings()->clear();
        // Cases that need the main window alone store a finished import, so no sheet appears.
        if (!c.firstStart)
            storeFolder(QDir::tempPath(), true);
        start(RecordStore::open(storeDir.filePath(QString("library-%1.sqlite3").arg(run++))));
        if (c.firstStart)
            ASSERT_TRUE(waitUntil([&] { return app->onboardingView() != nullptr; }));
        else
            settle();
        QWidget* window = c.window(*app);
        ASSERT_NE(window, nullptr);
        // (QTest::qWaitForWindowActive() counts a window as active while its parent is.)
        if (window->windowType() == Qt::Popup) {
            // A popup counts as active when it is the application's active popup, not its active
            // window.
            ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == window; }));
        } else {
            window->activateWindow();
            ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
        }
        // Guarded pointers, because the quit may delete these windows; a window that is not open
        // is null and is skipped.
        const QList<QPointer<QWidget>> windows = {app->mainView(), app->settingsView(), app->onboardingView()};
        for (QWidget* shown : windows) {
            if (!shown)
                continue;
            const QList<QKeySequence> keys = claimedKeys(shown);
            QStringList claimedTwice;
            for (const QKeySequence& key : keys)
                if (keys.count(key) > 1 && !claimedTwice.contains(key.toString()))
                    claimedTwice << key.toString();
            EXPECT_TRUE(claimedTwice.isEmpty())
                << shown->windowTitle().toStdString() << " claims twice: " << claimedTwice.join(", ").toStdString();
        }

        // A real key press to the active window, as the Quit menu item ends the run: every
        // window closed and the event loop ended with status 0.
        EXPECT_EQ(runEventLoopAndCall([&] { QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); }), 0);
        for (QWidget* shown : windows)
            EXPECT_TRUE(!shown || !shown->isVisible()) << shown->windowTitle().toStdString();
        app.reset();
    }
}

TEST_F(BramlowTest, TheSettingsActionOpensOneSettingsWindow)
{
    startEmpty();
    settle();
    EXPECT_EQ(app->settingsView(), nullptr);
    QAction* settings = nullptr;
    for (QAction* action : app->mainView()->findChildren<QAction*>())
        if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Comma))
            settings = action;
    ASSERT_NE(settings, nullptr);
    settings->trigger();
    SettingsView* first = app->settingsView();
    ASSERT_NE(first, nullptr);
    app->openSettings();
    // Opening settings again reuses the one window rather than making another.
    EXPECT_EQ(app->settingsView(), first);
    EXPECT_TRUE(first->isVisible());
}

TEST(BramlowStoreTest, AStoreThatCannotBeOpenedStopsStartUp)
{
    ScopedUserDirs dirs;
    const QString path = StoreLocation::storeFilePath();
    QFile junk(path);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of x are not an SQLite database, so opening the store fails.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_THROW(Bramlow(), StoreError);
}

} // namespace
