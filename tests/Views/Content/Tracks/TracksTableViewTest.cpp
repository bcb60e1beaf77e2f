/*
 * Tests the track table. A pure test covers the sort-order rule for header clicks. Widget tests
 * then run a TracksTableView over a LibraryBrowserRig, whose AppState holds the sort order and
 * selections, whose dj holds the queue and whose player records each track played. Header clicks
 * and row clicks only write AppState, and the rows change only when the rig publishes a new list;
 * ReloadSpy counts the AppState signals on which the library is reloaded. The column layout
 * round-trips through the "TracksTable" preference as JSON keyed by column id, and the now-playing
 * column fades per row.
 */
#include "Views/Content/Tracks/TracksTableView.h"

#include "Lib/Preferences.h"
#include "Views/Content/Tracks/Columns/IsPlayingTableColumnView.h"
#include "Views/Content/Tracks/TracksContextMenuView.h"
#include "Views/Content/Tracks/TracksTableColumn.h"
#include "Views/Content/Tracks/TracksTableModel.h"
#include "support/LibraryBrowserRig.h"
#include "support/TrackLists.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QTimer>
#include <QMenu>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace TestSupport;
using C = TracksTableColumn;
using Field = TrackSortKey::Field;
using Order = TrackSortKey::Order;

namespace {

class TracksTableViewTest : public ::testing::Test
{
protected:
    void SetUp() override { rig = std::make_unique<LibraryBrowserRig>(); }
    void TearDown() override
    {
        // The view is destroyed first, because it holds pointers into the rig.
        view.reset();
        rig.reset();
    }

    // Replaces any earlier view. Building a new one is how tests read the stored column layout
    // again, as after a restart.
    TracksTableView& makeView()
    {
        view = std::make_unique<TracksTableView>(&rig->appState, rig->dj.get(), rig->librarian.get());
        view->resize(1200, 500);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }

    // Keeps the published list so ids() can turn list positions into track ids.
    void load(int count)
    {
        list = makeTracks(count);
        rig->publishTracks(list);
    }

    QPoint rowPoint(int row) const
    {
        // Uses the logical Title column, so the point stays correct after columns are moved.
        return view->visualRect(view->model()->index(row, C::Title)).center();
    }
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rowPoint(row));
    }
    void clickHeader(int column)
    {
        QHeaderView* header = view->horizontalHeader();
        // The section's viewport position is looked up by logical index, so the click lands on the
        // right column wherever it has been moved.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    // Positions index into the last list loaded, not into the table's current rows.
    QSet<PersistentId> ids(const QList<int>& positions) const
    {
        QSet<PersistentId> result;
        for (int p : positions)
            result.insert(list.at(p).id());
        return result;
    }
    // The selection as the view shows it, sorted. It can differ from the ids stored in AppState
    // when selected tracks are not listed.
    QList<int> shownRows() const
    {
        QList<int> rows;
        for (const QModelIndex& index : view->selectionModel()->selectedRows())
            rows.append(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    std::pair<int, Qt::SortOrder> indicator() const
    {
        const QHeaderView* header = view->horizontalHeader();
        // A section of -1 means no sort indicator is shown.
        return {header->sortIndicatorSection(), header->sortIndicatorOrder()};
    }

    std::unique_ptr<LibraryBrowserRig> rig;
    std::unique_ptr<TracksTableView> view;
    QList<Track> list;
};

// Signals on which the application reloads the library.
struct ReloadSpy
{
    explicit ReloadSpy(AppState* s)
        : sort(s, &AppState::sortOrderChanged), search(s, &AppState::searchTextChanged),
          genres(s, &AppState::selectedGenresChanged), artists(s, &AppState::selectedArtistsChanged),
          albums(s, &AppState::selectedAlbumsChanged)
    {
    }
    // Total over all five signals, so a test can assert that nothing would trigger a reload.
    qsizetype count() const { return sort.count() + search.count() + genres.count() + artists.count() + albums.count(); }
    QSignalSpy sort, search, genres, artists, albums;
};

} // namespace

TEST(TracksTableSortTest, SortOrderAfterAHeaderClick)
{
    const TrackSortKey titleUp{Field::Title, Order::Ascending};
    const TrackSortKey titleDown{Field::Title, Order::Descending};
    const TrackSortKey artistUp{Field::Artist, Order::Ascending};
    struct Case
    {
        const char* name;
        QList<TrackSortKey> before;
        Field clicked;
        QList<TrackSortKey> after;
    };
    // A click on the column that is already first reverses its order. Any other column moves to
    // the front in ascending order, the previous keys follow, and an earlier key for the same
    // field is dropped, as the last case shows.
    const QList<Case> cases = {
        {"first click", {}, Field::Title, {titleUp}},
        {"same column reverses", {titleUp}, Field::Title, {titleDown}},
        {"and back", {titleDown}, Field::Title, {titleUp}},
        {"another column goes first, ascending", {titleDown}, Field::Artist, {artistUp, titleDown}},
        {"an earlier column comes back first", {artistUp, titleDown}, Field::Title, {titleUp, artistUp}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(C::sortOrderAfterClick(c.before, c.clicked), c.after) << c.name;
}

TEST_F(TracksTableViewTest, ShowsTheColumnsAndTheRowsInListOrder)
{
    makeView();
    EXPECT_EQ(view->model()->rowCount(), 0);
    QList<Track> reversed = makeTracks(5);
    std::reverse(reversed.begin(), reversed.end());
    // Row 0 reads "Track 5", so the model keeps the published order and does not sort.
    rig->publishTracks(reversed);
    ASSERT_EQ(view->model()->rowCount(), 5);
    EXPECT_EQ(view->model()->index(0, C::Title).data().toString(), "Track 5");
    EXPECT_EQ(view->model()->headerData(C::Title, Qt::Horizontal).toString(), "Title");
    EXPECT_EQ(view->model()->headerData(C::IsPlaying, Qt::Horizontal).toString(), "");
    EXPECT_FALSE(view->model()->flags(view->model()->index(0, C::Title)).testFlag(Qt::ItemIsEditable));

    const QHeaderView* header = view->horizontalHeader();
    // The now-playing column is 10 wide. The two number columns are fixed and at least 50 wide,
    // and every column from Duration on can be resized.
    EXPECT_EQ(header->sectionSize(C::IsPlaying), 10);
    EXPECT_GE(header->sectionSize(C::TrackNumber), 50);
    EXPECT_GE(header->sectionSize(C::DiscNumber), 50);
    for (int c : {C::IsPlaying, C::TrackNumber, C::DiscNumber})
        EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::Fixed) << c;
    for (int c = C::Duration; c < C::Count; ++c)
        EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::Interactive) << c;
    for (int c = 0; c < C::Count; ++c) {
        EXPECT_EQ(header->visualIndex(c), c);
        EXPECT_FALSE(header->isSectionHidden(c));
    }
    // Built-in sorting is off; header clicks only write the sort order to AppState.
    EXPECT_FALSE(view->isSortingEnabled());
}

TEST_F(TracksTableViewTest, HeaderClicksWriteTheSortOrderAndTheIndicator)
{
    makeView();
    load(20);
    ReloadSpy reloads(&rig->appState);
    EXPECT_EQ(indicator().first, -1);

    struct Step
    {
        const char* name;
        int column;
        QList<TrackSortKey> first; // expected first key, or empty
        int indicatorColumn;
        Qt::SortOrder indicatorOrder;
        int reloads;
    };
    // A click on the now-playing column neither writes a sort order nor moves the indicator. Each
    // sortable click adds exactly one sortOrderChanged and no other reload signal.
    const QList<Step> steps = {
        {"now-playing column is not sortable", C::IsPlaying, {}, -1, Qt::AscendingOrder, 0},
        {"title", C::Title, {{Field::Title, Order::Ascending}}, C::Title, Qt::AscendingOrder, 1},
        {"title again", C::Title, {{Field::Title, Order::Descending}}, C::Title, Qt::DescendingOrder, 2},
        {"now-playing keeps the indicator", C::IsPlaying, {{Field::Title, Order::Descending}}, C::Title,
         Qt::DescendingOrder, 2},
        {"artist", C::Artist, {{Field::Artist, Order::Ascending}}, C::Artist, Qt::AscendingOrder, 3},
        {"bpm", C::Bpm, {{Field::Bpm, Order::Ascending}}, C::Bpm, Qt::AscendingOrder, 4},
    };
    for (const Step& s : steps) {
        clickHeader(s.column);
        const QList<TrackSortKey>& order = rig->appState.sortOrder();
        if (s.first.isEmpty())
            EXPECT_TRUE(order.isEmpty()) << s.name;
        else
            EXPECT_EQ(order.value(0), s.first.first()) << s.name;
        EXPECT_EQ(indicator(), std::make_pair(s.indicatorColumn, s.indicatorOrder)) << s.name;
        EXPECT_EQ(reloads.sort.count(), s.reloads) << s.name;
        EXPECT_EQ(reloads.count(), s.reloads) << s.name;
    }
    // The rows stay in the published order until a reload publishes another.
    EXPECT_EQ(view->model()->index(0, C::Title).data().toString(), "Track 1");
}

TEST_F(TracksTableViewTest, HeaderClicksFollowMovedColumns)
{
    makeView();
    load(3);
    QHeaderView* header = view->horizontalHeader();
    // Title moves to visual position 1 and Duration to the last, 9. The clicks below must still
    // map to their logical columns.
    header->moveSection(header->visualIndex(C::Title), 1);
    header->moveSection(header->visualIndex(C::Duration), 9);
    clickHeader(C::Title);
    EXPECT_EQ(rig->appState.sortOrder().value(0), (TrackSortKey{Field::Title, Order::Ascending}));
    EXPECT_EQ(indicator().first, C::Title);
    clickHeader(C::Duration);
    EXPECT_EQ(rig->appState.sortOrder().value(0), (TrackSortKey{Field::Duration, Order::Ascending}));
    EXPECT_EQ(indicator().first, C::Duration);

    // A sort order set elsewhere shows too.
    rig->appState.setSortOrder({{Field::Album, Order::Descending}});
    // The int cast makes the pair's type match indicator().
    EXPECT_EQ(indicator(), std::make_pair(int(C::Album), Qt::DescendingOrder));
    rig->appState.setSortOrder({});
    EXPECT_EQ(indicator().first, -1);
}

// "Track No." and "Disc No." cannot be resized, so they must hold their title beside the sort
// indicator and a track number with its total in the fonts in use.
TEST_F(TracksTableViewTest, FixedNumberColumnsHoldTheirTitleAndTexts)
{
    makeView();
    // "88 of 88" is the widest cell text checked in the fixed Track No. column.
    list = makeTracks(2);
    list[0].edit().trackNumber = 88;
    list[0].edit().trackTotal = 88;
    list[0].edit().discNumber = 88;
    rig->publishTracks(list);
    QHeaderView* header = view->horizontalHeader();
    const int width = header->sectionSize(C::TrackNumber);
    EXPECT_GE(width, 50);
    EXPECT_GE(header->sectionSize(C::DiscNumber), 50);

    for (int c : {C::TrackNumber, C::DiscNumber}) {
        SCOPED_TRACE(c);
        // Clicking shows the sort indicator, which takes room from the title label.
        clickHeader(c);
        ASSERT_EQ(indicator().first, c);
        EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::Fixed);
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
        // The room the style leaves for the title beside the indicator.
        QStyleOptionHeader option;
        option.initFrom(header);
        option.state |= QStyle::State_Horizontal;
        option.orientation = Qt::Horizontal;
        option.section = c;
        option.rect = QRect(header->sectionViewportPosition(c), 0, header->sectionSize(c), header->height());
        option.sortIndicator = QStyleOptionHeader::SortUp;
        option.text = view->model()->headerData(c, Qt::Horizontal).toString();
        // The style's label rectangle must be at least as wide as the title text.
        const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
        EXPECT_GE(label.width(), header->fontMetrics().horizontalAdvance(option.text)) << option.text.toStdString();
    }
    EXPECT_EQ(view->model()->headerData(C::TrackNumber, Qt::Horizontal).toString(), "Track No.");

    const QModelIndex cell = view->model()->index(0, C::TrackNumber);
    ASSERT_EQ(cell.data().toString(), "88 of 88");
    QStyleOptionViewItem option;
    option.initFrom(view.get());
    option.widget = view.get();
    // The delegate's size hint for "88 of 88" must fit within the cell's width.
    EXPECT_LE(view->itemDelegate()->sizeHint(option, cell).width(), view->visualRect(cell).width());

    // Stored hidden, the column comes back at that width.
    Preferences::settings()->setValue("TracksTable", R"({"trackNumber":{"visible":false,"width":50}})");
    view.reset();
    makeView();
    header = view->horizontalHeader();
    EXPECT_TRUE(header->isSectionHidden(C::TrackNumber));
    // The first header-menu action is Track No. Showing the column brings back the width it had
    // before, not the stored 50.
    view->headerMenu()->actions().first()->setChecked(true);
    EXPECT_EQ(header->sectionSize(C::TrackNumber), width);
    EXPECT_EQ(header->sectionResizeMode(C::TrackNumber), QHeaderView::Fixed);
}

TEST_F(TracksTableViewTest, RowClicksWriteTheSelectionOnly)
{
    makeView();
    load(10);
    ReloadSpy reloads(&rig->appState);
    QSignalSpy selections(&rig->appState, &AppState::selectedTracksChanged);

    clickRow(2);
    EXPECT_EQ(rig->appState.selectedTracks(), ids({2}));
    clickRow(5, Qt::ControlModifier);
    EXPECT_EQ(rig->appState.selectedTracks(), ids({2, 5}));
    clickRow(7, Qt::ShiftModifier);
    // Shift-click extends from row 5, the last row clicked, to row 7, and the earlier row 2 stays
    // selected.
    EXPECT_EQ(rig->appState.selectedTracks(), ids({2, 5, 6, 7}));
    clickRow(5, Qt::ControlModifier);
    EXPECT_EQ(rig->appState.selectedTracks(), ids({2, 6, 7}));
    clickRow(1);
    EXPECT_EQ(rig->appState.selectedTracks(), ids({1}));
    // Five clicks make five selection writes and no reload signal.
    EXPECT_EQ(selections.count(), 5);
    EXPECT_EQ(reloads.count(), 0);
}

TEST_F(TracksTableViewTest, RightClickKeepsTheSelection)
{
    makeView();
    load(10);
    clickRow(1);
    QSignalSpy selections(&rig->appState, &AppState::selectedTracksChanged);
    // A right press, release and double-click neither change the selection nor play anything.
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, rowPoint(4));
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, rowPoint(4));
    QTest::mouseDClick(view->viewport(), Qt::RightButton, {}, rowPoint(4));
    EXPECT_EQ(rig->appState.selectedTracks(), ids({1}));
    EXPECT_EQ(shownRows(), QList<int>({1}));
    EXPECT_EQ(selections.count(), 0);
    EXPECT_TRUE(rig->player->played.isEmpty());
}

TEST_F(TracksTableViewTest, MenuIsForExactlyOneRow)
{
    makeView();
    load(10);
    struct Case
    {
        const char* name;
        QList<int> selected;
        int clicked;
        int menuRow; // -1: no menu
    };
    // A menu opens for the clicked row unless that row is part of a selection of two or more. A
    // row outside such a selection still gets its own menu.
    const QList<Case> cases = {
        {"nothing selected", {}, 3, 3},
        {"another row selected", {1}, 3, 3},
        {"the only selected row", {3}, 3, 3},
        {"a row of a multiple selection", {2, 3}, 3, -1},
        {"outside a multiple selection", {2, 3}, 6, 6},
    };
    for (const Case& c : cases) {
        rig->appState.setSelectedTracks(ids(c.selected));
        std::unique_ptr<TracksContextMenuView> menu = view->menuForRow(c.clicked);
        if (c.menuRow < 0) {
            EXPECT_EQ(menu, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(menu, nullptr) << c.name;
        EXPECT_EQ(menu->track(), list.at(c.menuRow)) << c.name;
        QStringList titles;
        for (QAction* action : menu->actions())
            titles.append(action->text());
        EXPECT_EQ(titles, QStringList({"Play", "Play next", "Add to queue"})) << c.name;
    }
    // Rows out of range, and any row of an empty list, give no menu.
    EXPECT_EQ(view->menuForRow(10), nullptr);
    EXPECT_EQ(view->menuForRow(-1), nullptr);
    rig->publishTracks({});
    EXPECT_EQ(view->menuForRow(0), nullptr);
}

TEST_F(TracksTableViewTest, RightClickOpensTheRowsMenu)
{
    makeView();
    load(30);
    clickRow(2);
    std::optional<Track> shown;
    // The menu runs its own event loop; the first thing that loop does is to read and close it.
    QTimer::singleShot(0, view.get(), [&] {
        if (auto* menu = qobject_cast<TracksContextMenuView*>(QApplication::activePopupWidget())) {
            shown = menu->track();
            menu->close();
        }
    });
    const QPoint at = rowPoint(7);
    // The event is delivered synchronously, so the menu's event loop runs inside sendEvent.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &event);
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, list.at(7));
    // Opening the menu on row 7 leaves the selection on row 2.
    EXPECT_EQ(rig->appState.selectedTracks(), ids({2}));
}

TEST_F(TracksTableViewTest, MenuActions)
{
    makeView();
    load(10);
    rig->appState.setSelectedTracks(ids({1}));

    // "Play next" on two rows in turn puts the second one first.
    view->menuForRow(4)->playNextAction()->trigger();
    view->menuForRow(6)->playNextAction()->trigger();
    // "Add to queue" appends at the end, after the two tracks added by "Play next".
    view->menuForRow(8)->addToQueueAction()->trigger();
    ASSERT_EQ(rig->dj->queue().size(), 3);
    EXPECT_EQ(rig->dj->queue().at(0), list.at(6));
    EXPECT_EQ(rig->dj->queue().at(1), list.at(4));
    EXPECT_EQ(rig->dj->queue().at(2), list.at(8));

    // "Play" replaces the queue and plays from the selection, not from the clicked row.
    view->menuForRow(4)->playAction()->trigger();
    // The selected row 1 plays, and the queue now starts at row 2 instead of the tracks queued
    // above.
    ASSERT_EQ(rig->player->played.size(), 1);
    EXPECT_EQ(rig->player->played.first(), list.at(1));
    EXPECT_EQ(rig->dj->queue().first(), list.at(2));
}

TEST_F(TracksTableViewTest, PlayWithAHiddenSelectedTrackAndShuffle)
{
    makeView();
    load(10);
    rig->appState.setSelectedTracks(ids({1}));
    // A search hides the selected track; the selection stays.
    rig->publishTracks(list.mid(5));
    rig->dj->setIsShuffling(true);
    std::unique_ptr<TracksContextMenuView> menu = view->menuForRow(0);
    ASSERT_NE(menu, nullptr);
    menu->playAction()->trigger();
    ASSERT_EQ(rig->player->played.size(), 1);
    // With shuffle on, the played track is one of the listed tracks, never the hidden selected
    // one.
    EXPECT_TRUE(list.mid(5).contains(rig->player->played.first()));
    EXPECT_EQ(rig->appState.selectedTracks(), ids({1}));
}

TEST_F(TracksTableViewTest, DoubleClickPlaysTheRow)
{
    makeView();
    load(10);
    // A track is queued first to show that the double-click replaces the queue, which afterwards
    // continues from row 5.
    rig->dj->queueTrack(list.at(9));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowPoint(4));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rowPoint(4));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, rowPoint(4));
    EXPECT_EQ(rig->appState.selectedTracks(), ids({4}));
    ASSERT_EQ(rig->player->played.size(), 1);
    EXPECT_EQ(rig->player->played.first(), list.at(4));
    EXPECT_EQ(rig->dj->queue().first(), list.at(5));
    // Nothing moves to the played queue when playback restarts from a double-click.
    EXPECT_TRUE(rig->dj->playedQueue().isEmpty());
}

TEST_F(TracksTableViewTest, SelectionSurvivesARepublish)
{
    makeView();
    load(10);
    clickRow(2);
    clickRow(5, Qt::ControlModifier);
    QSignalSpy selections(&rig->appState, &AppState::selectedTracksChanged);
    QSignalSpy resets(view->model(), &QAbstractItemModel::modelReset);

    // Reordered: the selected tracks move to other rows.
    QList<Track> reordered = list;
    std::reverse(reordered.begin(), reordered.end());
    rig->publishTracks(reordered);
    EXPECT_EQ(resets.count(), 1);
    // Reversing ten tracks puts list position p at row 9 - p, so the selected positions 2 and 5
    // show on rows 7 and 4.
    EXPECT_EQ(shownRows(), QList<int>({4, 7}));

    // Narrowed: a selected track is no longer listed but stays selected.
    rig->publishTracks(list.mid(3));
    // In list.mid(3), position 5 is row 2, and position 2 is no longer listed.
    EXPECT_EQ(shownRows(), QList<int>({2}));
    EXPECT_EQ(rig->appState.selectedTracks(), ids({2, 5}));

    // Widened again: it shows again.
    rig->publishTracks(list);
    EXPECT_EQ(shownRows(), QList<int>({2, 5}));

    // The same ids with other values refresh the cells without a reset.
    QList<Track> renamed = list;
    renamed[0].edit().title = QStringLiteral("Renamed");
    rig->publishTracks(renamed);
    // Three resets come from reordering, narrowing and widening; the rename adds none.
    EXPECT_EQ(resets.count(), 3);
    EXPECT_EQ(view->model()->index(0, C::Title).data().toString(), "Renamed");
    EXPECT_EQ(shownRows(), QList<int>({2, 5}));

    // None of the republishing wrote the selection.
    EXPECT_EQ(selections.count(), 0);
    EXPECT_EQ(rig->appState.selectedTracks(), ids({2, 5}));

    // A selection written elsewhere shows as well, without being written back.
    rig->appState.setSelectedTracks(ids({0, 1, 9}));
    EXPECT_EQ(shownRows(), QList<int>({0, 1, 9}));
    // Only the external write itself counts; the view does not write it back.
    EXPECT_EQ(selections.count(), 1);
}

TEST_F(TracksTableViewTest, ClickAfterANarrowingReplacesTheSelection)
{
    makeView();
    load(10);
    rig->appState.setSelectedTracks(ids({1}));
    rig->publishTracks(list.mid(5));
    // A plain click replaces the selection, hidden tracks included; a control-click adds to it.
    clickRow(0, Qt::ControlModifier);
    // Row 0 of the narrowed list is position 5, which joins the hidden position 1.
    EXPECT_EQ(rig->appState.selectedTracks(), ids({1, 5}));
    clickRow(2);
    // Row 2 is position 7, and the plain click drops the hidden id 1 as well.
    EXPECT_EQ(rig->appState.selectedTracks(), ids({7}));
}

TEST_F(TracksTableViewTest, ColumnLayoutIsKept)
{
    makeView();
    QHeaderView* header = view->horizontalHeader();
    // Kept to check that the fixed column keeps its default width after a restart.
    const int trackNumberWidth = header->sectionSize(C::TrackNumber);
    // Hide "BPM" through the header's menu, move "Title" first, widen "Artist".
    std::unique_ptr<QMenu> menu = view->headerMenu();
    QStringList entries;
    for (QAction* action : menu->actions())
        entries.append(action->text());
    // The menu lists every column except now-playing, so the last entry is BPM.
    EXPECT_EQ(entries, QStringList({"Track No.", "Disc No.", "Duration", "Title", "Artist", "Album",
                                    "Album artist", "Genre", "BPM"}));
    menu->actions().last()->setChecked(false);
    EXPECT_TRUE(header->isSectionHidden(C::Bpm));
    header->moveSection(header->visualIndex(C::Title), 1);
    header->resizeSection(C::Artist, 333);
    // Each change is stored at once, with no explicit save.
    const QString stored = Preferences::settings()->value("TracksTable").toString();
    EXPECT_FALSE(stored.isEmpty());

    // The first column cannot be moved, nor anything put before it.
    header->moveSection(0, 4);
    EXPECT_EQ(header->visualIndex(C::IsPlaying), 0);
    header->moveSection(header->visualIndex(C::Genre), 0);
    EXPECT_EQ(header->visualIndex(C::IsPlaying), 0);
    // The refused moves stored nothing.
    EXPECT_EQ(Preferences::settings()->value("TracksTable").toString(), stored);

    // "Restart".
    menu.reset();
    view.reset();
    makeView();
    header = view->horizontalHeader();
    EXPECT_TRUE(header->isSectionHidden(C::Bpm));
    EXPECT_EQ(header->visualIndex(C::IsPlaying), 0);
    EXPECT_EQ(header->visualIndex(C::Title), 1);
    // With Title moved to position 1, Track No. shifts to position 2.
    EXPECT_EQ(header->visualIndex(C::TrackNumber), 2);
    EXPECT_EQ(header->sectionSize(C::Artist), 333);
    EXPECT_EQ(header->sectionSize(C::TrackNumber), trackNumberWidth);
    // Restoring wrote nothing.
    EXPECT_EQ(Preferences::settings()->value("TracksTable").toString(), stored);

    // Showing the column again brings it back at its width.
    std::unique_ptr<QMenu> again = view->headerMenu();
    // The menu reflects the restored hidden state.
    EXPECT_FALSE(again->actions().last()->isChecked());
    again->actions().last()->setChecked(true);
    EXPECT_FALSE(header->isSectionHidden(C::Bpm));
    EXPECT_GT(header->sectionSize(C::Bpm), 0);
}

TEST_F(TracksTableViewTest, CorruptOrForeignLayoutsAreIgnored)
{
    struct Case
    {
        const char* name;
        QString stored;
        int bpmVisual;
        bool bpmHidden;
        int titleWidth; // 0: the default
    };
    // Text that is not JSON, JSON that is not an object and entries of the wrong type are ignored.
    // Fields of the wrong type or with negative widths are ignored too. An unknown id is skipped
    // while the valid entries beside it still apply. A stored width for a fixed column is ignored,
    // while the title's width applies. A valid position moves BPM from visual 9 to 1.
    const QList<Case> cases = {
        {"not JSON", "@#garbage", 9, false, 0},
        {"a list", "[1,2,3]", 9, false, 0},
        {"entries of the wrong type", R"({"bpm":5,"title":"x"})", 9, false, 0},
        {"fields of the wrong type", R"({"bpm":{"position":"1","visible":"no"},"title":{"width":-3}})", 9, false, 0},
        {"unknown ids", R"({"rating":{"position":1,"visible":false},"bpm":{"visible":false}})", 9, true, 0},
        {"a fixed column keeps its width", R"({"trackNumber":{"width":300},"title":{"width":150}})", 9, false, 150},
        {"positions", R"({"bpm":{"position":1}})", 1, false, 0},
    };
    int defaultTitleWidth = 0;
    int trackNumberWidth = 0;
    {
        // Default widths are measured first, with no stored layout.
        Preferences::settings()->remove("TracksTable");
        makeView();
        defaultTitleWidth = view->horizontalHeader()->sectionSize(C::Title);
        trackNumberWidth = view->horizontalHeader()->sectionSize(C::TrackNumber);
        view.reset();
    }
    for (const Case& c : cases) {
        Preferences::settings()->setValue("TracksTable", c.stored);
        makeView();
        const QHeaderView* header = view->horizontalHeader();
        EXPECT_EQ(header->visualIndex(C::Bpm), c.bpmVisual) << c.name;
        EXPECT_EQ(header->isSectionHidden(C::Bpm), c.bpmHidden) << c.name;
        EXPECT_EQ(header->sectionSize(C::TrackNumber), trackNumberWidth) << c.name;
        EXPECT_EQ(header->sectionSize(C::Title), c.titleWidth ? c.titleWidth : defaultTitleWidth) << c.name;
        EXPECT_EQ(header->visualIndex(C::IsPlaying), 0) << c.name;
        // Reading a layout never rewrites the stored text, even when the text was ignored.
        EXPECT_EQ(Preferences::settings()->value("TracksTable").toString(), c.stored) << c.name;
        view.reset();
    }
}

TEST_F(TracksTableViewTest, NowPlayingRepaintsOnlyTheRowsItConcerns)
{
    makeView();
    load(10);
    TracksTableModel* model = view->tracksModel();
    IsPlayingTableColumnView* nowPlaying = model->nowPlaying();
    QSet<int> repainted;
    bool otherColumns = false;
    // Records every repainted row, and whether any column other than 0 was reported.
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
        for (int r = from.row(); r <= to.row(); ++r)
            repainted.insert(r);
        otherColumns = otherColumns || from.column() != 0 || to.column() != 0;
    });
    const auto opacityOf = [&](int row) { return model->index(row, C::IsPlaying).data(TracksTableModel::OpacityRole).toDouble(); };

    const auto settled = [&] { return !nowPlaying->isAnimating(); };
    // The player holds row 3's track with the flag true, and the symbol becomes play.fill once the
    // fade settles.
    rig->player->hold(list.at(3), true);
    ASSERT_TRUE(waitUntil(settled));
    EXPECT_EQ(opacityOf(3), 1.0);
    EXPECT_EQ(nowPlaying->symbol(), "play.fill");

    // Moving to another track fades the symbol out on the old row while it fades in on the new
    // one; the two fades are driven to points along the way.
    repainted.clear();
    rig->player->hold(list.at(6), true);
    // Each track being faded has its own animation, looked up by track id.
    QVariantAnimation* fadingOut = nowPlaying->fadeOf(list.at(3).id());
    QVariantAnimation* fadingIn = nowPlaying->fadeOf(list.at(6).id());
    ASSERT_TRUE(fadingOut && fadingIn);
    double before3 = 1.0, before6 = 0.0;
    for (const int ms : {50, 100, 150}) {
        SCOPED_TRACE(ms);
        // Pausing and then setting the time makes each sample point the same on every run.
        for (QVariantAnimation* fade : {fadingOut, fadingIn}) {
            fade->pause();
            fade->setCurrentTime(ms);
        }
        EXPECT_GT(opacityOf(3), 0.0);
        EXPECT_LT(opacityOf(3), before3);
        EXPECT_GT(opacityOf(6), before6);
        EXPECT_LT(opacityOf(6), 1.0);
        // The two fades are complementary, so at each point the opacities of rows 3 and 6 sum to
        // 1.
        EXPECT_NEAR(opacityOf(3) + opacityOf(6), 1.0, 1e-9);
        before3 = opacityOf(3);
        before6 = opacityOf(6);
    }
    for (QVariantAnimation* fade : {fadingOut, fadingIn})
        fade->resume();
    ASSERT_TRUE(waitUntil(settled));
    EXPECT_EQ(opacityOf(6), 1.0);
    EXPECT_EQ(opacityOf(3), 0.0);
    // Only the old and the new row were repainted.
    EXPECT_EQ(repainted, QSet<int>({3, 6}));

    repainted.clear();
    // With the flag false the symbol becomes pause.fill, and only row 6 repaints.
    rig->player->hold(list.at(6), false);
    EXPECT_EQ(nowPlaying->symbol(), "pause.fill");
    ASSERT_TRUE(waitUntil(settled));
    EXPECT_EQ(repainted, QSet<int>({6}));

    // The position tick repaints nothing.
    repainted.clear();
    emit rig->player->currentTimeChanged();
    emit rig->player->currentProgressChanged();
    QCoreApplication::processEvents();
    EXPECT_TRUE(repainted.isEmpty());

    // No track: no row shows the symbol.
    rig->player->hold(std::nullopt, false);
    ASSERT_TRUE(waitUntil(settled));
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(opacityOf(r), 0.0) << r;
    // Every repaint named column 0 only.
    EXPECT_FALSE(otherColumns);
}
