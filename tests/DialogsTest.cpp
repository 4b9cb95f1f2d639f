/*
 * Checks what the user reads when something fails: which texts get a closing period, and how an
 * exception that leaves a handler turns into one error box. A recording presenter stands in for
 * the real one while the handlers run.
 */
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(ErrorBoxText, PeriodRule)
{
    // A last letter, digit, colon or question mark gains a period; a closing quote, bracket, space
    // or hyphen does not, and an empty text stays empty.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Out of memory", "Out of memory."},
        {"code 7", "code 7."},
        {"Sure:", "Sure:."},
        {"Why?", "Why?."},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},
        {"\"q\"", "\"q\""},
        {"(x)", "(x)"},
        {"space ", "space "},
        {"a-", "a-"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
}

TEST(RunHandler, EscapingFailuresReachTheErrorBoxAndNothingElse)
{
    std::vector<std::string> shown;
    DialogPresenter recording;
    // The text comes as a view, so the recorder keeps a copy that outlives the call.
    recording.errorBox = [&shown](std::string_view text) { shown.emplace_back(text); };
    const DialogPresenter previous = SetDialogPresenter(recording);

    RunHandler([] { throw EFOpenError("Cannot open file \"/x\". No such file or directory"); });
    RunHandler([] { throw EOutOfResources("Unable to insert an item"); });
    RunHandler([] { throw std::bad_alloc(); });
    RunHandler([] { throw std::runtime_error("disk on fire"); });
    // An int carries no message, so a fixed text is expected.
    RunHandler([] { throw 42; });
    bool ran = false;
    RunHandler([&ran] { ran = true; });

    // The recorder refers to a local vector and must not stay installed after it.
    SetDialogPresenter(previous);
    EXPECT_TRUE(ran);
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Cannot open file \"/x\". No such file or directory.",
                         "Unable to insert an item.",
                         "Out of memory.",
                         "disk on fire.",
                         "Unknown error.",
                     }));
}

} // namespace
