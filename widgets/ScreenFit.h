#pragma once

#include <QPoint>
#include <QRect>

class QScreen;

// Where a window whose frame is at frame stands so that it lies within area: moved as little as needed, its size
// kept. A frame larger than the area is aligned with the area's top-left corner, which keeps the title bar
// and the window's top-left controls reachable.
[[nodiscard]] QPoint FittedPlace(const QRect& frame, const QRect& area);

// The screen that shows point, or the primary screen when no screen does; null without any screen.
[[nodiscard]] QScreen* ScreenAt(const QPoint& point);
