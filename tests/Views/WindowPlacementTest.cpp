#include "Views/WindowPlacement.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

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

} // namespace
