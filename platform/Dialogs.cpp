#include "platform/Dialogs.h"

#include "platform/Exceptions.h"

#include <exception>
#include <new>
#include <thread>
#include <utility>

namespace {
DialogPresenter presenter;
std::function<void()> windowPainter;
// The thread that installed the painter: the window's. Other threads never call it, so that a worker thread of a
// load touches nothing of the window layer (and allocates nothing, which would take it a heap of its own).
std::thread::id painterThread;
std::size_t errorBoxesShown = 0;
} // namespace

DialogPresenter SetDialogPresenter(DialogPresenter newPresenter) { return std::exchange(presenter, newPresenter); }

void ShowMessageBox(std::string_view text)
{
    if (presenter.messageBox)
        presenter.messageBox(text);
}

void ShowErrorBox(std::string_view message)
{
    ++errorBoxesShown;
    if (presenter.errorBox)
        presenter.errorBox(ErrorBoxText(message));
}

std::size_t ErrorBoxesShown() { return errorBoxesShown; }

std::string ErrorBoxText(std::string_view message)
{
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

std::string CurrentExceptionMessage()
{
    try {
        throw;
    } catch (const Exception& error) {
        return error.Message();
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

BusyCursor::BusyCursor()
{
    if (presenter.busyCursor)
        presenter.busyCursor(true);
}

BusyCursor::~BusyCursor()
{
    if (presenter.busyCursor)
        presenter.busyCursor(false);
}

void KeepWindowPainted()
{
    if (windowPainter && std::this_thread::get_id() == painterThread)
        windowPainter();
}

std::function<void()> SetWindowPainter(std::function<void()> painter)
{
    painterThread = std::this_thread::get_id();
    return std::exchange(windowPainter, std::move(painter));
}
