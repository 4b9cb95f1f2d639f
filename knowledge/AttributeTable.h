#pragma once

#include "platform/ByteBuffer.h"
#include "platform/TextRef.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A resizable sequence of 8-bit texts of up to kMaxLength bytes. An entry is eight bytes: a 32-bit offset into
// either a text that the row shares with others (the values of the attribute file, kept alive by the rows that refer
// into it) or the row's own store of copied texts, and a word of the text's length, its store and its first two
// bytes, so that most comparisons need not read the text itself, which lies wherever the file put it.
class TextRow {
public:
    // Values are at most 2047 bytes.
    static constexpr std::size_t kMaxLength = (std::size_t{1} << 15) - 1;

    TextRow() = default;
    TextRow(TextRow&&) noexcept = default;
    TextRow& operator=(TextRow&&) noexcept = default;
    TextRow(const TextRow&) = delete;
    TextRow& operator=(const TextRow&) = delete;

    [[nodiscard]] std::size_t Count() const { return entries_.size(); }
    [[nodiscard]] std::string_view operator[](std::size_t index) const
    {
        const Entry& entry = entries_[index];
        return {((entry.key & kOwnBit) ? own_.data() : sharedBase_) + entry.offset, entry.key & kMaxLength};
    }

    // What an entry keeps of text for Equals: its length and its first two bytes (zeros past its end); one that
    // no entry keeps for a text longer than kMaxLength.
    [[nodiscard]] static std::uint32_t Key(std::string_view text)
    {
        if (text.size() > kMaxLength)
            return kOwnBit;
        std::uint16_t head = 0;
        if (!text.empty())
            std::memcpy(&head, text.data(), std::min<std::size_t>(text.size(), sizeof head));
        return static_cast<std::uint32_t>(text.size()) | std::uint32_t{head} << 16;
    }
    // Whether the entry at index is text, whose Key is key.
    [[nodiscard]] bool Equals(std::size_t index, std::string_view text, std::uint32_t key) const
    {
        if ((entries_[index].key & ~kOwnBit) != key)
            return false;
        return text.size() <= sizeof(std::uint16_t) || (*this)[index] == text;
    }

    // Entries below the new size keep their text; new entries are empty. Size 0 lets go of every text.
    void Resize(std::size_t count);
    // Copies text, of at most kMaxLength bytes, into the row's own store; EOutOfMemory when the store has grown
    // past 4 GiB.
    void Set(std::size_t index, std::string_view text);
    // The text that Claim takes views of; the row keeps it alive. Entries stored from an earlier shared
    // text must be stored again, after a resize to 0.
    void Share(std::shared_ptr<const ByteBuffer> text);
    // The text that entries share, empty without one.
    [[nodiscard]] std::string_view SharedText() const { return shared_ ? shared_->View() : std::string_view(); }
    // For entries that several threads fill at once: gives the entry at index text, a view of the shared text past
    // its first byte, where no text was given to it since the row was resized to 0, and otherwise gives the
    // offset of the text it holds (false): what the thread that gave that text wrote before it is seen. Only the
    // offset is taken atomically: the rest is written by the thread that took it, to be read once the threads have
    // ended. Inline, with Prefetch, since the load gives millions of entries in the file's order, not the table's.
    bool Claim(std::size_t index, std::string_view text, std::uint32_t& held)
    {
        Entry& entry = entries_[index];
        held = 0;
        if (!std::atomic_ref<std::uint32_t>(entry.offset)
                 .compare_exchange_strong(held, static_cast<std::uint32_t>(text.data() - sharedBase_),
                                          std::memory_order_release, std::memory_order_acquire))
            return false;
        entry.key = Key(text);
        return true;
    }
    // Gives the entry at index the text of length bytes at offset in the shared text.
    void Give(std::size_t index, std::size_t offset, std::size_t length)
    {
        entries_[index] = {static_cast<std::uint32_t>(offset), Key({sharedBase_ + offset, length})};
    }
    // Where the text of the entry at index lies in its store.
    [[nodiscard]] std::size_t OffsetOf(std::size_t index) const { return entries_[index].offset; }
    void Prefetch(std::size_t index) const { __builtin_prefetch(entries_.data() + index, 1); }

private:
    static constexpr std::uint32_t kOwnBit = std::uint32_t{1} << 15;

    // An entry never given is {}; one given refers to the place it was given at, also when it is empty.
    struct Entry {
        std::uint32_t offset = 0;
        std::uint32_t key = 0; // Key of the text, with kOwnBit for a text of the row's own store
    };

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
