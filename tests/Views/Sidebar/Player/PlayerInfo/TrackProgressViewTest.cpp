/*
 * Checks how TrackProgressView formats its two time labels, with PlaybackTime choosing the pattern
 * from the duration, and how a click on its bar turns into a seek. Each formatting case uses a
 * fresh view whose seek callback does nothing; the click test records every value the callback
 * receives.
 */
#include "Views/Sidebar/Player/PlayerInfo/TrackProgressView.h"

#include "Components/ProgressBar.h"
#include "Views/Sidebar/Player/PlayerInfo/PlaybackTime.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

using TestSupport::waitUntil;

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

// Both times use the pattern the duration chooses; fractions of a second are cut off.
TEST(TrackProgressViewTest, TimesFollowTheDurationsPattern)
{
    struct Case
    {
        double time;
        double duration;
        const char* elapsed;
        const char* total;
    };
    // Worked: 59.99 and 187.9 are cut to 0:59 and 3:07. A duration of exactly 3600 still uses
    // minutes, so an hour reads 60:00, while 3601 switches both labels to hours, e.g. 5 s as
    // 0:00:05. Negative, NaN and infinite times read 0:00.
    const Case cases[] = {
        {0, 0, "0:00", "0:00"},
        {0, 59, "0:00", "0:59"},
        {59.99, 187.9, "0:59", "3:07"},
        {3600, 3600, "60:00", "60:00"},
        {5, 3601, "0:00:05", "1:00:01"},
        {3601, 3601, "1:00:01", "1:00:01"},
        {754.5, 7385, "0:12:34", "2:03:05"},
        {-3, 200, "0:00", "3:20"},
        {NaN, NaN, "0:00", "0:00"},
        {std::numeric_limits<double>::infinity(), 100, "0:00", "1:40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.time) + " of " + std::to_string(c.duration));
        TrackProgressView view([](double) {});
        // The duration is set first because it picks the pattern that the elapsed label uses too.
        view.setCurrentSongDuration(c.duration);
        view.setCurrentTime(c.time);
        EXPECT_EQ(view.elapsedLabel()->text(), QLatin1String(c.elapsed));
        EXPECT_EQ(view.totalLabel()->text(), QLatin1String(c.total));
        EXPECT_EQ(view.elapsedLabel()->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(PlaybackTime::patternFor(3600), PlaybackTime::Pattern::MinuteSecond);
    EXPECT_EQ(PlaybackTime::patternFor(3600.5), PlaybackTime::Pattern::HourMinuteSecond);
}

TEST(TrackProgressViewTest, ClickOnTheBarSeeksToItsShareOfTheDuration)
{
    struct Case
    {
        double x;
        double duration;
        double target;
    };
    // Every case fits x / 240 × duration: 120 of 200 gives 100, and 60 of 3601 gives 900.25.
    const Case rule[] = {{120, 200, 100}, {240, 200, 200}, {0, 200, 0}, {60, 3601, 900.25}};
    for (const Case& c : rule)
        EXPECT_DOUBLE_EQ(TrackProgressView::seekTarget(c.x, c.duration), c.target);

    QList<double> seeks;
    TrackProgressView view([&](double seconds) { seeks.append(seconds); });
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.isVisible(); }));
    ProgressBar* bar = view.bar();
    const QPoint middle(120, ProgressBar::SpaceAbove + 2);

    view.setCurrentSongDuration(200);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, middle);
    ASSERT_EQ(seeks.size(), 1);
    EXPECT_NEAR(seeks.last(), 100, 0.5);

    // Without a usable duration there is nowhere to seek to.
    for (const double duration : {0.0, NaN}) {
        view.setCurrentSongDuration(duration);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, middle);
    }
    // Still one seek: with a zero or NaN duration, clicks call nothing.
    EXPECT_EQ(seeks.size(), 1);
}
