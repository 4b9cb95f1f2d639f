#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

class TTreeNodes;

// Replaces the content of items with the outline that the file holds: one node per line, the number of
// leading tabs and blanks giving its level. Throws EFOpenError, ETreeViewError (level error),
// EOutOfResources, EOutOfMemory or EStreamError; after a level error the nodes of the earlier lines stay.
void LoadOutlineFile(TTreeNodes& items, const std::string& fileName);

// Replaces the content of items with the nodes of the lines of content, which becomes the store's text buffer.
void LoadOutline(TTreeNodes& items, std::string content);

// Calls line(text) for each line of content as the outline format splits it: CR, LF, CR LF and LF CR
// line ends, and a NUL byte ending the content.
template <typename LineFunction>
void ForEachOutlineLine(std::string_view content, LineFunction&& line)
{
    if (content.empty())
        return;
    const char* p = content.data();
    const char* const end = p + content.size();
    auto next = [end](const char* from, char c) {
        const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return found ? static_cast<const char*>(found) : end;
    };
    // The next CR and LF at or after p, each searched again only once passed, so that memchr runs over the
    // content about once per kind of line end rather than byte by byte; nothing after a NUL is read.
    const char* const stop = next(p, '\0');
    const char* cr = next(p, '\r');
    const char* lf = next(p, '\n');
    while (p != stop) {
        if (cr < p)
            cr = next(p, '\r');
        if (lf < p)
            lf = next(p, '\n');
        const char* const lineEnd = std::min({cr, lf, stop});
        line(std::string_view(p, static_cast<std::size_t>(lineEnd - p)));
        p = lineEnd;
        if (p != end && *p == '\r')
            ++p;
        if (p != end && *p == '\n')
            ++p;
    }
}
