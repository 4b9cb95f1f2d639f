#pragma once

#include <cstddef>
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
    const char* p = content.data();
    const char* const end = p + content.size();
    while (p != end && *p != '\0') {
        const char* lineEnd = p;
        while (lineEnd != end && *lineEnd != '\n' && *lineEnd != '\r' && *lineEnd != '\0')
            ++lineEnd;
        line(std::string_view(p, static_cast<std::size_t>(lineEnd - p)));
        p = lineEnd;
        if (p != end && *p == '\r')
            ++p;
        if (p != end && *p == '\n')
            ++p;
    }
}
