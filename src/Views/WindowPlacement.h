#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

// The first placement of a window: its client area at the wanted size, centred on the available
// area and made to fit there with the frame around it. Under a window manager the frame is known
// only once the window is framed; until then an expected frame stands in. The placement is made
// again on each news of the window, with the frame last told, for as long as the window has a
// geometry that the placement gave it: once the user has moved or resized it, it is the user's.
class WindowPlacement
{
public:
    WindowPlacement(QSize wanted, QMargins expectedFrame);

    // Where a window goes whose client area wants the rectangle: made smaller until the frame
    // around it fits the available area, then moved as little as it takes to bring it wholly in.
    static QRect fitted(const QRect& client, const QMargins& frame, const QRect& available);

    // The geometry to show the window with; the frame is null while the platform tells none.
    QRect first(const QMargins& frame, const QRect& available);

    // On news of the window's geometry or frame: the geometry to give it, or none to leave it.
    std::optional<QRect> update(const QRect& current, const QMargins& frame, const QRect& available);

    // The frame that the window was last placed with.
    QMargins frame() const { return m_frame; }

private:
    QRect placed(const QRect& available) const;

    QSize m_wanted;
    QMargins m_frame; // as the platform told it, or as expected until it has
    QList<QRect> m_given; // every geometry given; none once the user has taken the window over
};
