#pragma once

#include "ui/Form1.h"
#include "widgets/TApplication.h"

#include <QEvent>

#include <cstdlib>
#include <memory>

// The application object and the main window, shown on the offscreen platform.
class OffscreenWindow {
public:
    OffscreenWindow()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        application_ = std::make_unique<TApplication>(argc_, argv_);
        form = std::make_unique<TForm1>();
        form->show();
        QApplication::processEvents();
    }
    ~OffscreenWindow()
    {
        form.reset();
        application_.reset();
    }
    OffscreenWindow(const OffscreenWindow&) = delete;
    OffscreenWindow& operator=(const OffscreenWindow&) = delete;

    std::unique_ptr<TForm1> form;

private:
    char name_[16] = "kbexplain-bench";
    char* argv_[2] = {name_, nullptr};
    int argc_ = 1;
    std::unique_ptr<TApplication> application_;
};

// Counts the paint events that reach the object it filters.
class PaintCounter : public QObject {
public:
    int count = 0;

    // What a real message box's event loop does before it is seen: lays out and paints the window behind it.
    // False when nothing painted within 100 rounds of events.
    bool ProcessEventsUntilPainted()
    {
        count = 0;
        for (int round = 0; round < 100 && count == 0; ++round)
            QApplication::processEvents();
        return count > 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};
