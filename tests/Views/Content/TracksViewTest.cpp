/*
 * Tests the tracks view built on a LibraryBrowserRig. It checks the search header that appears and
 * pushes the splitter down while the app state holds search text. It also checks the loading
 * overlay, which dims the table to about half opacity under a spinner until tracks are published
 * or a reload ends. SetUp gives each test a fresh rig and a shown 1000x700 view. The pixel helpers
 * compare the table as the view composes it with the table's own grab, to measure dimming and
 * spinner spokes.
 */
#include "Views/Content/TracksView.h"

#include "Views/Content/Tracks/ColumnBrowser/ColumnBrowserView.h"
#include "Views/Content/Tracks/LoadingSpinnerView.h"
#include "Views/Content/Tracks/TracksTableColumn.h"
#include "Views/Content/Tracks/TracksTableView.h"
#include "support/LibraryBrowserRig.h"
#include "support/TrackLists.h"

#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace TestSupport;

namespace {

class TracksViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig = std::make_unique<LibraryBrowserRig>();
        view = std::make_unique<TracksView>(&rig->appState, rig->librarian.get(), rig->dj.get());
        view->resize(1000, 700);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        // The view goes first because it was built with raw pointers to the rig's app state,
        // librarian and dj.
        view.reset();
        rig.reset();
    }

    // The table as the screen draws it, overlays included, and as the table draws itself.
    QImage tableShown() const
    {
        TracksTableView* table = view->table();
        // Grabbing the view over the table's rectangle takes in anything the view paints on top of
        // the table. RGB32 matches the format of tableItself, so pixels compare one to one.
        return view->grab(QRect(table->mapTo(view.get(), QPoint()), table->size())).toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage tableItself() const { return view->table()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QRect spinnerArea() const
    {
        LoadingSpinnerView* spinner = view->spinner();
        if (!spinner)
            return {};
        const QPoint table = view->table()->mapTo(view.get(), QPoint());
        // The spinner's offset in the view minus the table's offset gives its rectangle in table
        // coordinates, the same space the two table images use. Without a spinner the rectangle is
        // empty and excludes nothing.
        return {spinner->mapTo(view.get(), QPoint()) - table, spinner->size()};
    }

    // The opacity the table shows at over the window's colour, measured on the pixels that stand
    // out from that colour (the spinner's left out): 1 when it shows as it draws itself.
    double drawnOpacity() const
    {
        const QImage shown = tableShown(), itself = tableItself();
        const QColor window = view->palette().color(QPalette::Window);
        const QRect spinner = spinnerArea();
        std::vector<double> ratios;
        for (int y = 0; y < itself.height(); ++y)
            for (int x = 0; x < itself.width(); ++x) {
                if (spinner.contains(x, y))
                    continue;
                const QColor own = itself.pixelColor(x, y), drawn = shown.pixelColor(x, y);
                for (const auto channel : {&QColor::red, &QColor::green, &QColor::blue}) {
                    // Only channels that differ from the window colour by 60 or more count, so
                    // faint pixels add no noise. For example, own 40, window 240 and drawn 140
                    // give (140-240)/(40-240) = 0.5.
                    const int difference = (own.*channel)() - (window.*channel)();
                    if (std::abs(difference) >= 60)
                        ratios.push_back(double((drawn.*channel)() - (window.*channel)()) / difference);
                }
            }
        // -1 means no pixel qualified, and it fails both the near-0.5 and near-1.0 expectations.
        if (ratios.empty())
            return -1;
        // nth_element puts the median at the middle index, so a few blended edge pixels cannot
        // pull the result.
        std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
        return ratios[ratios.size() / 2];
    }

    // Whether the spinner's spokes are drawn over the dimmed table.
    bool spinnerDrawn() const
    {
        const QRect area = spinnerArea();
        if (area.isEmpty())
            return false;
        const QImage shown = tableShown(), itself = tableItself();
        const QColor window = view->palette().color(QPalette::Window);
        int marked = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor drawn = shown.pixelColor(x, y), own = itself.pixelColor(x, y);
                // This is the lightness a table pixel would have at half opacity over the window:
                // own 40 and window 240 give 140. Pixels 60 or more away from it are taken as
                // spoke pixels.
                const int dimmed = (own.lightness() + window.lightness()) / 2;
                marked += std::abs(drawn.lightness() - dimmed) >= 60;
            }
        return marked >= 20;
    }

    std::unique_ptr<LibraryBrowserRig> rig;
    std::unique_ptr<TracksView> view;
};

} // namespace

TEST_F(TracksViewTest, SearchHeaderFollowsTheSearchText)
{
    EXPECT_FALSE(view->isSearchHeaderShown());
    // The column browser starts at the top, after the 1-point strip.
    EXPECT_EQ(view->splitter()->mapTo(view.get(), QPoint(0, 0)), QPoint(1, 0));
    EXPECT_EQ(view->splitter()->widget(0), view->columnBrowser());

    // The search text goes into the header verbatim, so spaces, format-like markers and quotes are
    // neither substituted nor escaped.
    const QList<std::pair<QString, QString>> cases = {
        {"Ro", "Search results for \"Ro\""},
        {" ", "Search results for \" \""},
        {"%1 and %@", "Search results for \"%1 and %@\""},
        {"\"quoted\"", "Search results for \"\"quoted\"\""},
    };
    for (const auto& [search, header] : cases) {
        rig->appState.setSearchText(search);
        EXPECT_TRUE(view->isSearchHeaderShown()) << search.toStdString();
        EXPECT_EQ(view->searchHeaderTextShown(), header);
        // A shown header moves the splitter below the top edge.
        EXPECT_GT(view->splitter()->mapTo(view.get(), QPoint(0, 0)).y(), 0);
    }
    rig->appState.setSearchText("");
    EXPECT_FALSE(view->isSearchHeaderShown());
}

TEST_F(TracksViewTest, LoadingDimsTheTableUnderASpinner)
{
    // Before any reload: no rows, half opacity, a spinner.
    EXPECT_EQ(view->table()->model()->rowCount(), 0);
    EXPECT_NEAR(drawnOpacity(), 0.5, 0.05);
    ASSERT_NE(view->spinner(), nullptr);
    EXPECT_TRUE(view->spinner()->isVisible());
    EXPECT_TRUE(spinnerDrawn());

    rig->publishTracks(makeTracks(5));
    EXPECT_NEAR(drawnOpacity(), 1.0, 0.02);
    EXPECT_EQ(view->spinner(), nullptr);
    EXPECT_EQ(view->findChildren<LoadingSpinnerView*>().size(), 0);

    // A reload dims it again meanwhile; the table still takes clicks.
    TracksTableView* table = view->table();
    const Track clicked = makeTracks(5).at(2);
    double opacityWhileLoading = 0;
    bool spinnerWhileLoading = false;
    // The slot acts only when loading starts, which is the one moment the dim overlay and spinner
    // are up. It measures then and clicks the Title cell of row 2 to prove the dimmed table still
    // takes input.
    QObject::connect(rig->librarian.get(), &Librarian::tracksLoadingChanged, view.get(), [&] {
        if (!rig->librarian->tracksLoading())
            return;
        opacityWhileLoading = drawnOpacity();
        spinnerWhileLoading = view->spinner() && view->spinner()->isVisible() && spinnerDrawn();
        const QPoint at = table->visualRect(table->model()->index(2, TracksTableColumn::Title)).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    });
    await(rig->librarian->loadLibrary());
    EXPECT_NEAR(opacityWhileLoading, 0.5, 0.05);
    EXPECT_TRUE(spinnerWhileLoading);
    // This compares against a fresh makeTracks(5), so it relies on makeTracks giving the same ids
    // on each call.
    EXPECT_EQ(rig->appState.selectedTracks(), QSet<PersistentId>({clicked.id()}));
    EXPECT_NEAR(drawnOpacity(), 1.0, 0.02);
    EXPECT_EQ(view->spinner(), nullptr);
}
