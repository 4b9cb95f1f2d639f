#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>

// Calls line(text) for each line of content: CR LF, a lone CR and a lone LF each end one line, so LF CR ends
// two; a line end at the very end adds no empty line. Every byte else, NUL included, is text. A line function
// that returns bool stops the walk by returning false.
template <typename LineFunction>
void ForEachLine(std::string_view content, LineFunction&& line)
{
    const char* p = content.data();
    const char* const end = p + content.size();
    auto next = [end](const char* from, char c) {
        const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return found ? static_cast<const char*>(found) : end;
    };
    // The next CR and LF at or after p, each searched again only once passed, so that memchr runs over the
    // content about once per kind of line end rather than byte by byte.
    const char* cr = next(p, '\r');
    const char* lf = next(p, '\n');
    while (p != end) {
        if (cr < p)
            cr = next(p, '\r');
        if (lf < p)
            lf = next(p, '\n');
        const char* const lineEnd = std::min(cr, lf);
        const std::string_view text(p, static_cast<std::size_t>(lineEnd - p));
        if constexpr (std::is_same_v<std::invoke_result_t<LineFunction&, std::string_view>, bool>) {
            if (!line(text))
                return;
        } else {
            line(text);
        }
        p = lineEnd;
        if (p != end && *p == '\r')
            ++p;
        if (p != end && *p == '\n')
            ++p;
    }
}
