#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

// Paints an inner shadow inside `shape`: the shape's outline stroked in `color` at `width`,
// moved by (cos(angle − 90°), sin(angle − 90°)) × 0.6 × width,
// blurred by `blur` pixels and masked by the shape itself.
void innerShadow(QPainter& painter, const QPainterPath& shape, double angleDegrees = 0.0,
                 const QColor& color = Qt::black, double width = 6.0, double blur = 6.0);
