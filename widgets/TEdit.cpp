#include "widgets/TEdit.h"

#include <QFocusEvent>

// QLineEdit selects its text inside its focus-in handler, and Qt announces the new focus to assistive technology
// only after that handler. A screen reader then sees the caret and selection events of a control that it has not
// been told has the focus, takes the control as focused without a word, and says nothing for the focus event
// that follows. So the selection waits for the event loop, after the announcement; any input that arrives first
// makes it at once, so that a key typed right after Tab still replaces the whole text.

bool TEdit::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: SelectAllIfPending(); break;
    default: break;
    }
    return QLineEdit::event(event);
}

void TEdit::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason) {
        QLineEdit::focusInEvent(event);
        return;
    }
    // The same focus-in without the reason that makes QLineEdit select.
    QFocusEvent unselecting(QEvent::FocusIn, Qt::OtherFocusReason);
    QLineEdit::focusInEvent(&unselecting);
    selectAllPending_ = true;
    QMetaObject::invokeMethod(this, &TEdit::SelectAllIfPending, Qt::QueuedConnection);
}

void TEdit::focusOutEvent(QFocusEvent* event)
{
    selectAllPending_ = false;
    QLineEdit::focusOutEvent(event);
}

void TEdit::SelectAllIfPending()
{
    if (!selectAllPending_)
        return;
    selectAllPending_ = false;
    if (hasFocus())
        selectAll();
}
