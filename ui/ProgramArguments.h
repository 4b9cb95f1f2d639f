#pragma once

#include <iosfwd>
#include <optional>
#include <string_view>

// Answers --help and --version on out before any window exists, so that neither needs a display. Returns the
// exit status when one of them was asked for (the first in argv wins), or nothing when the program is to start;
// every other argument is ignored. A failed write to out gives status 1, with a message on standard error.
[[nodiscard]] std::optional<int> AnswerProgramArguments(int argc, const char* const* argv, std::string_view version,
                                                        std::ostream& out);
