#include "knowledge/AttributeTable.h"

#include "platform/SystemFiles.h"

#include <algorithm>
#include <cstring>

std::int32_t NodeCount = 0;
std::vector<TextRow> AttributeTable;

namespace {
constexpr std::size_t kFirstBlock = 4096;
// Large enough that huge pages can back most of a block, which makes faulting it in much cheaper.
constexpr std::size_t kLargestBlock = std::size_t{4} << 20;
} // namespace

void TextRow::resize(std::size_t count)
{
    for (std::size_t i = count; i < entries_.size(); ++i)
        liveBytes_ -= entries_[i].length;
    if (entries_.capacity() == 0 && count > 0) {
        entries_.reserve(count);
        AdviseHugePages(entries_.data(), entries_.capacity() * sizeof(Entry));
    }
    entries_.resize(count);
    if (count == 0) {
        entries_ = {};
        blocks_.clear();
        free_ = nullptr;
        freeSize_ = 0;
        blockBytes_ = 0;
        liveBytes_ = 0;
    }
}

void TextRow::Set(std::size_t index, std::string_view text)
{
    Entry& entry = entries_[index];
    liveBytes_ -= entry.length;
    entry = {};
    // Texts replaced by later loads leave garbage behind; compact once it outweighs the live texts.
    std::vector<std::unique_ptr<char[]>> retired;
    if (text.size() > freeSize_ && blockBytes_ - freeSize_ - liveBytes_ > liveBytes_ + text.size() + kFirstBlock)
        retired = Compact();
    if (!text.empty()) {
        char* const bytes = Allocate(text.size());
        std::memcpy(bytes, text.data(), text.size());
        entry = {bytes, text.size()};
    }
    liveBytes_ += text.size();
}

char* TextRow::Allocate(std::size_t size)
{
    if (size > freeSize_) {
        const std::size_t blockSize = std::max(size, std::clamp(blockBytes_, kFirstBlock, kLargestBlock));
        auto block = std::make_unique_for_overwrite<char[]>(blockSize);
        AdviseHugePages(block.get(), blockSize);
        free_ = block.get();
        freeSize_ = blockSize;
        blocks_.push_back(std::move(block));
        blockBytes_ += blockSize;
    }
    char* const bytes = free_;
    free_ += size;
    freeSize_ -= size;
    return bytes;
}

std::vector<std::unique_ptr<char[]>> TextRow::Compact()
{
    std::vector<std::unique_ptr<char[]>> old = std::move(blocks_);
    blocks_.clear();
    free_ = nullptr;
    freeSize_ = 0;
    blockBytes_ = 0;
    for (Entry& entry : entries_) {
        if (entry.length == 0)
            continue;
        char* const bytes = Allocate(entry.length);
        std::memcpy(bytes, entry.bytes, entry.length);
        entry.bytes = bytes;
    }
    return old;
}

void ResizeAttributeTable(std::size_t count)
{
    AttributeTable.resize(3);
    for (TextRow& row : AttributeTable)
        row.resize(count);
}
