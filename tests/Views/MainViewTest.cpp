/*
 * Tests the main window. First come table-driven cases for the static helpers MainView::subtitle
 * and ContentView::screensFor. Next, a full Bramlow app built over a LibraryStoreFixture covers
 * sidebar selection, search and the toolbar. Last, a parent test starts a child process per screen
 * size to check the window's default size. MainWindowTest's SetUp writes the music folder and
 * first-import flag into preferences before building the app. It then waits until the subtitle
 * reads 7, the total the fixture's library loads to.
 */
#include "Views/MainView.h"

#include "Bramlow.h"
#include "Components/Gallery/GalleryItemView.h"
#include "Components/Gallery/GalleryView.h"
#include "Lib/Preferences.h"
#include "Models/AppState.h"
#include "Services/Librarian.h"
#include "Views/Content/AlbumsView.h"
#include "Views/ContentView.h"
#include "Views/Onboarding/OnboardingView.h"
#include "Views/Sidebar/LibrarySectionView.h"
#include "Views/Sidebar/Player/PlayerView.h"
#include "Views/SidebarView.h"
#include "support/LibraryStoreFixture.h"
#include "support/TestChild.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// Section ids as selectedSection reports them, one per sidebar row.
const SectionId genres = "library:genres";
const SectionId artists = "library:artists";
const SectionId albums = "library:albums";
const SectionId tracks = "library:tracks";

TEST(MainViewTest, SubtitleIsTheTotalWithTheShownCountWhileAFilterHidesTracks)
{
    struct Case
    {
        bool filtered;
        qint64 loaded;
        qint64 total;
        const char* text;
    };
    // The shown count is prefixed only when a filter is on and the loaded count differs from the
    // total. {true, 120, 4512} gives "120 of 4512", while {true, 4512, 4512} and {false, 120,
    // 4512} give just the total.
    const QList<Case> cases = {
        {true, 120, 4512, "120 of 4512"},
        {false, 4512, 4512, "4512"},
        {true, 4512, 4512, "4512"}, // a filter that hides nothing
        {false, 120, 4512, "4512"}, // loaded part-way without a filter
        {true, 0, 4512, "0 of 4512"},
        {false, 0, 0, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainView::subtitle(c.filtered, c.loaded, c.total), c.text) << c.text;
}

TEST(MainViewTest, DetailSwitchAddsTheSectionsScreenAndTracksForASearch)
{
    using L = LibraryViews;
    struct Case
    {
        std::optional<SectionId> section;
        QString search;
        QList<LibraryViews> shown;
    };
    // A non-empty search appends tracks after the section's own screen unless that screen is
    // already tracks. With no section a search gives tracks alone, and a section id with no
    // library screen gives nothing.
    const QList<Case> cases = {
        {tracks, "", {L::tracks}},
        {genres, "", {L::genres}},
        {artists, "", {L::artists}},
        {albums, "", {L::albums}},
        {std::nullopt, "", {}},
        {tracks, "a", {L::tracks}},
        {genres, "a", {L::genres, L::tracks}},
        {artists, "a", {L::artists, L::tracks}},
        {albums, "a", {L::albums, L::tracks}},
        {std::nullopt, "a", {L::tracks}},
        {QString("library:playlists"), "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContentView::screensFor(c.section, c.search), c.shown)
            << c.section.value_or("none").toStdString() << " / " << c.search.toStdString();
}

class MainWindowTest : public ::testing::Test
{
protected:
    ScopedUserDirs dirs;
    QTemporaryDir storeDir;
    std::unique_ptr<LibraryStoreFixture> fixture;
    std::unique_ptr<Bramlow> app;
    MainView* window = nullptr;

    void SetUp() override
    {
        fixture = std::make_unique<LibraryStoreFixture>(storeDir.path());
        auto settings = Preferences::settings();
        settings->setValue("folder", "/music");
        settings->setValue(OnboardingView::FirstImportDoneKey, true);
        settings.reset();
        app = std::make_unique<Bramlow>(fixture->store());
        app->show();
        window = app->mainView();
        // The librarian is checked first because the app may not have created it when waiting
        // starts.
        ASSERT_TRUE(waitUntil([&] { return app->librarian() && window->subtitleText() == "7"; }));
    }

    QListWidget* list() const { return window->sidebar()->librarySection()->list(); }

    QStringList highlighted() const
    {
        QStringList rows;
        for (QListWidgetItem* item : list()->selectedItems())
            rows << item->text();
        return rows;
    }

    void choose(const QString& row)
    {
        // value(0) yields nullptr when no row has that exact text, and the ASSERT stops the helper
        // there.
        QListWidgetItem* item = list()->findItems(row, Qt::MatchExactly).value(0);
        ASSERT_NE(item, nullptr);
        // The click goes to the row's centre on the viewport, taking the same route as a user's
        // click.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(item).center());
    }

    QList<LibraryViews> shown() const { return window->content()->shownScreens(); }
};

TEST_F(MainWindowTest, StartsOnTheTracksSectionUnderTheLibraryHeader)
{
    QStringList rows;
    for (int i = 0; i < list()->count(); ++i)
        rows << list()->item(i)->text();
    EXPECT_EQ(rows, QStringList({"Genres", "Artists", "Albums", "Tracks"}));
    auto* header = window->sidebar()->librarySection()->findChild<QLabel*>("sectionHeader");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), "Library");
    EXPECT_EQ(highlighted(), QStringList({"Tracks"}));
    EXPECT_EQ(window->selectedSection(), tracks);
    EXPECT_EQ(shown(), QList<LibraryViews>({LibraryViews::tracks}));
    // The sidebar's starting width stays within MainView's minimum and maximum.
    EXPECT_GE(window->sidebar()->width(), MainView::SidebarMinWidth);
    EXPECT_LE(window->sidebar()->width(), MainView::SidebarMaxWidth);
    EXPECT_TRUE(window->sidebar()->player()->isVisible());
}

TEST_F(MainWindowTest, ChoosingARowSwitchesTheDetailAndKeepsTheTitle)
{
    QWidget* tracksScreen = window->content()->screen(LibraryViews::tracks);
    const QList<QPair<QString, LibraryViews>> rows = {
        {"Albums", LibraryViews::albums},
        {"Genres", LibraryViews::genres},
        {"Artists", LibraryViews::artists},
        {"Tracks", LibraryViews::tracks},
    };
    for (const auto& [row, section] : rows) {
        SCOPED_TRACE(row.toStdString());
        choose(row);
        EXPECT_EQ(window->selectedSection(), LibraryViewsInfo::id(section));
        EXPECT_EQ(shown(), QList<LibraryViews>({section}));
        // The window title stays "Tracks" whichever section is chosen.
        EXPECT_EQ(window->windowTitle(), "Tracks");
    }
    EXPECT_EQ(window->content()->screen(LibraryViews::tracks), tracksScreen); // built once
}

TEST_F(MainWindowTest, AClearedSelectionEmptiesTheDetailArea)
{
    QListWidgetItem* item = list()->findItems("Tracks", Qt::MatchExactly).value(0);
    // A Ctrl-click on the row already selected deselects it, leaving no section at all.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier, list()->visualItemRect(item).center());
    EXPECT_EQ(window->selectedSection(), std::nullopt);
    EXPECT_TRUE(highlighted().isEmpty());
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(MainWindowTest, TypingASearchBringsTheTracksSectionForward)
{
    choose("Genres");
    // Typing one letter from Genres moves the selection to Tracks.
    QTest::keyClicks(window->searchField(), "a");
    EXPECT_EQ(app->appState()->searchText(), "a");
    EXPECT_EQ(window->selectedSection(), tracks);
    EXPECT_EQ(highlighted(), QStringList({"Tracks"}));

    choose("Albums");
    // With the search still active, choosing Albums shows albums first and tracks after.
    EXPECT_EQ(shown(), QList<LibraryViews>({LibraryViews::albums, LibraryViews::tracks}));

    window->searchField()->clear(); // clearing is a change too
    EXPECT_EQ(app->appState()->searchText(), "");
    EXPECT_EQ(window->selectedSection(), tracks);
    EXPECT_EQ(shown(), QList<LibraryViews>({LibraryViews::tracks}));
}

TEST_F(MainWindowTest, TheSearchFieldFollowsTheStateWithoutWritingBack)
{
    int writes = 0;
    // Every searchTextChanged is counted. One set must give exactly one, so the field taking the
    // new text must not emit a second change back into the state.
    QObject::connect(app->appState(), &AppState::searchTextChanged, [&] { ++writes; });
    app->appState()->setSearchText("zed");
    EXPECT_EQ(window->searchField()->text(), "zed");
    EXPECT_EQ(writes, 1);
}

TEST_F(MainWindowTest, TheToolbarCannotBeMovedOrShowText)
{
    auto* bar = window->findChild<QToolBar*>("mainToolbar");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isMovable());
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(window->contextMenuPolicy(), Qt::PreventContextMenu);
}

// The window at its default size on a screen of a given size: each case runs in a child process
// whose offscreen screen has that size (physical pixels, at a scale factor).
TEST(MainWindowScreenTest, OpensWideEnoughForAWholeGalleryRowWithinTheScreen)
{
    if (QGuiApplication::platformName() != "offscreen")
        GTEST_SKIP() << "needs the offscreen platform to set the screen's size";
    struct Case
    {
        int width;
        int height;
        int scale;
    };
    const QList<Case> cases = {
        {1920, 1080, 1}, // room for a whole row
        {3200, 2000, 2}, // the same at twice the pixels
        {1366, 740, 1},  // too narrow and too low: the window fits the screen
        {1366, 768, 1},  // too narrow, and too low once the frame is counted
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString name = QString("%1x%2@%3").arg(c.width).arg(c.height).arg(c.scale);
        SCOPED_TRACE(name.toStdString());
        const QString config = dir.filePath(name + ".json");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The offscreen platform reads this file to create a single screen at the origin with the
        // case's physical size at 96 logical dpi.
        const QJsonObject screen{{"name", "screen"}, {"x", 0},           {"y", 0}, {"width", c.width},
                                 {"height", c.height}, {"logicalDpi", 96}};
        file.write(QJsonDocument(QJsonObject{{"screens", QJsonArray{screen}}}).toJson());
        file.close();

        // The child takes its platform and scale from the environment it starts with.
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM"), scale = qgetenv("QT_SCALE_FACTOR");
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
        qputenv("QT_SCALE_FACTOR", QByteArray::number(c.scale));
        // The child's argument is the screen in device-independent pixels: 3200x2000 at scale 2
        // passes "1600 1000".
        auto child = startChildTest("MainWindowScreenChild.OpensAtItsDefaultSize",
                                    QString("%1 %2").arg(c.width / c.scale).arg(c.height / c.scale));
        // The environment is restored right after the child starts, so later cases and the parent
        // run unchanged. An empty saved scale is treated as unset.
        qputenv("QT_QPA_PLATFORM", platform);
        if (scale.isEmpty())
            qunsetenv("QT_SCALE_FACTOR");
        else
            qputenv("QT_SCALE_FACTOR", scale);

        // Two minutes are allowed per child, and a nonzero exit prints the child's output and
        // errors.
        ASSERT_TRUE(child->waitForFinished(120000));
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardOutput().toStdString()
                                        << child->readAllStandardError().toStdString();
    }
}

// Runs in the child process of the test above; the argument is the screen's size in
// device-independent pixels.
TEST(MainWindowScreenChild, OpensAtItsDefaultSize)
{
    const std::optional<QString> argument = childArgument();
    // With no child argument the test is being run directly, not from the parent, so it skips.
    if (!argument)
        GTEST_SKIP() << "runs only as a child of another test";
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // This confirms the child got the configured screen, with the available area equal to the
    // scaled size.
    ASSERT_EQ(QString("%1 %2").arg(available.width()).arg(available.height()), *argument);

    ScopedUserDirs dirs;
    QTemporaryDir storeDir;
    LibraryStoreFixture fixture(storeDir.path());
    auto settings = Preferences::settings();
    settings->setValue("folder", "/music");
    settings->setValue(OnboardingView::FirstImportDoneKey, true);
    settings.reset();
    Bramlow app(fixture.store());
    app.show();
    MainView* window = app.mainView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(waitUntil([&] { return window->subtitleText() == "7"; }));

    // Three rows of albums: the gallery scrolls, so its scroll bar takes its width too.
    QList<Album> records;
    for (int i = 0; i < 12; ++i)
        records.append(Album(PersistentId(PersistentId::Entity::Album, i + 1), QUuid::createUuid(),
                            QString("Album %1").arg(i), {}, false, {}));
    // The albums are pushed straight into the librarian's "albums" result instead of coming from
    // the store.
    app.librarian()->updateResult("albums", QVariant::fromValue(records));
    window->setSelectedSection(albums);
    GalleryView* gallery = qobject_cast<AlbumsView*>(window->content()->screen(LibraryViews::albums))->gallery();

    // The frame, title bar and borders, as the platform draws it (2 pixels offscreen).
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    // The screen has room when the full row width plus the left and right frame fits its available
    // width.
    const bool roomForARow = window->fullRowWidth() + frame.left() + frame.right() <= available.width();
    const auto rowIsWhole = [&] {
        const QRect view = gallery->viewport()->rect();
        const QList<GalleryItemView*> row = gallery->rowTiles(0);
        // A row counts as whole when row 0 has GalleryView::columns tiles and each tile's
        // rectangle lies inside the viewport.
        return row.size() == GalleryView::columns && std::all_of(row.begin(), row.end(), [&](GalleryItemView* tile) {
                   return view.contains(QRect(tile->mapTo(gallery->viewport(), QPoint()), tile->size()));
               });
    };
    ASSERT_TRUE(waitUntil([&] { return gallery->isVisible() && gallery->verticalScrollBar()->isVisible(); }));
    EXPECT_FALSE(gallery->horizontalScrollBar()->isVisible());
    // The whole window, frame included, lies on the screen's available area.
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
    // The height is 760 unless the screen is lower. For 1366x740 the height is 740 minus the top
    // and bottom frame.
    EXPECT_EQ(window->height(), std::min(760, available.height() - frame.top() - frame.bottom()));
    if (roomForARow) {
        EXPECT_EQ(window->width(), window->fullRowWidth());
        EXPECT_TRUE(rowIsWhole());
        // Narrower is refused while the screen has room for the row.
        window->resize(900, window->height());
        EXPECT_TRUE(waitUntil([&] { return window->width() == window->fullRowWidth(); }));
        // Waiting for a laid-out gallery keeps the check from running against a zero-width
        // viewport during relayout.
        ASSERT_TRUE(waitUntil([&] { return gallery->width() > 0 && rowIsWhole(); }));
        EXPECT_FALSE(gallery->horizontalScrollBar()->isVisible());
    } else {
        // When the row does not fit, the window, frame included, spans exactly the available
        // width.
        EXPECT_EQ(window->frameGeometry().width(), available.width());
        // A narrower window is allowed, and still never scrolls sideways.
        window->resize(900, window->height());
        EXPECT_TRUE(waitUntil([&] { return window->width() == 900; }));
        EXPECT_FALSE(gallery->horizontalScrollBar()->isVisible());
    }
}

} // namespace
