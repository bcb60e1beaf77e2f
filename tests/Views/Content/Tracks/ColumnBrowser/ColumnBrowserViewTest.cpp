/*
 * Tests the column browser that filters tracks by genre, artist and album. Static checks cover the
 * header text, the header text width, the blank-name rule and how model lists map to filter items.
 * Widget checks run over a LibraryBrowserRig that publishes lists and holds the AppState
 * selections. Each column header reads "Title (count)" or "Title (selected/count)". A column
 * writes its selection into AppState only on user clicks; publishing a list never writes it. The
 * fixture builds a fresh rig and a shown 900x300 browser for each test and destroys the browser
 * before the rig.
 */
#include "Views/Content/Tracks/ColumnBrowser/ColumnBrowserView.h"

#include "Views/Content/Tracks/ColumnBrowser/FilterColumnHeaderView.h"
#include "Views/Content/Tracks/ColumnBrowser/FilterColumnModel.h"
#include "Views/Content/Tracks/ColumnBrowser/FilterColumnView.h"
#include "support/LibraryBrowserRig.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// Ids built directly from a row number, for comparison with selections.
PersistentId genre(qint64 row) { return PersistentId(PersistentId::Entity::Genre, row); }
PersistentId artist(qint64 row) { return PersistentId(PersistentId::Entity::Artist, row); }

class ColumnBrowserViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The rig is built first because the browser is given pointers to its AppState and
        // Librarian.
        rig = std::make_unique<LibraryBrowserRig>();
        browser = std::make_unique<ColumnBrowserView>(&rig->appState, rig->librarian.get());
        browser->resize(900, 300);
        browser->show();
        // Waiting for exposure gives rows real on-screen rectangles for the simulated clicks.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
    }
    void TearDown() override
    {
        // The browser goes first, because it still holds pointers into the rig.
        browser.reset();
        rig.reset();
    }

    // Reads the display text of every row in the column's model, in row order.
    static QStringList rowTexts(const FilterColumnView* column)
    {
        QStringList texts;
        for (int r = 0; r < column->model()->rowCount(); ++r)
            texts.append(column->model()->index(r, 0).data().toString());
        return texts;
    }
    // Clicks the centre of the row's visual rectangle in the list viewport, so the row must
    // already be laid out. Modifiers give control-clicks and shift-clicks.
    void clickRow(FilterColumnView* column, int row, Qt::KeyboardModifiers modifiers = {})
    {
        QListView* list = column->list();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                          list->visualRect(column->model()->index(row, 0)).center());
    }

    std::unique_ptr<LibraryBrowserRig> rig;
    std::unique_ptr<ColumnBrowserView> browser;
};

} // namespace

TEST(FilterColumnHeaderTest, HeaderTexts)
{
    struct Case
    {
        QString title;
        qsizetype selected;
        qsizetype items;
        QString expected;
    };
    // The selected count appears only when it is nonzero. It may exceed the item count, as in
    // "3/2", which is the state left when a selection outlives a narrowed list.
    const QList<Case> cases = {
        {"Genres", 0, 12, "Genres (12)"},
        {"Genres", 2, 12, "Genres (2/12)"},
        {"Albums", 0, 0, "Albums (0)"},
        {"Artists", 3, 2, "Artists (3/2)"},
        {"Artists", 1, 1234567, "Artists (1/1234567)"},
        // Values are inserted once, as they stand.
        {"%1 %@ %lld", 1, 2, "%1 %@ %lld (1/2)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterColumnHeaderView::headerText(c.title, c.selected, c.items), c.expected) << c.expected.toStdString();
}

TEST(FilterColumnHeaderTest, TextFrameWidth)
{
    // Widths above 70 lose 70, so 300 gives 230 and 71 gives 1. Widths of 70 or less come back
    // unchanged.
    const QList<std::pair<int, int>> cases = {{300, 230}, {71, 1}, {70, 70}, {40, 40}, {0, 0}};
    for (const auto& [column, text] : cases)
        EXPECT_EQ(FilterColumnHeaderView::textWidth(column), text) << column;
}

TEST(FilterColumnHeaderTest, BlankNames)
{
    // Any kind of horizontal space counts as blank, but line breaks and separators do not. That is
    // why a genre named "\n" still gets a row below.
    const QList<std::pair<QString, bool>> cases = {
        {"", true},
        {" ", true},
        {"   ", true},
        {"\t \t", true},
        {QString(QChar(0x00A0)), true},            // no-break space
        {QString(QChar(0x2003)) + " ", true},      // em space
        {QString(QChar(0x3000)), true},            // ideographic space
        {"\n", false},
        {"\r\n", false},
        {QString(QChar(0x2028)), false},           // line separator
        {" a ", false},
        {QString(QChar(0x200B)), false},           // zero-width space is a format character
    };
    for (const auto& [name, blank] : cases)
        EXPECT_EQ(FilterColumnModel::isBlank(name), blank) << name.toStdString();
}

TEST(ColumnBrowserMappingTest, ItemsKeepTheListOrder)
{
    // Given out of name order, to show that prepareGenres keeps list order instead of sorting.
    const QList<Genre> genres = {makeGenre(2, "b"), makeGenre(1, "a"), makeGenre(3, "C")};
    const QList<ColumnFilterItem> items = ColumnBrowserView::prepareGenres(genres);
    ASSERT_EQ(items.size(), 3);
    // Items compare by id and name; a genre's item carries no image.
    EXPECT_EQ(items[0], ColumnFilterItem(genre(2), "b"));
    EXPECT_EQ(items[2], ColumnFilterItem(genre(3), "C"));
    EXPECT_FALSE(items[0].image);
    // Ordering is plain text order of the names.
    EXPECT_TRUE(items[2] < items[1]);

    // Album items take the album title as their name, not the artist.
    const QList<ColumnFilterItem> albums = ColumnBrowserView::prepareAlbums({makeAlbum(5, "Post", "Björk")});
    EXPECT_EQ(albums.value(0).name, "Post");
    EXPECT_EQ(ColumnBrowserView::prepareArtists({makeArtist(7, "Zed")}).value(0).id, artist(7));
}

TEST_F(ColumnBrowserViewTest, ShowsThePublishedLists)
{
    // Before anything is published, every count is zero and the clear button is hidden.
    EXPECT_EQ(browser->genresColumn()->header()->text(), "Genres (0)");
    EXPECT_EQ(browser->artistsColumn()->header()->text(), "Artists (0)");
    EXPECT_EQ(browser->albumsColumn()->header()->text(), "Albums (0)");
    EXPECT_FALSE(browser->genresColumn()->header()->clearButton()->isVisible());

    // Of the five genres, "  " and "\t" are blank and get no row, yet the header still counts all
    // five. "\n" and " jazz " are not blank and show exactly as given.
    rig->publishGenres({makeGenre(1, "Rock"), makeGenre(2, "  "), makeGenre(3, "\n"), makeGenre(4, " jazz "),
                        makeGenre(5, "\t")});
    rig->publishArtists({makeArtist(1, "Zed"), makeArtist(2, "Alan")});
    rig->publishAlbums({makeAlbum(1, "Post", "Björk")});
    EXPECT_EQ(browser->genresColumn()->header()->text(), "Genres (5)");
    EXPECT_EQ(rowTexts(browser->genresColumn()), QStringList({"Rock", "\n", " jazz "}));
    EXPECT_EQ(rowTexts(browser->artistsColumn()), QStringList({"Zed", "Alan"}));
    EXPECT_EQ(rowTexts(browser->albumsColumn()), QStringList({"Post"}));
    EXPECT_EQ(browser->albumsColumn()->header()->text(), "Albums (1)");
}

TEST_F(ColumnBrowserViewTest, RowClicksWriteTheColumnsSelection)
{
    rig->publishGenres({makeGenre(1, "Rock"), makeGenre(2, " "), makeGenre(3, "Jazz"), makeGenre(4, "Pop")});
    // Spies count selection writes per column, to show that only the genres selection changes.
    QSignalSpy genres(&rig->appState, &AppState::selectedGenresChanged);
    QSignalSpy artists(&rig->appState, &AppState::selectedArtistsChanged);
    FilterColumnView* column = browser->genresColumn();

    clickRow(column, 1); // "Jazz": the blank genre has no row
    EXPECT_EQ(rig->appState.selectedGenres(), QSet<PersistentId>({genre(3)}));
    // With the blank genre rowless, rows 0, 1 and 2 are Rock, Jazz and Pop, so this control-click
    // adds genre 4.
    clickRow(column, 2, Qt::ControlModifier);
    EXPECT_EQ(rig->appState.selectedGenres(), QSet<PersistentId>({genre(3), genre(4)}));
    // The "/4" counts the blank genre among the published four.
    EXPECT_EQ(column->header()->text(), "Genres (2/4)");
    EXPECT_TRUE(column->header()->clearButton()->isVisible());
    // Shift-click extends from row 2, the last row clicked, back to row 0, which adds Rock to the
    // selection.
    clickRow(column, 0, Qt::ShiftModifier);
    EXPECT_EQ(rig->appState.selectedGenres(), QSet<PersistentId>({genre(1), genre(3), genre(4)}));
    // One write per click and none for artists.
    EXPECT_EQ(genres.count(), 3);
    EXPECT_EQ(artists.count(), 0);
}

TEST_F(ColumnBrowserViewTest, SelectionsOutliveNarrowedLists)
{
    rig->publishArtists({makeArtist(1, "Alan"), makeArtist(2, "Björk"), makeArtist(3, "Zed")});
    FilterColumnView* column = browser->artistsColumn();
    // All three artists are selected before the spy starts counting.
    clickRow(column, 0);
    clickRow(column, 1, Qt::ControlModifier);
    clickRow(column, 2, Qt::ControlModifier);
    QSignalSpy artists(&rig->appState, &AppState::selectedArtistsChanged);

    // A reload narrows the list: the selection is neither pruned nor written.
    rig->publishArtists({makeArtist(3, "Zed"), makeArtist(4, "Nina")});
    // Three ids stay selected against two listed. Only Zed is both selected and listed, so only
    // row 0 shows as selected.
    EXPECT_EQ(column->header()->text(), "Artists (3/2)");
    ASSERT_EQ(column->list()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(column->list()->selectionModel()->selectedRows().first().row(), 0);
    EXPECT_EQ(artists.count(), 0);

    // Adding a row keeps the unlisted ids; a plain click replaces them all.
    clickRow(column, 1, Qt::ControlModifier);
    // Control-click on Nina (row 1) adds id 4 to the stored ids 1, 2 and 3, which are kept
    // although two of them are not listed.
    EXPECT_EQ(rig->appState.selectedArtists(), QSet<PersistentId>({artist(1), artist(2), artist(3), artist(4)}));
    clickRow(column, 1);
    // A plain click on the same row keeps only id 4.
    EXPECT_EQ(rig->appState.selectedArtists(), QSet<PersistentId>({artist(4)}));

    // Listed again, a selected id shows selected again.
    rig->appState.setSelectedArtists({artist(1), artist(4)});
    rig->publishArtists({makeArtist(1, "Alan"), makeArtist(4, "Nina")});
    // Ids 1 and 4 are both listed now, so both rows show as selected.
    EXPECT_EQ(column->list()->selectionModel()->selectedRows().size(), 2);
}

TEST_F(ColumnBrowserViewTest, ClearButton)
{
    rig->publishGenres({makeGenre(1, "Rock"), makeGenre(2, "Jazz")});
    rig->publishArtists({makeArtist(1, "Alan")});
    FilterColumnView* genres = browser->genresColumn();
    FilterColumnHeaderView* header = genres->header();
    QAbstractButton* clear = header->clearButton();
    // A selected artist is set to show that clearing genres leaves the other columns alone.
    rig->appState.setSelectedArtists({artist(1)});
    EXPECT_FALSE(clear->isVisible());

    clickRow(genres, 0);
    ASSERT_TRUE(clear->isVisible());
    EXPECT_EQ(clear->cursor().shape(), Qt::PointingHandCursor);
    // The button rests at half opacity and turns fully opaque while hovered.
    EXPECT_EQ(header->clearButtonOpacity(), 0.5);
    // Enter and leave events are sent straight to the button, so no real pointer movement is
    // needed.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), clear->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(clear, &enter);
    EXPECT_TRUE(header->hoverReset());
    EXPECT_EQ(header->clearButtonOpacity(), 1.0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(clear, &leave);
    EXPECT_EQ(header->clearButtonOpacity(), 0.5);

    // Clearing empties the genres selection in AppState and in the list, hides the button and
    // drops the selected count from the header.
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(rig->appState.selectedGenres().isEmpty());
    EXPECT_EQ(rig->appState.selectedArtists(), QSet<PersistentId>({artist(1)}));
    EXPECT_FALSE(clear->isVisible());
    EXPECT_TRUE(genres->list()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(header->text(), "Genres (2)");

    // Deselecting the last row removes the button too.
    clickRow(genres, 1);
    EXPECT_TRUE(clear->isVisible());
    // Control-clicking the only selected row deselects it, which empties the selection just as the
    // clear button does.
    clickRow(genres, 1, Qt::ControlModifier);
    EXPECT_TRUE(rig->appState.selectedGenres().isEmpty());
    EXPECT_FALSE(clear->isVisible());
}
