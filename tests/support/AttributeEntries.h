#pragma once

#include "platform/ByteBuffer.h"

#include <string>
#include <string_view>
#include <vector>

// One index of the attribute table: its association, parameter and value.
struct AttributeEntry {
    std::string association;
    std::string parameter;
    std::string value;
};

// The attribute file that gives these entries, item0 onwards, each value in quotation marks, so that the load takes
// it as it stands: a text may hold blanks at its ends and quotation marks, but no line end, and at most 2047 bytes.
[[nodiscard]] std::string AttributeFileOf(const std::vector<AttributeEntry>& entries);

// NodeCount entries.size(), and the table filled with them by the load, from their file in a temporary folder.
void LoadAttributeEntries(const std::vector<AttributeEntry>& entries);

// A buffer that holds text, for an item tree built node by node.
[[nodiscard]] ByteBuffer TextBuffer(std::string_view text);
