#include "widgets/TForm.h"

#include <QFontMetrics>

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
    move(left, top);
}

void TForm::Place(QWidget* control, int left, int top, int width, int height) const
{
    control->setGeometry(Scaled(left), Scaled(top), Scaled(width), Scaled(height));
}
