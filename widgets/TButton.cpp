#include "widgets/TButton.h"

#include "platform/Dialogs.h"
#include "widgets/TForm.h"

#include <QApplication>
#include <QKeyEvent>

TButton::TButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent)
{
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        // Assistive technology can press a button of a window that a modal box blocks; the box comes first.
        const QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != window())
            return;
        if (!OnClick)
            return;
        if (auto* form = qobject_cast<TForm*>(window()))
            form->RunCommand([this] { OnClick(this); });
        else
            RunHandler([this] { OnClick(this); });
    });
}

void TButton::keyPressEvent(QKeyEvent* event)
{
    // Outside a dialog Qt's buttons ignore Enter; ours take it like Space.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
