/*
 * Paints the bare icon in place of the tool button's styled look.
 */
#include "Components/PlainButton.h"

#include <QPainter>

PlainButton::PlainButton(int side, QWidget* parent)
    : QToolButton(parent)
    , m_side(side)
{
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
}

void PlainButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (isDown())
        p.setOpacity(0.6);
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    // Centred at the icon's own size: a 25 px side and a 16 px icon give 4 px on the left and 5 on
    // the right.
    const QRect target(QPoint((width() - iconSize().width()) / 2, (height() - iconSize().height()) / 2), iconSize());
    icon().paint(&p, target, Qt::AlignCenter, mode);
}
