#include "Lib/InnerShadow.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {
QImage render(double angle)
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    QPainterPath shape;
    shape.addRect(20, 20, 60, 60);
    innerShadow(p, shape, angle, Qt::black, 6, 4);
    return image;
}
} // namespace

TEST(InnerShadowTest, DarkensInsideNearTheEdgeFacingTheAngleAndNothingOutside)
{
    // Angle 0 moves the outline up by 3.6 px: the bottom edge's stroke moves into the shape.
    const QImage up = render(0);
    EXPECT_EQ(up.pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_EQ(up.pixel(90, 50), qRgb(255, 255, 255));
    EXPECT_EQ(up.pixel(50, 50), qRgb(255, 255, 255)); // the middle stays clear
    EXPECT_LT(qRed(up.pixel(50, 78)), 200);
    EXPECT_GT(qRed(up.pixel(50, 21)), qRed(up.pixel(50, 78)));

    const QImage down = render(180);
    EXPECT_LT(qRed(down.pixel(50, 21)), 200);
    EXPECT_GT(qRed(down.pixel(50, 78)), qRed(down.pixel(50, 21)));
}
