/*
 * Tests GalleryView and GalleryItemView as real Qt widgets under GoogleTest. Items are cut into
 * rows of four tiles. A tile starts loading its picture when at least half of it comes into view.
 * Setting new items keeps rows that did not change. The Loads helper gives each item a loader that
 * records one unfinished QPromise per call, so a test decides when and how each load ends by
 * finishing, failing or cancelling the n-th call made for an id. The fixture declares loads before
 * gallery, so the gallery is destroyed first while every recorded promise still exists.
 */
#include "Components/Gallery/GalleryItemView.h"
#include "Components/Gallery/GalleryView.h"
#include "support/TestSupport.h"

#include <QPointer>
#include <QPromise>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace TestSupport;

namespace {

using Picture = std::optional<ArtworkImage>;

// Loaders whose results the test hands out, one pending promise per call.
class Loads
{
public:
    // Returns a loader that, each time it is called, starts a new promise, records it under the id
    // and returns its still-running future. The lambda captures this, so this Loads must outlive
    // every gallery that can call it.
    GalleryItem::Loader loader(const QString& id)
    {
        return [this, id] {
            // Held through a shared pointer so the promise keeps one address while m_calls grows
            // and reallocates.
            auto promise = std::make_shared<QPromise<Picture>>();
            // Started here so the future counts as running until finishWith calls finish.
            promise->start();
            m_calls.push_back({id, promise});
            return promise->future();
        };
    }

    // Counts every call ever made for the id, whether it is pending or has ended.
    int calls(const QString& id) const
    {
        int n = 0;
        for (const auto& call : m_calls)
            n += call.id == id;
        return n;
    }
    int total() const { return int(m_calls.size()); }

    // Finishes the n-th call made for the id (in call order).
    void finish(const QString& id, int n, const Picture& picture) { finishWith(id, n, [&](auto& p) { p.addResult(picture); }); }
    // Stores a std::runtime_error as the call's exception, so the future ends in failure with no
    // result.
    void fail(const QString& id, int n)
    {
        finishWith(id, n, [](auto& p) { p.setException(std::make_exception_ptr(std::runtime_error("no picture"))); });
    }
    // Cancels through the future before finishWith calls finish on the promise.
    void cancel(const QString& id, int n)
    {
        finishWith(id, n, [](auto& p) { p.future().cancel(); });
    }

private:
    // Walks the calls in order and decrements n at each call with a matching id, so the call
    // chosen is the one at zero-based position n among that id's calls. For example, with calls a,
    // b, a and n = 1, the second a is chosen. The action runs before finish, so the result or
    // exception is set while the future is still running.
    template <typename F>
    void finishWith(const QString& id, int n, F action)
    {
        for (auto& call : m_calls)
            if (call.id == id && n-- == 0) {
                action(*call.promise);
                call.promise->finish();
                return;
            }
        // Reached only when fewer than n + 1 calls were made for the id. Nothing is finished, and
        // the test is marked failed.
        ADD_FAILURE() << "no call " << n << " for " << id.toStdString();
    }

    struct Call
    {
        QString id;
        std::shared_ptr<QPromise<Picture>> promise;
    };
    std::vector<Call> m_calls;
};

// Builds an ARGB32 image filled with a single colour, 64 by 64 unless a size is given.
QImage solid(QColor color, QSize size = {64, 64})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Used as both the id and the title of generated items, so a tile can be matched to its item's
// index.
QString name(int i)
{
    return QStringLiteral("Item %1").arg(i);
}

// Builds count items numbered from `from`, each with no starting picture. Without a Loads, every
// item gets a default-constructed loader.
QList<GalleryItem> makeItems(int count, Loads* loads = nullptr, int from = 0)
{
    QList<GalleryItem> items;
    for (int i = from; i < from + count; ++i)
        items.append(GalleryItem(name(i), name(i), std::nullopt, loads ? loads->loader(name(i)) : GalleryItem::Loader()));
    return items;
}

class GalleryViewTest : public ::testing::Test
{
protected:
    // Shows the gallery at a size where the first row is fully in view.
    void show(int height = 450)
    {
        gallery.resize(1300, height);
        gallery.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    }

    // Hides the gallery and shows it again, running only the event loop in between.
    void showAgain()
    {
        gallery.hide();
        // Runs the event loop so the hide is processed before the gallery is shown again.
        QCoreApplication::processEvents();
        gallery.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    }

    // Scrolls so that the given share (0..1) of a row's height is in view at the top edge.
    void showShareOfRow(qsizetype row, double share)
    {
        // For example, a row 200 pixels high and share 0.4 give ceil(80) = 80 and hidden = 120.
        // Scrolling to top + 120 leaves the row's bottom 80 pixels at the top of the view.
        // Rounding up means share 0.5 never ends up a pixel short of half.
        const QRect rect = gallery.rowRect(row);
        const int hidden = rect.height() - int(std::ceil(share * rect.height()));
        gallery.verticalScrollBar()->setValue(rect.top() + hidden);
    }

    void scrollTo(qsizetype row) { gallery.verticalScrollBar()->setValue(gallery.rowRect(row).top()); }
    // QRect::bottom is the row's last pixel, so bottom + 1 puts the whole row just above the
    // viewport.
    void scrollAway(qsizetype fromRow) { gallery.verticalScrollBar()->setValue(gallery.rowRect(fromRow).bottom() + 1); }

    // Returns the result of waitUntil so callers can ASSERT on it instead of blocking forever.
    bool settled(GalleryItemView* tile)
    {
        return waitUntil([tile] { return !tile->isImageLoading(); });
    }

    Loads loads;
    // Starts with no items. Every tile is expected to carry this icon name.
    GalleryView gallery{{}, QStringLiteral("music.microphone")};
};

} // namespace

TEST(GalleryItemTest, EqualityIsByIdAlone)
{
    const GalleryItem a(QStringLiteral("x"), QStringLiteral("one"));
    EXPECT_EQ(a, GalleryItem(QStringLiteral("x"), QStringLiteral("two"), solid(Qt::red)));
    EXPECT_NE(a, GalleryItem(QStringLiteral("y"), QStringLiteral("one")));
    // An item with no id differs from one with an id, but two items without ids compare equal
    // whatever their titles.
    EXPECT_NE(a, GalleryItem(std::nullopt, QStringLiteral("one")));
    EXPECT_EQ(GalleryItem(), GalleryItem(std::nullopt, QStringLiteral("t")));
    EXPECT_EQ(qHash(a), qHash(GalleryItem(QStringLiteral("x"), QStringLiteral("one"))));
}

TEST_F(GalleryViewTest, CutsItemsIntoRowsOfFour)
{
    const struct
    {
        int count;
        QList<qsizetype> rows;
    } cases[] = {{0, {}}, {1, {1}}, {4, {4}}, {5, {4, 1}}, {8, {4, 4}}, {9, {4, 4, 1}}};
    show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        gallery.setItems(makeItems(c.count));
        QList<qsizetype> sizes;
        for (qsizetype r = 0; r < gallery.rowCount(); ++r) {
            sizes.append(gallery.rowSize(r));
            const auto tiles = gallery.rowTiles(r);
            ASSERT_EQ(tiles.size(), gallery.rowSize(r));
            for (qsizetype i = 0; i < tiles.size(); ++i) {
                // Item r * 4 + i must sit at position i of row r, which holds only if every full
                // row has four tiles.
                EXPECT_EQ(tiles[i]->title(), name(int(r * 4 + i)));
                EXPECT_EQ(tiles[i]->icon(), QStringLiteral("music.microphone"));
                EXPECT_EQ(tiles[i]->geometry().top(), gallery.rowRect(r).top());
                if (i > 0) {
                    // Tiles in a row go left to right, each starting past the previous one's right
                    // edge.
                    EXPECT_GT(tiles[i]->x(), tiles[i - 1]->geometry().right());
                }
            }
        }
        EXPECT_EQ(sizes, c.rows);
        // One past the last item has no tile.
        EXPECT_EQ(gallery.tileAt(c.count), nullptr);
    }
}

TEST_F(GalleryViewTest, ScrollsVerticallyOnly)
{
    gallery.setItems(makeItems(40));
    // Exactly one full row wide, so all four tiles of a row fit.
    gallery.resize(gallery.fullRowWidth(), 450);
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    ASSERT_TRUE(gallery.verticalScrollBar()->isVisible());
    const QRect view = gallery.viewport()->rect();
    for (qsizetype i = 0; i < GalleryView::columns; ++i)
        EXPECT_TRUE(view.contains(QRect(gallery.tileAt(i)->mapTo(gallery.viewport(), QPoint()), gallery.tileAt(i)->size())))
            << i;
    EXPECT_FALSE(gallery.horizontalScrollBar()->isVisible());

    // Narrower than a row: the row is cut at the right, and neither a bar nor a sideways wheel
    // moves it.
    gallery.resize(gallery.fullRowWidth() - 200, 450);
    // Waits until the viewport is narrower than the first row's right edge, so the row really is
    // cut off.
    ASSERT_TRUE(waitUntil([&] { return gallery.viewport()->width() < gallery.rowRect(0).right(); }));
    EXPECT_FALSE(gallery.horizontalScrollBar()->isVisible());
    const QPoint at = gallery.viewport()->rect().center();
    // A pure horizontal angle delta of -240, which is two standard 120-unit wheel notches.
    QWheelEvent sideways(at, gallery.viewport()->mapToGlobal(at), QPoint(), QPoint(-240, 0), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(gallery.viewport(), &sideways);
    // Neither the content widget nor the first tile moved sideways.
    EXPECT_EQ(gallery.widget()->x(), 0);
    EXPECT_EQ(gallery.tileAt(0)->mapTo(gallery.viewport(), QPoint()).x(), gallery.rowRect(0).left());
}

TEST_F(GalleryViewTest, TileWithoutTitleOrLoaderShowsPlaceholderOnly)
{
    // The first item has no id, title or loader. The second has an id and title but no loader.
    gallery.setItems({GalleryItem(), GalleryItem(QStringLiteral("b"), QStringLiteral("B"))});
    show();
    for (qsizetype i = 0; i < 2; ++i) {
        GalleryItemView* tile = gallery.tileAt(i);
        EXPECT_TRUE(gallery.isTileVisible(i));
        EXPECT_FALSE(tile->isImageLoading());
        EXPECT_FALSE(tile->isSpinnerShown());
        EXPECT_FALSE(tile->image());
        // Checked for the untitled tile too, so an empty title does not shrink the tile.
        EXPECT_EQ(tile->size(), GalleryItemView::tileSize(tile->font())); // the title line is kept
    }
    EXPECT_EQ(gallery.tileAt(0)->title(), QString());
}

TEST_F(GalleryViewTest, LoadsOnceHalfOfTheTileIsInView)
{
    gallery.setItems(makeItems(40, &loads));
    show(400);
    // At this height the first row is in view as soon as the gallery is shown.
    ASSERT_EQ(loads.calls(name(0)), 1);
    const qsizetype row = 6;
    const struct
    {
        double share;
        bool visible;
    } cases[] = {{0.0, false}, {0.4, false}, {0.49, false}, {0.5, true}, {0.75, true}, {1.0, true}};
    // Counts appearances of at least half a row, since each case first scrolls the row fully away.
    // The cases 0.0, 0.4 and 0.49 leave it at 0, then 0.5, 0.75 and 1.0 bring it to 1, 2 and 3.
    int expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.share);
        scrollAway(row); // the row goes out of view entirely
        ASSERT_FALSE(gallery.isTileVisible(row * 4));
        showShareOfRow(row, c.share);
        EXPECT_EQ(gallery.isTileVisible(row * 4), c.visible);
        expected += c.visible;
        for (qsizetype i = row * 4; i < row * 4 + 4; ++i) {
            const QString id = name(int(i));
            ASSERT_EQ(loads.calls(id), expected) << id.toStdString();
            EXPECT_EQ(gallery.tileAt(i)->isImageLoading(), c.visible);
            if (c.visible) {
                loads.finish(id, expected - 1, std::nullopt); // none: the next appearance tries again
                ASSERT_TRUE(settled(gallery.tileAt(i)));
            }
        }
    }
}

TEST_F(GalleryViewTest, PicturesLoadAndNoneRetriesOnNextAppearance)
{
    gallery.setItems(makeItems(40, &loads));
    show(400);
    GalleryItemView* tile = gallery.tileAt(0);
    ASSERT_EQ(loads.calls(name(0)), 1);
    EXPECT_TRUE(tile->isSpinnerShown());

    // Moving while staying in view starts nothing.
    gallery.verticalScrollBar()->setValue(10);
    EXPECT_EQ(loads.calls(name(0)), 1);

    loads.finish(name(0), 0, std::nullopt);
    ASSERT_TRUE(settled(tile));
    EXPECT_FALSE(tile->isSpinnerShown());
    EXPECT_FALSE(tile->image());

    // Out and back in: a second try, which brings a picture.
    scrollAway(0);
    scrollTo(0);
    ASSERT_EQ(loads.calls(name(0)), 2);
    loads.finish(name(0), 1, solid(Qt::red));
    ASSERT_TRUE(settled(tile));
    ASSERT_TRUE(tile->image());

    // A tile with its picture never loads again, whatever comes into view; its neighbours, still
    // without one, try again each time.
    scrollAway(0);
    scrollTo(0);
    // The first load for item 1 never ends, yet the first showing and each of the two scroll-backs
    // started a new call, for three in all.
    ASSERT_EQ(loads.calls(name(1)), 3);
    showAgain();
    // Polled because the load after showing again starts later, not inside show.
    ASSERT_TRUE(waitUntil([&] { return loads.calls(name(1)) == 4; }));
    // Item 0 already has its picture, so showing again starts no call for it.
    EXPECT_EQ(loads.calls(name(0)), 2);
    EXPECT_TRUE(tile->image());
}

TEST_F(GalleryViewTest, ShowingTheGalleryAgainCountsAsComingIntoView)
{
    gallery.setItems(makeItems(1, &loads));
    show();
    loads.finish(name(0), 0, std::nullopt);
    ASSERT_TRUE(settled(gallery.tileAt(0)));
    gallery.hide();
    EXPECT_FALSE(gallery.isTileVisible(0));
    EXPECT_EQ(loads.calls(name(0)), 1);
    QCoreApplication::processEvents();
    gallery.show();
    ASSERT_TRUE(waitUntil([&] { return loads.calls(name(0)) == 2; }));
    EXPECT_TRUE(gallery.isTileVisible(0));
}

TEST_F(GalleryViewTest, OverlappingLoadsLastResultWinsFirstEndStopsSpinner)
{
    gallery.setItems(makeItems(40, &loads));
    show(400);
    GalleryItemView* tile = gallery.tileAt(0);
    scrollAway(0);
    scrollTo(0);
    ASSERT_EQ(loads.calls(name(0)), 2); // no check for a running load

    // The second call ends first: the spinner stops and a picture shows even though the first call
    // is still pending.
    loads.finish(name(0), 1, solid(Qt::blue));
    ASSERT_TRUE(settled(tile));
    EXPECT_FALSE(tile->isSpinnerShown());
    ASSERT_TRUE(tile->image());
    loads.finish(name(0), 0, solid(Qt::green));
    // The older call ends last, and its green picture replaces the blue one.
    ASSERT_TRUE(waitUntil([&] { return tile->image()->pixelColor(125, 125) == QColor(Qt::green); }));
}

TEST_F(GalleryViewTest, FailedOrCancelledLoadClearsTheSpinner)
{
    gallery.setItems(makeItems(2, &loads));
    show();
    loads.fail(name(0), 0);
    loads.cancel(name(1), 0);
    for (qsizetype i = 0; i < 2; ++i) {
        ASSERT_TRUE(settled(gallery.tileAt(i)));
        EXPECT_FALSE(gallery.tileAt(i)->isSpinnerShown());
        EXPECT_FALSE(gallery.tileAt(i)->image());
    }

    // A loader that throws while starting leaves the tile as it was.
    gallery.setItems({GalleryItem(QStringLiteral("x"), QStringLiteral("x"), std::nullopt,
                                  []() -> QFuture<Picture> { throw std::runtime_error("broken"); })});
    // Checked at once, with no event loop between setting the items and the check.
    EXPECT_FALSE(gallery.tileAt(0)->isImageLoading());
}

TEST_F(GalleryViewTest, PictureIsKeptAtDisplaySizeAndStretched)
{
    // A wide picture, left half red and right half blue.
    QImage wide = solid(Qt::red, {1600, 400});
    // Every pixel from x = 800 to the right edge is blue.
    for (int y = 0; y < wide.height(); ++y)
        for (int x = 800; x < wide.width(); ++x)
            wide.setPixelColor(x, y, Qt::blue);
    gallery.setItems({GalleryItem(QStringLiteral("a"), QStringLiteral("a"), std::nullopt, loads.loader("a")),
                      GalleryItem(QStringLiteral("b"), QStringLiteral("b"), solid(Qt::green, {10, 30}))});
    show();
    loads.finish("a", 0, wide);
    GalleryItemView* tile = gallery.tileAt(0);
    ASSERT_TRUE(settled(tile));
    ASSERT_TRUE(tile->image());
    const qreal ratio = tile->devicePixelRatioF();
    // The stored picture is square at the display size in device pixels: with a ratio of 2, each
    // side is twice pictureSize.
    const int side = qRound(GalleryItemView::pictureSize * ratio);
    EXPECT_EQ(tile->image()->size(), QSize(side, side));
    EXPECT_EQ(tile->image()->pixelColor(side / 4, side / 2), QColor(Qt::red));
    EXPECT_EQ(tile->image()->pixelColor(3 * side / 4, side / 2), QColor(Qt::blue));

    // A picture given from the start shows at once, with nothing to load.
    GalleryItemView* given = gallery.tileAt(1);
    ASSERT_TRUE(given->image());
    // A 10 by 30 picture given up front is scaled to the same square.
    EXPECT_EQ(given->image()->size(), QSize(side, side));
    EXPECT_EQ(given->image()->pixelColor(side / 2, side / 2), QColor(Qt::green));
}

TEST_F(GalleryViewTest, RepublishKeepsUnchangedRowsAndTheirPictures)
{
    // Rows: [0..3] [4..7] [0..3 again] [12]
    auto items = [&](int secondFrom) {
        QList<GalleryItem> list = makeItems(4, &loads);
        list += makeItems(4, &loads, secondFrom);
        list += makeItems(4, &loads);
        list += makeItems(1, &loads, 12);
        return list;
    };
    gallery.setItems(items(4));
    // Tall enough for all four rows, including the single tile for item 12.
    show(1800);
    ASSERT_TRUE(gallery.isTileVisible(12));
    // Ids 0 to 3 appear in two rows, so each has two calls, and both are finished.
    for (int id : {0, 1, 2, 3})
        for (int n = 0; n < 2; ++n)
            loads.finish(name(id), n, solid(Qt::red));
    for (int id : {4, 5, 6, 7, 12})
        loads.finish(name(id), 0, solid(Qt::blue));
    QList<QPointer<GalleryItemView>> before;
    for (qsizetype i = 0; i < 13; ++i) {
        before.append(gallery.tileAt(i));
        ASSERT_TRUE(settled(before.last()));
        ASSERT_TRUE(before.last()->image());
    }

    // The second row changes; the last row moves up after a dropped row.
    QList<GalleryItem> next = items(5);
    // items(5) makes the second row 5 to 8. Removing positions 8 to 11 drops the repeated third
    // row, leaving rows 0..3, 5..8 and 12.
    next.remove(8, 4);
    gallery.setItems(next);
    ASSERT_EQ(gallery.rowCount(), 3);
    for (qsizetype i = 0; i < 4; ++i) {
        // The unchanged first row keeps the same tile objects, not just equal ones.
        EXPECT_EQ(gallery.tileAt(i), before[i]) << i;
        EXPECT_TRUE(gallery.tileAt(i)->image());
    }
    // Item 12 moves from the fourth row to the third yet keeps its tile, picture and the new row's
    // top.
    EXPECT_EQ(gallery.tileAt(8), before[12].data());
    EXPECT_TRUE(gallery.tileAt(8)->image());
    EXPECT_EQ(gallery.tileAt(8)->y(), gallery.rowRect(2).top());
    for (qsizetype i = 4; i < 8; ++i) {
        EXPECT_TRUE(before[i].isNull()) << i; // changed row: tiles gone
        EXPECT_FALSE(gallery.tileAt(i)->image());
        // The second row now starts at item 5, so position i shows name(i + 1).
        EXPECT_EQ(gallery.tileAt(i)->title(), name(int(i) + 1));
    }
    // One of the two repeated rows was dropped; the other kept its tiles.
    int kept = 0;
    for (qsizetype i = 8; i < 12; ++i)
        kept += !before[i].isNull();
    EXPECT_EQ(kept, 0);
    // New tiles load once they come into view.
    EXPECT_EQ(loads.calls(name(8)), 1);
}

TEST_F(GalleryViewTest, KeptTileTakesTheNewLoader)
{
    gallery.setItems(makeItems(1, &loads));
    show();
    loads.finish(name(0), 0, std::nullopt);
    ASSERT_TRUE(settled(gallery.tileAt(0)));
    Loads other;
    // Ids are unchanged, so the tile is kept, but its next load must use the loader from other.
    gallery.setItems(makeItems(1, &other));
    showAgain();
    ASSERT_TRUE(waitUntil([&] { return other.calls(name(0)) == 1; }));
    EXPECT_EQ(loads.calls(name(0)), 1);
}

TEST_F(GalleryViewTest, TileDestroyedWhileItsPictureLoads)
{
    gallery.setItems(makeItems(8, &loads));
    show();
    QPointer<GalleryItemView> tile = gallery.tileAt(0);
    ASSERT_TRUE(tile->isImageLoading());
    // Ids 100 to 107 match none of the old ones, so every old tile is deleted and the QPointer
    // clears.
    gallery.setItems(makeItems(8, &loads, 100)); // every row changes
    EXPECT_TRUE(tile.isNull());
    // These loads end after their tiles are gone.
    loads.finish(name(0), 0, solid(Qt::red));
    loads.fail(name(1), 0);
    {
        // A second gallery shown at full size and destroyed at the end of this block while its
        // load for item 200 is still pending.
        auto doomed = std::make_unique<GalleryView>(makeItems(4, &loads, 200), QStringLiteral("music.microphone"));
        doomed->resize(1300, 450);
        doomed->show();
        ASSERT_TRUE(waitUntil([&] { return loads.calls(name(200)) == 1; }));
    }
    // Ends the load of a tile whose whole gallery has been destroyed.
    loads.finish(name(200), 0, solid(Qt::red));
    for (const QString& id : {name(2), name(3)})
        loads.finish(id, 0, std::nullopt);
    // Continuations run in order: once a live tile has settled, those of the dead ones have run
    // (the sanitizer watches that none touched a deleted tile).
    loads.finish(name(100), 0, solid(Qt::red));
    ASSERT_TRUE(settled(gallery.tileAt(0)));
    EXPECT_TRUE(gallery.tileAt(0)->image());
}

TEST_F(GalleryViewTest, TilesFarDownAreBuiltAndLoadedWhenScrolledTo)
{
    // 2001 items give 501 rows, and the last row holds only item 2000.
    gallery.setItems(makeItems(2001, &loads));
    show(700);
    const int early = loads.total();
    EXPECT_GT(early, 0);
    // Fewer than 40 loader calls after showing at 700 pixels high, out of 2001 items.
    EXPECT_LT(early, 40); // only what is in view
    gallery.verticalScrollBar()->setValue(gallery.verticalScrollBar()->maximum());
    EXPECT_TRUE(gallery.isTileVisible(2000));
    EXPECT_EQ(loads.calls(name(2000)), 1);
    // Jumping straight to the bottom skips the middle, so item 1000 is never loaded.
    EXPECT_EQ(loads.calls(name(1000)), 0);
    EXPECT_TRUE(gallery.tileAt(2000)->isSpinnerShown());
}

TEST_F(GalleryViewTest, FarPicturesArePackedAndComeBackWithoutLoading)
{
    gallery.setItems(makeItems(400, &loads));
    show(700);
    loads.finish(name(0), 0, solid(QColor(200, 40, 40)));
    loads.finish(name(2), 0, solid(QColor(0, 0, 255, 100))); // see-through: never packed
    GalleryItemView* tile = gallery.tileAt(0);
    ASSERT_TRUE(settled(tile));
    ASSERT_TRUE(settled(gallery.tileAt(2)));
    // Not packed while still in view.
    EXPECT_FALSE(tile->isImagePacked());

    gallery.verticalScrollBar()->setValue(gallery.verticalScrollBar()->maximum());
    // Far away, the picture is packed but kept, and its colour survives within 4 per channel.
    EXPECT_TRUE(tile->isImagePacked());
    EXPECT_TRUE(tile->hasImage());
    const QColor packed = tile->image()->pixelColor(125, 125);
    EXPECT_NEAR(packed.red(), 200, 4);
    EXPECT_NEAR(packed.green(), 40, 4);
    EXPECT_FALSE(gallery.tileAt(2)->isImagePacked());
    EXPECT_EQ(gallery.tileAt(2)->image()->pixelColor(125, 125).alpha(), 100);

    // A load that ends while its tile is far away is packed on the next pass.
    loads.finish(name(1), 0, solid(Qt::blue));
    ASSERT_TRUE(settled(gallery.tileAt(1)));
    // One step short of the maximum, because setting the value it already has would not move the
    // scroll bar.
    gallery.verticalScrollBar()->setValue(gallery.verticalScrollBar()->maximum() - 1);
    EXPECT_TRUE(gallery.tileAt(1)->isImagePacked());

    // Back at the top, the picture is unpacked with no new loader call and no spinner.
    gallery.verticalScrollBar()->setValue(0);
    EXPECT_FALSE(tile->isImagePacked());
    EXPECT_FALSE(tile->isSpinnerShown());
    EXPECT_EQ(loads.calls(name(0)), 1);
    EXPECT_EQ(loads.calls(name(1)), 1);
    EXPECT_NEAR(tile->image()->pixelColor(125, 125).red(), 200, 4);
}
