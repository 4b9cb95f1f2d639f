#include "widgets/RepaintWindows.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace {

bool repainting = false;

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Gesture: return true;
    default: return false;
    }
}

// For its scope, input that reaches any object is dropped: what the window system sends waits in its queue
// meanwhile, so this is only input posted or sent by other means.
class RepaintScope : public QObject {
public:
    explicit RepaintScope(QCoreApplication& application)
    {
        application.installEventFilter(this);
        repainting = true;
    }
    ~RepaintScope() override { repainting = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return IsUserInput(event->type()) || QObject::eventFilter(watched, event);
    }
};

bool OnApplicationThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace

bool Repainting() { return repainting; }

void RepaintWindows()
{
    if (!OnApplicationThread() || repainting)
        return;
    const RepaintScope scope(*QCoreApplication::instance());
    // Timers are what would run the window's own work: a delayed click, an editor that opens, a layout. Socket
    // notifiers stay: a platform may read its display connection through one, and no work of the window's runs there.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
}

std::function<void()> RepaintEvery(std::chrono::milliseconds interval)
{
    // The first call repaints: the window shows the busy cursor at once.
    return [interval, last = std::chrono::steady_clock::now() - interval]() mutable {
        // Before the clock is read: a worker thread must not touch last.
        if (!OnApplicationThread())
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last < interval)
            return;
        RepaintWindows();
        // From the end of the repaint, so that a slow one leaves the command its share of the time.
        last = std::chrono::steady_clock::now();
    };
}
