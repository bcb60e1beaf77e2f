#include "Views/WindowPlacement.h"

#include <algorithm>

namespace {

// Whether the platform has told a frame. A side below zero comes of a frame measured against a
// size asked for but not applied yet.
bool isTold(const QMargins& frame)
{
    return !frame.isNull() && frame.left() >= 0 && frame.top() >= 0 && frame.right() >= 0 && frame.bottom() >= 0;
}

} // namespace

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

QRect WindowPlacement::placed(const QRect& available) const
{
    QRect outer(QPoint(), m_wanted.grownBy(m_frame));
    outer.moveCenter(available.center());
    return fitted(outer.marginsRemoved(m_frame), m_frame, available);
}

QRect WindowPlacement::first(const QMargins& frame, const QRect& available)
{
    if (isTold(frame))
        m_frame = frame;
    m_given = {placed(available)};
    return m_given.first();
}

std::optional<QRect> WindowPlacement::update(const QRect& current, const QMargins& frame, const QRect& available)
{
    // A geometry given earlier may still be reported after a later one was given.
    if (!m_given.contains(current)) {
        m_given.clear();
        return std::nullopt;
    }
    if (isTold(frame))
        m_frame = frame;
    const QRect geometry = placed(available);
    if (geometry == current)
        return std::nullopt;
    m_given.append(geometry);
    return geometry;
}
