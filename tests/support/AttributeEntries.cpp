/*
 * Turns entries in memory into the attribute table by way of a temporary profile file and the
 * program's own load, and separately copies text into a buffer.
 */
#include "AttributeEntries.h"

#include "TestFiles.h"

#include "knowledge/AttributeLoad.h"
#include "knowledge/AttributeTable.h"
#include "platform/TIniFile.h"

#include <cstring>

std::string AttributeFileOf(const std::vector<AttributeEntry>& entries)
{
    std::string file;
    // One pass per section: a first entry {a, p, v} gives item0="a", item0="p" and item0="v", each
    // under its own heading.
    for (const auto member : {&AttributeEntry::association, &AttributeEntry::parameter, &AttributeEntry::value}) {
        file += member == &AttributeEntry::association ? "[associations]\n"
                : member == &AttributeEntry::parameter ? "[parameters]\n"
                                                       : "[values]\n";
        for (std::size_t i = 0; i < entries.size(); ++i)
            file += "item" + std::to_string(i) + "=\"" + entries[i].*member + "\"\n";
    }
    return file;
}

void LoadAttributeEntries(const std::vector<AttributeEntry>& entries)
{
    // Declared before ini, so destroyed after it.
    const TempDir folder;
    TIniFile ini(folder.Write("bd.ini", AttributeFileOf(entries)));
    NodeCount = static_cast<std::int32_t>(entries.size());
    ReadAttributeTable(ini);
}

ByteBuffer TextBuffer(std::string_view text)
{
    ByteBuffer buffer;
    buffer.Reserve(text.size());
    // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
    if (!text.empty())
        std::memcpy(buffer.Data(), text.data(), text.size());
    buffer.Resize(text.size());
    return buffer;
}
