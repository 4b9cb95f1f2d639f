#pragma once

#include <QWidget>

#include <functional>

// A top-level window with a fixed frame (close button only) whose layout is given in pixels for a font whose line
// height is 13; every position and size is scaled in proportion to the actual font, up to the size of the screen's
// free area (SetFrame). The window stands at its designed place, unless it would not fit the screen's free area
// there: then it is moved up and left just enough to fit, keeping its size, since its frame cannot be resized.
class TForm : public QWidget {
    Q_OBJECT

public:
    explicit TForm(QWidget* parent = nullptr);

    // Sets the caption, the outer top-left corner and the client size, all in design pixels. A client size larger
    // than the free area of the screen at that corner lowers the scale until the client area fits it.
    void SetFrame(const QString& caption, int left, int top, int clientWidth, int clientHeight);
    // Places a child control at design coordinates within its parent.
    void Place(QWidget* control, int left, int top, int width, int height) const;
    [[nodiscard]] int Scaled(int designPixels) const;

    // Runs a command of one of the window's controls, showing a failure that escapes it in the error box. No other
    // command starts inside it, and a close of the window that reaches it meanwhile waits for its end.
    void RunCommand(const std::function<void()>& command);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void PlaceOnScreen();

    double scale_ = 1.0;
    QPoint designedPlace_;
    bool placed_ = false;
    bool commandRunning_ = false;
    bool closeWaiting_ = false;
};
