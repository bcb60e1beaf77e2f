/*
 * Draws a shadow inside a shape: its outline is stroked on a transparent layer with an offset,
 * box-blurred, then drawn back clipped to the shape, so only the part inside the edge shows.
 */
#include "Lib/InnerShadow.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// One horizontal and one vertical box-blur pass over premultiplied ARGB pixels.
void boxBlur(QImage& image, int radius)
{
    // A blur below 1 after rounding leaves the layer sharp.
    if (radius < 1)
        return;
    const int w = image.width();
    const int h = image.height();
    auto pass = [&](bool horizontal) {
        const int lines = horizontal ? h : w;
        const int length = horizontal ? w : h;
        // Each line is copied first so that averages read the original pixels, not ones this pass
        // already wrote.
        std::vector<QRgb> line(size_t(length), 0);
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> QRgb& {
                return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i]
                                  : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
            };
            for (int i = 0; i < length; ++i)
                line[size_t(i)] = at(i);
            for (int i = 0; i < length; ++i) {
                int a = 0, r = 0, g = 0, b = 0, n = 0;
                // The window shrinks at the ends and n counts what it holds, so edge pixels
                // average fewer neighbours.
                for (int k = std::max(0, i - radius); k <= std::min(length - 1, i + radius); ++k) {
                    const QRgb p = line[size_t(k)];
                    a += qAlpha(p), r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
                }
                at(i) = qRgba(r / n, g / n, b / n, a / n);
            }
        }
    };
    pass(true);
    pass(false);
}

} // namespace

void innerShadow(QPainter& painter, const QPainterPath& shape, double angleDegrees,
                 const QColor& color, double width, double blur)
{
    const QRectF bounds = shape.boundingRect();
    if (bounds.isEmpty())
        return;
    const QRect area = bounds.toAlignedRect();
    const double angle = angleDegrees * std::numbers::pi / 180.0;
    // Angle 0 shifts by (0, -0.6·width), upward; 90 shifts by (0.6·width, 0), to the right.
    const QPointF offset(std::cos(angle - std::numbers::pi / 2) * width * 0.6,
                         std::sin(angle - std::numbers::pi / 2) * width * 0.6);

    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-area.topLeft() + offset);
        p.strokePath(shape, QPen(color, width));
    }
    // The radius is half the blur: blur 6 gives radius 3, a 7-pixel window.
    boxBlur(layer, int(std::lround(blur / 2)));

    painter.save();
    // Intersecting keeps any clip the caller already set.
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.drawImage(area.topLeft(), layer);
    painter.restore();
}
