/*
 * Draws a twelve-spoke spinner whose darkest spoke advances every 80 ms. The timer runs only
 * between show and hide events.
 */
#include "Views/Content/Tracks/LoadingSpinnerView.h"

#include <QPainter>

namespace {
constexpr int Spokes = 12;
}

LoadingSpinnerView::LoadingSpinnerView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Fixed at the 32×32 hint, so layouts cannot stretch it.
    setFixedSize(sizeHint());
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % Spokes;
        update();
    });
}

void LoadingSpinnerView::showEvent(QShowEvent* event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void LoadingSpinnerView::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void LoadingSpinnerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    QColor color = palette().color(QPalette::WindowText);
    QPen pen(color, side * 0.08, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < Spokes; ++i) {
        // The newest spoke is darkest; the others fade behind it.
        const int age = (m_step - i + Spokes) % Spokes;
        // Alpha falls linearly from 1 at age 0 to 0.25 at age 11.
        color.setAlphaF(float(1.0 - 0.75 * age / (Spokes - 1)));
        pen.setColor(color);
        p.setPen(pen);
        p.save();
        p.rotate(360.0 * i / Spokes);
        // Each spoke runs from 22% to 42% of the shorter side out from the centre, drawn 8% of
        // that side wide.
        p.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
        p.restore();
    }
}
