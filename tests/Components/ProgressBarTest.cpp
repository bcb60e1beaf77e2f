/*
 * Checks ProgressBar: how a progress fraction maps to a fill width on a 240 px bar, its fixed
 * size, that fill changes animate while shown, and how clicks are reported relative to the bar.
 * fillEnd renders the bar alone onto a transparent image and finds the last column of its middle
 * row whose alpha is above 100. That threshold picks out the fill and leaves the fainter track.
 * PressCounter counts the presses that reach a parent, to show a bar without a handler passes its
 * clicks on.
 */
#include "Components/ProgressBar.h"

#include "support/TestSupport.h"

#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using TestSupport::waitUntil;

namespace {

// The right-most column of the bar whose pixels are as light as the fill, or -1.
int fillEnd(ProgressBar& bar)
{
    // Without the window background: what the bar itself draws.
    const qreal dpr = bar.devicePixelRatioF();
    // The image is sized in device pixels and starts transparent, so only what the bar paints has
    // alpha.
    QImage image(bar.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // With the bar at y 10 and 5 high, this row is 12.5 in logical pixels, which becomes row 12 at
    // a ratio of 1.
    const int y = int((ProgressBar::SpaceAbove + ProgressBar::BarHeight / 2.0) * dpr);
    int last = -1;
    for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) > 100)
            last = x;
    // Adding 1 turns the last inked column into the fill's right edge: a last column of 119 at a
    // ratio of 1 gives 120.
    return last < 0 ? -1 : int(std::round((last + 1) / dpr));
}

// Records the widget's mouse presses that reach it.
class PressCounter : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

} // namespace

TEST(ProgressBarTest, FillWidthFollowsTheFractionWithinTheBar)
{
    struct Case
    {
        float progress;
        double width;
        bool drawn;
    };
    // The width is the fraction of 240 px, clamped to 0..240, with NaN giving 0 and infinity 240;
    // fill is drawn only from 2 px on, so 1.9 px is not drawn.
    const Case cases[] = {
        {0.0f, 0, false},
        {0.005f, 1.2, false},
        {1.9f / 240, 1.9, false},
        {2.0f / 240, 2.0, true},
        {0.5f, 120, true},
        {1.0f, 240, true},
        {1.2f, 240, true},
        {-1.0f, 0, false},
        {std::numeric_limits<float>::quiet_NaN(), 0, false},
        {std::numeric_limits<float>::infinity(), 240, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_NEAR(ProgressBar::fillWidthFor(c.progress), c.width, 1e-4);

        ProgressBar bar(QColor(255, 255, 255, 26));
        // The bar is never shown, so the new width applies at once, with no animation.
        bar.setProgress(c.progress);
        EXPECT_NEAR(bar.shownFillWidth(), c.width, 1e-4);
        EXPECT_EQ(bar.drawsFill(), c.drawn);
        // Drawn: only the track (alpha 26) or the fill (alpha 128) up to its width.
        EXPECT_EQ(fillEnd(bar), c.drawn ? int(std::round(c.width)) : -1);
    }
}

TEST(ProgressBarTest, HasTheFixedGeometry)
{
    ProgressBar bar(Qt::gray);
    EXPECT_EQ(bar.size(), QSize(240, 15));
    EXPECT_EQ(bar.barRect(), QRect(0, 10, 240, 5));
}

// On screen a change moves the fill from where it stands; each change starts from there.
TEST(ProgressBarTest, VisibleChangesAnimateFromTheShownWidth)
{
    ProgressBar bar(QColor(255, 255, 255, 26));
    bar.show();
    ASSERT_TRUE(waitUntil([&] { return bar.isVisible(); }));
    bar.setProgress(0.25f);
    ASSERT_TRUE(waitUntil([&] { return bar.shownFillWidth() == 60; }));

    bar.setProgress(0.5f);
    // Right after the change the shown width is still the old 60 (0.25 of 240), so the animation
    // starts from there.
    EXPECT_EQ(bar.shownFillWidth(), 60);
    double lowest = 240;
    // Keeps the smallest width seen during the animation; staying at 60 or more shows the fill
    // never restarted from 0.
    ASSERT_TRUE(waitUntil([&] {
        lowest = std::min(lowest, bar.shownFillWidth());
        return bar.shownFillWidth() == 120;
    }));
    EXPECT_GE(lowest, 60);
}

TEST(ProgressBarTest, ReportsClicksOnTheBarInBarCoordinates)
{
    std::optional<QPointF> tapped;
    ProgressBar bar(Qt::gray, [&](QPointF at) { tapped = at; });
    bar.show();
    ASSERT_TRUE(waitUntil([&] { return bar.isVisible(); }));

    struct Case
    {
        QPoint click;
        std::optional<QPointF> reported;
    };
    // Reported points are relative to the bar's top at y 10: a click at (120, 12) gives (120, 2),
    // and a click in the space above is not reported.
    const Case cases[] = {
        {QPoint(120, 12), QPointF(120, 2)},
        {QPoint(239, 14), QPointF(239, 4)},
        {QPoint(0, 10), QPointF(0, 0)},
        {QPoint(120, 5), std::nullopt}, // the space above the bar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click.x() * 100 + c.click.y());
        tapped.reset();
        QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, c.click);
        ASSERT_EQ(tapped.has_value(), c.reported.has_value());
        if (c.reported) {
            EXPECT_NEAR(tapped->x(), c.reported->x(), 0.5);
            EXPECT_NEAR(tapped->y(), c.reported->y(), 0.5);
        }
    }
}

TEST(ProgressBarTest, BarWithoutHandlerLeavesClicksToItsParent)
{
    PressCounter parent;
    // An empty handler; the parent owns the bar and deletes it.
    auto* bar = new ProgressBar(Qt::gray, {}, &parent);
    parent.resize(300, 50);
    parent.show();
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(120, 12));
    // The bar does not consume the press, so it reaches the parent once.
    EXPECT_EQ(parent.presses, 1);
}
