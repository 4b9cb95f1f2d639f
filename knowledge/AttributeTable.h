#pragma once

#include "platform/ByteBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A resizable sequence of 8-bit texts. An entry is twelve bytes: an offset and a length into either a text that
// the row shares with others (the attribute file as read, kept alive by the rows that refer into it) or the
// row's own store of copied texts, and the text's first four bytes, so that most comparisons need not read the
// text itself, which lies wherever the file put it.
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
        const Entry entry = entries_[index];
        const char* const base = (entry.length & kOwn) ? own_.data() : sharedBase_;
        return {base + entry.offset, entry.length & ~kOwn};
    }

    // The first four bytes of text, zeros past its end: what an entry keeps of its text for Equals.
    [[nodiscard]] static std::uint32_t Head(std::string_view text)
    {
        std::uint32_t head = 0;
        if (!text.empty())
            std::memcpy(&head, text.data(), std::min<std::size_t>(text.size(), sizeof head));
        return head;
    }
    // Whether the entry at index is text, whose Head is head.
    [[nodiscard]] bool Equals(std::size_t index, std::string_view text, std::uint32_t head) const
    {
        const Entry& entry = entries_[index];
        if ((entry.length & ~kOwn) != text.size() || entry.head != head)
            return false;
        return text.size() <= sizeof head || (*this)[index] == text;
    }

    // Entries below the new size keep their text; new entries are empty. Size 0 lets go of every text.
    void resize(std::size_t count);
    // Copies text into the row's own store.
    void Set(std::size_t index, std::string_view text);
    // The text that SetShared takes views of; the row keeps it alive. Entries set from an earlier shared text
    // must be set again.
    void Share(std::shared_ptr<const ByteBuffer> text);
    // Copies every entry that views the shared text into the row's own store, and lets go of the shared text.
    void Unshare();
    // Stores a view of the shared text without copying it; a view of anything else is copied.
    void SetShared(std::size_t index, std::string_view text);
    // SetShared for the first text given to the entry since the row was resized to 0; later ones are dropped.
    // Inline, with Prefetch, since the load gives millions of entries in the file's order, not the table's.
    void SetFirst(std::size_t index, std::string_view text)
    {
        const Entry entry = entries_[index];
        if (entry.offset == 0 && entry.length == 0)
            SetShared(index, text);
    }
    void Prefetch(std::size_t index) const { __builtin_prefetch(entries_.data() + index, 1); }

private:
    struct Entry {
        std::uint32_t offset = 0;
        std::uint32_t length = 0; // kOwn set: into own_, else into the shared text
        std::uint32_t head = 0;   // Head of the text
    };
    // An empty text that was given; the entry of one never given is {0, 0, 0}.
    static constexpr Entry kGivenEmpty{1, 0, 0};
    static constexpr std::uint32_t kOwn = std::uint32_t{1} << 31;

    std::vector<Entry> entries_;
    std::shared_ptr<const ByteBuffer> shared_;
    const char* sharedBase_ = "";
    std::string own_;
};

// The rows of AttributeTable, scoped so that a local variable of one of these names cannot change which row
// AttributeTable[...] takes.
namespace AttributeRow {
enum Index : std::size_t { associations = 0, parameters = 1, values = 2 };
}

// The node count of the last load, and three rows of NodeCount entries: an entry's association (a node's
// text), its parameter and its value share an index. Written only by the load command.
extern std::int32_t NodeCount;
extern std::vector<TextRow> AttributeTable;

// Gives the table exactly three rows of count entries each.
void ResizeAttributeTable(std::size_t count);
