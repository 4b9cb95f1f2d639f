/*
 * Polls every 10 ms until a visible modal message box is up, then runs the check on it and presses
 * the key.
 */
#include "WindowFixture.h"

#include "widgets/MessageDialog.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

void WhenBoxOpens(std::function<void(MessageDialog*)> check, int key, int attempts)
{
    QTimer::singleShot(10, [check = std::move(check), key, attempts]() mutable {
        auto* box = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            // Without a box the polling ends silently, after about five seconds at 500 attempts,
            // and the check never runs.
            if (attempts > 0)
                WhenBoxOpens(std::move(check), key, attempts - 1);
            return;
        }
        check(box);
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box,
                        static_cast<Qt::Key>(key & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
    });
}
