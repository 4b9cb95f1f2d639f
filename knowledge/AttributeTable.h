#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A resizable sequence of 8-bit texts, packed into one buffer: a million short entries cost their bytes
// plus sixteen, instead of a heap block each.
class TextRow {
public:
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] std::string_view operator[](std::size_t index) const
    {
        const Entry& entry = entries_[index];
        return std::string_view(bytes_).substr(entry.offset, entry.length);
    }

    // Entries below the new size keep their text; new entries are empty.
    void resize(std::size_t count);
    void Set(std::size_t index, std::string_view text);

private:
    struct Entry {
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    void Compact();

    std::string bytes_;
    std::vector<Entry> entries_;
    std::size_t liveBytes_ = 0;
};

enum AttributeRow : std::size_t { associations = 0, parameters = 1, values = 2 };

// The node count of the last load, and three rows of NodeCount entries: an entry's association (a node's
// text), its parameter and its value share an index. Written only by the load command.
extern std::int32_t NodeCount;
extern std::vector<TextRow> AttributeTable;

// Gives the table exactly three rows of count entries each.
void ResizeAttributeTable(std::size_t count);
