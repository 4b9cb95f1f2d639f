#include "widgets/TForm.h"

#include "widgets/ScreenFit.h"

#include <QFontMetrics>
#include <QScreen>

#include <cmath>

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
    setFixedSize(Scaled(clientWidth), Scaled(clientHeight));
    // The designed place is on screen, not in font units.
    designedPlace_ = QPoint(left, top);
    PlaceOnScreen();
}

void TForm::PlaceOnScreen()
{
    QScreen* screen = ScreenAt(designedPlace_);
    move(screen ? FittedPlace(QRect(designedPlace_, frameGeometry().size()), screen->availableGeometry())
                : designedPlace_);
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
