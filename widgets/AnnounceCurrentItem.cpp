#include "widgets/AnnounceCurrentItem.h"

#include <QAbstractItemView>
#include <QAccessible>

void AnnounceCurrentItem(QAbstractItemView* view)
{
    // Queued behind the focus announcement; dropped with the view if it goes first.
    QMetaObject::invokeMethod(
        view,
        [view] {
            if (!view->hasFocus() || !view->currentIndex().isValid() || !QAccessible::isActive())
                return;
            // The view's accessible knows its current item as its focused child, by the number that assistive
            // technology uses for it.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
            QAccessibleInterface* item = accessible ? accessible->focusChild() : nullptr;
            if (!item)
                return;
            QAccessibleEvent focus(item, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        },
        Qt::QueuedConnection);
}
