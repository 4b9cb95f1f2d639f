#pragma once

#include <chrono>
#include <functional>

// Brings the windows up to date while a command runs without returning to the event loop (KeepWindowPainted):
// handles what is pending for them except user input and timers, so that an uncovered window repaints and nothing
// that the user asks for runs. Input from the window system, a close of a window included, waits for the event loop
// after it, as it would without this; input sent by other means is dropped. Queued work that would show a box
// waits too (ShowErrorBoxLater, by Repainting). Off the application's thread it does nothing.
void RepaintWindows();
[[nodiscard]] bool Repainting();

// The painter that the application installs: RepaintWindows at its first call, then each time interval has passed
// since the last; off the application's thread it does nothing.
[[nodiscard]] std::function<void()> RepaintEvery(std::chrono::milliseconds interval);
