#include "widgets/MessageDialog.h"

#include "widgets/ScreenFit.h"
#include "widgets/TextBlock.h"

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

QString LiteralCaption(QString caption) { return caption.replace(QLatin1String("[*]"), QLatin1String("[*][*]")); }

MessageDialog::MessageDialog(const QString& caption, Icon icon, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      text_(new TextBlock), area_(new QScrollArea), ok_(nullptr)
{
    setWindowTitle(LiteralCaption(caption));
    setModal(true);
    setWindowModality(Qt::ApplicationModal);
    text_->setObjectName(QStringLiteral("text"));
    text_->setFont(QApplication::font("QMessageBoxLabel"));

    area_->setObjectName(QStringLiteral("textArea"));
    area_->setWidget(text_);
    area_->setWidgetResizable(true);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The text needs no focus to be read: assistive technology reads it whole, and OK's keys scroll it.
    area_->setFocusPolicy(Qt::NoFocus);

    auto* top = new QHBoxLayout;
    if (icon == Icon::Error) {
        auto* picture = new QLabel;
        picture->setObjectName(QStringLiteral("icon"));
        picture->setAccessibleName(QStringLiteral("Error"));
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(size, size));
        picture->setAlignment(Qt::AlignTop);
        top->addWidget(picture, 0, Qt::AlignTop);
    }
    top->addWidget(area_, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->setCenterButtons(true);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName(QStringLiteral("ok"));
    ok_->setIcon(QIcon());
    ok_->setAutoDefault(true);
    ok_->installEventFilter(this);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // Sized by FitToScreen, which may have to make the box smaller than its parts.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    // Made default once it is inside the box, which then keeps it as its own default.
    ok_->setDefault(true);
    ok_->setFocus();
}

void MessageDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FitToScreen();
    ok_->setFocus();
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void MessageDialog::FitToScreen()
{
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : ScreenAt(QPoint());
    if (!screen)
        return;
    const QRect area = FreeArea(*screen);
    // The frame as the window system draws it; before the window is mapped it may not be known yet.
    const QSize frame = frameGeometry().size() - geometry().size();
    auto boxSize = [this, frame](int textWidth, int textHeight) {
        area_->setFixedSize(textWidth, textHeight);
        layout()->activate();
        return layout()->totalSizeHint() + frame;
    };

    // The width of the box's own parts beside the text: margins and icon.
    const int besideText = boxSize(0, 0).width();
    const int width =
        std::max(1, std::min({text_->IdealWidth(), screen->geometry().width() / 2, area.width() - besideText}));
    const int height = text_->heightForWidth(width);
    QSize box = boxSize(width, height);
    const int over = box.height() - area.height();
    // The scroll bar is on or off for good: shown as needed, it would take its width from a text that fits and
    // make the text wrap onto a line more than the box has room for.
    if (over > 0) {
        // The text scrolls, with the scroll bar beside it rather than over it.
        const int bar = area_->verticalScrollBar()->sizeHint().width();
        area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box = boxSize(std::max(1, std::min(width, area.width() - besideText - bar)) + bar, std::max(1, height - over));
    } else {
        area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Where the box's own parts are larger than the screen (a device pixel ratio that leaves the screen a few
    // pixels wide), the box still takes the screen at most and its layout squeezes them: each would otherwise take
    // its size in pixels of memory, gigabytes at such a ratio.
    const QSize most = (area.size() - frame).expandedTo(QSize(1, 1));
    area_->setFixedSize(area_->size().boundedTo(most));
    setFixedSize((box - frame).boundedTo(most));

    QRect placed(QPoint(), size() + frame);
    placed.moveCenter(screen->geometry().center());
    move(FittedPlace(placed, area));
}

bool MessageDialog::eventFilter(QObject* object, QEvent* event)
{
    // While OK holds the focus, the keys that page through a text scroll it.
    if (object == ok_ && event->type() == QEvent::KeyPress && area_->verticalScrollBar()->isVisible()) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End: QApplication::sendEvent(area_->verticalScrollBar(), event); return true;
        default: break;
        }
    }
    return QDialog::eventFilter(object, event);
}
