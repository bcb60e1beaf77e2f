#include "Views/WindowPlacement.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

std::string text(const QRect& r)
{
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

TEST(WindowPlacementTest, TheWindowIsFittedWithItsFrameIntoTheAvailableArea)
{
    const QRect screen(0, 0, 1366, 768);
    const QMargins titleBar(1, 20, 1, 5); // a window manager's title bar and borders
    struct Case
    {
        const char* name;
        QRect client;
        QMargins frame;
        QRect available;
        QRect fitted;
    };
    const QList<Case> cases = {
        {"fits as it is", QRect(100, 100, 800, 500), titleBar, screen, QRect(100, 100, 800, 500)},
        {"wider and, with its frame, taller than the screen", QRect(-67, 4, 1500, 760), titleBar, screen,
         QRect(1, 20, 1364, 743)},
        {"below the bottom: moved up", QRect(100, 300, 800, 500), titleBar, screen, QRect(100, 263, 800, 500)},
        {"past the top left corner: moved in", QRect(-50, -10, 800, 500), titleBar, screen, QRect(1, 20, 800, 500)},
        {"under a panel", QRect(-67, 4, 1500, 760), titleBar, QRect(0, 32, 1366, 736), QRect(1, 52, 1364, 711)},
        {"no frame", QRect(-67, 4, 1500, 760), QMargins(), screen, QRect(0, 4, 1366, 760)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect fitted = WindowPlacement::fitted(c.client, c.frame, c.available);
        EXPECT_EQ(fitted, c.fitted) << fitted.x() << "," << fitted.y() << " " << fitted.width() << "x" << fitted.height();
        EXPECT_TRUE(c.available.contains(fitted.marginsAdded(c.frame)));
    }
}

// The placement over the orders in which a window manager and the user act on a new window:
// a 1366x768 screen, a window that wants more than it has, a frame expected before the window
// manager tells the one it draws.
TEST(WindowPlacementTest, TheWindowEndsWhollyOnTheScreenAndKeepsWhatTheUserGaveIt)
{
    const QRect screen(0, 0, 1366, 768);
    const QSize wanted(1431, 760);
    const QMargins expected(4, 24, 4, 4), drawn(1, 20, 1, 5);
    const QRect placed(1, 20, 1364, 743); // the wanted size fitted with the drawn frame
    struct Step
    {
        enum Kind
        {
            Framed,    // the platform tells the frame
            ByUser,    // the user moves or resizes the window
            FirstAgain // the platform reports the geometry of the first placement once more, late
        } kind;
        QMargins frame = {};
        QRect geometry = {};
    };
    struct Case
    {
        const char* name;
        QMargins expected;
        QMargins beforeShow; // the frame told before the window is shown, null when none
        QList<Step> steps;
        QRect result; // null: wholly on the screen with the last frame told
    };
    const QRect resized(4, 24, 1000, 740), moved(100, 50, 1358, 740);
    const QList<Case> cases = {
        {"frame known before the show", expected, drawn, {}, placed},
        {"frame known after the show", expected, {}, {{Step::Framed, drawn}}, placed},
        {"no window manager: no frame at all", {}, {}, {}, QRect(0, 4, 1366, 760)},
        {"the user resizes before the frame is known", expected, {},
         {{Step::ByUser, {}, resized}, {Step::Framed, drawn}}, resized},
        {"the user moves it before the frame is known", expected, {},
         {{Step::ByUser, {}, moved}, {Step::Framed, drawn}}, moved},
        {"the user resizes after the correction", expected, {},
         {{Step::Framed, drawn}, {Step::ByUser, {}, resized}, {Step::Framed, drawn}}, resized},
        {"the user resizes a window framed before the show", expected, drawn,
         {{Step::ByUser, {}, resized}, {Step::Framed, drawn}}, resized},
        // A frame measured against a size asked for but not yet applied has a side too small.
        {"a misread frame, then the drawn one", expected, {},
         {{Step::Framed, QMargins(1, 20, -66, 5)}, {Step::Framed, drawn}}, placed},
        {"the frame grows after the correction", expected, {},
         {{Step::Framed, QMargins(1, 20, 1, 1)}, {Step::Framed, drawn}}, placed},
        {"the first geometry reported again after the correction", expected, {},
         {{Step::Framed, drawn}, {Step::FirstAgain}}, placed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowPlacement placement(wanted, c.expected);
        QMargins frame = c.beforeShow;
        QRect geometry = placement.first(frame, screen);
        const QRect first = geometry;
        // Each geometry given brings the platform's news of it, which the placement hears too.
        const auto hear = [&] {
            for (int i = 0; i < 10; ++i) {
                const std::optional<QRect> given = placement.update(geometry, frame, screen);
                if (!given)
                    return;
                geometry = *given;
            }
            ADD_FAILURE() << "the placement does not settle";
        };
        hear(); // the show
        for (const Step& step : c.steps) {
            if (step.kind == Step::Framed)
                frame = step.frame;
            else
                geometry = step.kind == Step::ByUser ? step.geometry : first;
            hear();
        }
        if (!c.result.isNull()) {
            EXPECT_EQ(text(geometry), text(c.result));
        }
        if (c.result.isNull() || c.result == placed) {
            EXPECT_TRUE(screen.contains(geometry.marginsAdded(frame))) << "frame at " << text(geometry.marginsAdded(frame));
        }
    }
}

} // namespace
