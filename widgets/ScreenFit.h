#pragma once

#include <QPoint>
#include <QRect>

class QScreen;

// Where a window whose frame is at frame stands so that it lies within area: moved as little as needed, its size
// kept. A frame larger than the area is aligned with the area's top-left corner, which keeps the title bar
// and the window's top-left controls reachable.
[[nodiscard]] QPoint FittedPlace(const QRect& frame, const QRect& area);

// The free area of screen that a window may fill, in device-independent pixels. Qt rounds the screen's size in
// them to whole pixels, up as often as down: at a device pixel ratio above 1, the last one may lie partly off the
// screen, so it is left out, unless it is the only one (a ratio larger than the screen).
[[nodiscard]] QRect FreeArea(const QScreen& screen);

// The screen that shows point, or the primary screen when no screen does; null without any screen.
[[nodiscard]] QScreen* ScreenAt(const QPoint& point);
