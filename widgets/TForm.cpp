#include "widgets/TForm.h"

#include "platform/Dialogs.h"
#include "widgets/ScreenFit.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QScopedValueRollback>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr double kDesignTextHeight = 13.0;
}

TForm::TForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    scale_ = QFontMetrics(font()).height() / kDesignTextHeight;
}

int TForm::Scaled(int designPixels) const { return static_cast<int>(std::lround(designPixels * scale_)); }

void TForm::SetFrame(const QString& caption, int left, int top, int clientWidth, int clientHeight)
{
    setWindowTitle(caption);
    // The designed place is on screen, not in font units.
    designedPlace_ = QPoint(left, top);
    // A font too large for the screen (or a screen that a large device pixel ratio leaves a few pixels wide) scales
    // the window only up to the screen's free area, in proportion: a window of any size would take its size in
    // pixels of memory, gigabytes for a large font.
    if (const QScreen* screen = ScreenAt(designedPlace_); screen && clientWidth > 0 && clientHeight > 0) {
        const QSize area = FreeArea(*screen).size();
        if (!area.isEmpty())
            scale_ = std::min({scale_, area.width() / static_cast<double>(clientWidth),
                               area.height() / static_cast<double>(clientHeight)});
    }
    setFixedSize(Scaled(clientWidth), Scaled(clientHeight));
    PlaceOnScreen();
}

void TForm::PlaceOnScreen()
{
    QScreen* screen = ScreenAt(designedPlace_);
    move(screen ? FittedPlace(QRect(designedPlace_, frameGeometry().size()), FreeArea(*screen)) : designedPlace_);
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Placed again once the window exists, which is when the size of its frame is known; only on the first
    // showing, and not when the system asked for it maximized or minimized.
    if (!placed_ && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        PlaceOnScreen();
    placed_ = true;
}

void TForm::Place(QWidget* control, int left, int top, int width, int height) const
{
    control->setGeometry(Scaled(left), Scaled(top), Scaled(width), Scaled(height));
}

void TForm::RunCommand(const std::function<void()>& command)
{
    if (commandRunning_)
        return;
    {
        const QScopedValueRollback<bool> running(commandRunning_, true);
        RunHandler(command);
    }
    if (std::exchange(closeWaiting_, false))
        close();
}

void TForm::closeEvent(QCloseEvent* event)
{
    // Closing ends the program, which must not end inside a command, nor forget the close. The window system's own
    // close waits with the input (Qt holds it so while a command repaints); this is for one that reaches the window.
    if (commandRunning_) {
        closeWaiting_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
