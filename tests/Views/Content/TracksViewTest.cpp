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
        view.reset();
        rig.reset();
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
        EXPECT_GT(view->splitter()->mapTo(view.get(), QPoint(0, 0)).y(), 0);
    }
    rig->appState.setSearchText("");
    EXPECT_FALSE(view->isSearchHeaderShown());
}

TEST_F(TracksViewTest, LoadingDimsTheTableUnderASpinner)
{
    // Before any reload: no rows, half opacity, a spinner.
    EXPECT_EQ(view->table()->model()->rowCount(), 0);
    EXPECT_EQ(view->tableOpacity(), 0.5);
    ASSERT_NE(view->spinner(), nullptr);
    EXPECT_TRUE(view->spinner()->isVisible());

    rig->publishTracks(makeTracks(5));
    EXPECT_EQ(view->tableOpacity(), 1.0);
    EXPECT_EQ(view->spinner(), nullptr);
    EXPECT_EQ(view->findChildren<LoadingSpinnerView*>().size(), 0);

    // A reload dims it again meanwhile; the table still takes clicks.
    TracksTableView* table = view->table();
    const Track clicked = makeTracks(5).at(2);
    double opacityWhileLoading = 0;
    bool spinnerWhileLoading = false;
    QObject::connect(rig->librarian.get(), &Librarian::tracksLoadingChanged, view.get(), [&] {
        if (!rig->librarian->tracksLoading())
            return;
        opacityWhileLoading = view->tableOpacity();
        spinnerWhileLoading = view->spinner() && view->spinner()->isVisible();
        const QPoint at = table->visualRect(table->model()->index(2, TracksTableColumn::Title)).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    });
    await(rig->librarian->loadLibrary());
    EXPECT_EQ(opacityWhileLoading, 0.5);
    EXPECT_TRUE(spinnerWhileLoading);
    EXPECT_EQ(rig->appState.selectedTracks(), QSet<PersistentId>({clicked.id()}));
    EXPECT_EQ(view->tableOpacity(), 1.0);
    EXPECT_EQ(view->spinner(), nullptr);
}
