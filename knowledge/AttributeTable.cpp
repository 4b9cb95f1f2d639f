#include "knowledge/AttributeTable.h"

std::int32_t NodeCount = 0;
std::vector<TextRow> AttributeTable;

void TextRow::resize(std::size_t count)
{
    for (std::size_t i = count; i < entries_.size(); ++i)
        liveBytes_ -= entries_[i].length;
    entries_.resize(count);
    if (count == 0) {
        bytes_ = {};
        liveBytes_ = 0;
    }
}

void TextRow::Set(std::size_t index, std::string_view text)
{
    Entry& entry = entries_[index];
    liveBytes_ -= entry.length;
    // Texts replaced by later loads leave garbage behind; compact once it outweighs the live texts.
    if (bytes_.size() - liveBytes_ > liveBytes_ + text.size() + 4096) {
        entry.length = 0;
        Compact();
    }
    entry.offset = bytes_.size();
    entry.length = text.size();
    bytes_.append(text);
    liveBytes_ += text.size();
}

void TextRow::Compact()
{
    std::string packed;
    packed.reserve(liveBytes_);
    for (Entry& entry : entries_) {
        const std::size_t offset = packed.size();
        packed.append(bytes_, entry.offset, entry.length);
        entry.offset = offset;
    }
    bytes_ = std::move(packed);
}

void ResizeAttributeTable(std::size_t count)
{
    AttributeTable.resize(3);
    for (TextRow& row : AttributeTable)
        row.resize(count);
}
