#include "widgets/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {
// The start of a span of length size within [first, first + room): as close to wanted as possible.
int Fitted(int wanted, int size, int first, int room) { return std::max(first, std::min(wanted, first + room - size)); }
} // namespace

QPoint FittedPlace(const QRect& frame, const QRect& area)
{
    return {Fitted(frame.left(), frame.width(), area.left(), area.width()),
            Fitted(frame.top(), frame.height(), area.top(), area.height())};
}

QRect FreeArea(const QScreen& screen)
{
    QRect area = screen.availableGeometry();
    if (screen.devicePixelRatio() > 1) {
        area.setWidth(std::max(1, area.width() - 1));
        area.setHeight(std::max(1, area.height() - 1));
    }
    return area;
}

QScreen* ScreenAt(const QPoint& point)
{
    QScreen* screen = QGuiApplication::screenAt(point);
    return screen ? screen : QGuiApplication::primaryScreen();
}
