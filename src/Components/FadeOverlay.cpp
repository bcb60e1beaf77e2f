/*
 * Paints a stored picture at the widget's top-left corner with the painter's opacity set to the
 * stored value, and repaints after each change.
 */
#include "Components/FadeOverlay.h"

#include <QPainter>

FadeOverlay::FadeOverlay(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FadeOverlay::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    update();
}

void FadeOverlay::setOpacity(qreal opacity)
{
    // An unchanged opacity skips the repaint.
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void FadeOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.drawPixmap(0, 0, m_picture);
}
