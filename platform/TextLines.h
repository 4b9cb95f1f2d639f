#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The first CR or LF in [p, end), or end. Lines are short and many: sixteen bytes a step, inline, costs less
// than a call of memchr per line and per kind of line end (with this and CountLineFeeds a byte at a time, the
// attributes row at 10^6 took 1.27 x as long, first-ready 1.19 x).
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

// The number of LF bytes in text, sixteen bytes a step where the machine has SSE2, as wc -l counts them: each
// byte lane counts up to 255 matches before the lanes are summed (with std::count, the outline row at 10^6 took
// 1.88 x as long).
inline std::size_t CountLineFeeds(std::string_view text)
{
    const char* const p = text.data();
    const std::size_t n = text.size();
    std::size_t lines = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 16 <= n) {
        __m128i lanes = _mm_setzero_si128();
        for (int step = 0; step < 255 && i + 16 <= n; ++step, i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, lf));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        lines += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i < n; ++i)
        lines += p[i] == '\n';
    return lines;
}

// The number of tab and blank bytes at the start of line. A byte at a time: sixteen at a time saved nothing
// (first-count at 10^6 0.98 x as long a byte at a time, outline 1.04 x).
inline std::size_t IndentOf(std::string_view line)
{
    std::size_t indent = 0;
    while (indent < line.size() && (line[indent] == '\t' || line[indent] == ' '))
        ++indent;
    return indent;
}

// Calls line(text) for each line of content: CR LF, a lone CR and a lone LF each end one line, so LF CR ends
// two; a line end at the very end adds no empty line. Every byte else, NUL included, is text. A line function
// that returns bool stops the walk by returning false.
template <typename LineFunction>
void ForEachLine(std::string_view content, LineFunction&& line)
{
    const char* p = content.data();
    const char* const end = p + content.size();
    while (p != end) {
        const char* const lineEnd = FindLineEnd(p, end);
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
