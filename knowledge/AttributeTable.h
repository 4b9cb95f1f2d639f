#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// A resizable sequence of 8-bit texts, packed into a few large blocks: a million short entries cost their bytes
// plus sixteen, instead of a heap block each. Blocks are only ever added, never moved, so filling a row copies
// each text once.
class TextRow {
public:
    TextRow() = default;
    TextRow(TextRow&&) noexcept = default;
    TextRow& operator=(TextRow&&) noexcept = default;
    TextRow(const TextRow&) = delete;
    TextRow& operator=(const TextRow&) = delete;

    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] std::string_view operator[](std::size_t index) const
    {
        const Entry& entry = entries_[index];
        return {entry.bytes, entry.length};
    }

    // Entries below the new size keep their text; new entries are empty.
    void resize(std::size_t count);
    void Set(std::size_t index, std::string_view text);

private:
    struct Entry {
        const char* bytes = nullptr;
        std::size_t length = 0;
    };
    // Room for size bytes at the end of the last block, or in a new one.
    [[nodiscard]] char* Allocate(std::size_t size);
    // Packs the live texts into new blocks; gives the old ones, which the caller may still be reading from.
    [[nodiscard]] std::vector<std::unique_ptr<char[]>> Compact();

    std::vector<Entry> entries_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t freeSize_ = 0;
    std::size_t blockBytes_ = 0; // the size of all blocks together
    std::size_t liveBytes_ = 0;  // the bytes that entries use
};

enum AttributeRow : std::size_t { associations = 0, parameters = 1, values = 2 };

// The node count of the last load, and three rows of NodeCount entries: an entry's association (a node's
// text), its parameter and its value share an index. Written only by the load command.
extern std::int32_t NodeCount;
extern std::vector<TextRow> AttributeTable;

// Gives the table exactly three rows of count entries each.
void ResizeAttributeTable(std::size_t count);
