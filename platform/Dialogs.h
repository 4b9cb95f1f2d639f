#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Shows text in the modal message box and returns once the user has closed it.
void ShowMessageBox(std::string_view text);

// Shows a failure's message in the modal error box, with the closing period rule applied.
void ShowErrorBox(std::string_view message);

// How many error boxes were shown so far, so that a later failure can tell whether one already told the user.
[[nodiscard]] std::size_t ErrorBoxesShown();

// The error box's text: a period is appended when the message ends in a character above '.'.
[[nodiscard]] std::string ErrorBoxText(std::string_view message);

// The message of whatever exception is in flight; call inside a catch block.
[[nodiscard]] std::string CurrentExceptionMessage();

// Runs an event handler; a failure that escapes it is shown in the error box, and the program goes on.
template <typename Handler>
void RunHandler(Handler&& handler)
{
    std::string failure;
    try {
        handler();
        return;
    } catch (...) {
        failure = CurrentExceptionMessage();
    }
    // Shown outside the catch block, so that the exception is gone before the box's message loop runs.
    ShowErrorBox(failure);
}

// Shows the busy cursor for the lifetime of the scope.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Lets the windows repaint while a command works without returning to the event loop. A long step calls it between
// pieces of work of bounded size (a piece of a file's read, kRepaintStride lines); it takes no input and starts
// nothing. Where there is no window, and on any thread but the one that installed the painter, it does nothing, so
// a part of the work that may run on a worker thread can call it too.
inline constexpr std::size_t kRepaintStride = std::size_t{1} << 16;
void KeepWindowPainted();

// The window layer's answer to KeepWindowPainted, apart from the boxes that tests answer; gives the one before.
std::function<void()> SetWindowPainter(std::function<void()> painter);

// The window layer installs the real boxes; tests install hooks that answer without blocking.
struct DialogPresenter {
    std::function<void(std::string_view text)> messageBox;
    std::function<void(std::string_view text)> errorBox;
    std::function<void(bool busy)> busyCursor;
};
// Returns the presenter in place before.
DialogPresenter SetDialogPresenter(DialogPresenter presenter);
