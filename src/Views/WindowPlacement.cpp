#include "Views/WindowPlacement.h"

#include <algorithm>

WindowPlacement::WindowPlacement(QSize wanted, QMargins expectedFrame) : m_wanted(wanted), m_frame(expectedFrame)
{
}

QRect WindowPlacement::fitted(const QRect& client, const QMargins& frame, const QRect& available)
{
    QRect outer = client.marginsAdded(frame);
    outer.setSize(outer.size().boundedTo(available.size()));
    outer.moveLeft(std::max(available.left(), std::min(outer.left(), available.right() + 1 - outer.width())));
    outer.moveTop(std::max(available.top(), std::min(outer.top(), available.bottom() + 1 - outer.height())));
    return outer.marginsRemoved(frame);
}

QRect WindowPlacement::first(const QMargins& frame, const QRect& available)
{
    if (!frame.isNull())
        m_frame = frame;
    QRect outer(QPoint(), m_wanted.grownBy(m_frame));
    outer.moveCenter(available.center());
    return fitted(outer.marginsRemoved(m_frame), m_frame, available);
}

std::optional<QRect> WindowPlacement::update(const QRect& current, const QMargins& frame, const QRect& available)
{
    if (m_frameKnown || frame.isNull())
        return std::nullopt;
    m_frameKnown = true;
    m_frame = frame;
    return fitted(QRect(current.topLeft(), m_wanted), frame, available);
}
