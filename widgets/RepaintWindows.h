#pragma once

#include <chrono>
#include <functional>

// Brings the windows up to date while a command runs without returning to the event loop (KeepWindowPainted):
// handles what is pending for them except user input, timers and socket notifiers, so that an uncovered window
// repaints and nothing that the user asks for runs. Input from the window system waits for the end of the command,
// as it would without this; input sent by other means meanwhile is dropped. While it runs (Repainting), a close of
// a window waits for the end of the window's command (TForm), and queued work that would show a box waits
// (ShowErrorBoxLater). Does nothing off the application's thread.
void RepaintWindows();
[[nodiscard]] bool Repainting();

// The painter that the application installs: RepaintWindows, at most once per interval.
[[nodiscard]] std::function<void()> RepaintEvery(std::chrono::milliseconds interval);
