/*
 * Turns a fraction into a clamped pixel width and eases the drawn width towards it with one
 * animation, repainting only the strip that changed; a left press and a release both on the bar
 * make one tap.
 */
#include "Components/ProgressBar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

ProgressBar::ProgressBar(const QColor& backgroundColor, TapHandler onTap, QWidget* parent)
    : QWidget(parent)
    , m_background(backgroundColor)
    , m_onTap(std::move(onTap))
{
    setFixedSize(sizeHint());
    m_fillAnimation.setDuration(FillAnimationMs);
    m_fillAnimation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fillAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setShownFill(value.toDouble()); });
}

double ProgressBar::fillWidthFor(float progress, double width)
{
    const double fill = width * double(progress);
    // NaN would pass through std::max unchanged; otherwise 0.5 on 240 gives 120, and 1.5 is
    // clamped to 240.
    if (std::isnan(fill))
        return 0;
    return std::min(std::max(fill, 0.0), width);
}

void ProgressBar::setProgress(float progress)
{
    // NaN never equals itself, so the second test keeps a repeated NaN from restarting anything.
    if (progress == m_progress || (std::isnan(progress) && std::isnan(m_progress)))
        return;
    m_progress = progress;
    const double target = fillWidthFor(progress);
    // A running animation is cut off; the new one starts from the width drawn now.
    m_fillAnimation.stop();
    if (!isVisible() || target == m_shownFill) {
        // Nothing on screen to move smoothly.
        setShownFill(target);
        return;
    }
    m_fillAnimation.setStartValue(m_shownFill);
    m_fillAnimation.setEndValue(target);
    m_fillAnimation.start();
}

void ProgressBar::setShownFill(double width)
{
    if (width == m_shownFill)
        return;
    // The fill's old and new extent, with a pixel for the antialiased end.
    const QRect before(0, SpaceAbove, int(std::ceil(m_shownFill)) + 1, BarHeight);
    const QRect after(0, SpaceAbove, int(std::ceil(width)) + 1, BarHeight);
    m_shownFill = width;
    update(before.united(after));
}

void ProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF bar = barRect();
    // A radius larger than half the height makes both ends round.
    const qreal radius = std::min<qreal>(10, bar.height() / 2);
    p.setBrush(m_background);
    p.drawRoundedRect(bar, radius, radius);
    if (drawsFill()) {
        p.setBrush(QColor(255, 255, 255, 128));
        // Drawn at the animated width, not the target, over the full-width track.
        p.drawRoundedRect(QRectF(bar.left(), bar.top(), m_shownFill, bar.height()), radius, radius);
    }
}

void ProgressBar::mousePressEvent(QMouseEvent* event)
{
    // Kept only when a handler exists; an ignored press is passed on to the parent.
    m_pressedOnBar = m_onTap && event->button() == Qt::LeftButton && barRect().contains(event->position().toPoint());
    if (!m_pressedOnBar)
        event->ignore();
}

void ProgressBar::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the bar before the release cancels the tap.
    const bool tap = m_pressedOnBar && event->button() == Qt::LeftButton
        && barRect().contains(event->position().toPoint());
    m_pressedOnBar = false;
    if (!tap) {
        event->ignore();
        return;
    }
    // A release at widget point (120, 12) reports (120, 2).
    m_onTap(event->position() - QPointF(barRect().topLeft()));
}
