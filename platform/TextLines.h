#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace text_lines {

// The first CR or LF in [p, end), or end. Lines are short and many: sixteen bytes a step, inline, costs less
// than a call of memchr per line and per kind of line end.
inline const char* FindLineEnd(const char* p, const char* const end)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; p != end; ++p) {
        if (*p == '\r' || *p == '\n')
            return p;
    }
    return end;
}

} // namespace text_lines

// Calls line(text) for each line of content: CR LF, a lone CR and a lone LF each end one line, so LF CR ends
// two; a line end at the very end adds no empty line. Every byte else, NUL included, is text. A line function
// that returns bool stops the walk by returning false.
template <typename LineFunction>
void ForEachLine(std::string_view content, LineFunction&& line)
{
    const char* p = content.data();
    const char* const end = p + content.size();
    while (p != end) {
        const char* const lineEnd = text_lines::FindLineEnd(p, end);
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
