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

// A resizable sequence of 8-bit texts. An entry is twelve bytes: a 32-bit TextRef into either a text that the row
// shares with others (the attribute file as read, kept alive by the rows that refer into it) or the row's own
// store of copied texts, and the text's first four bytes, so that most comparisons need not read the text
// itself, which lies wherever the file put it.
class TextRow {
public:
    TextRow() = default;
    TextRow(TextRow&&) noexcept = default;
    TextRow& operator=(TextRow&&) noexcept = default;
    TextRow(const TextRow&) = delete;
    TextRow& operator=(const TextRow&) = delete;

    [[nodiscard]] std::size_t Count() const { return entries_.size(); }
    [[nodiscard]] std::string_view operator[](std::size_t index) const
    {
        return entries_[index].text.In(sharedBase_, own_.data());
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
        if (entry.text.Length() != text.size() || entry.head != head)
            return false;
        return text.size() <= sizeof head || (*this)[index] == text;
    }

    // Entries below the new size keep their text; new entries are empty. Size 0 lets go of every text.
    void Resize(std::size_t count);
    // Copies text into the row's own store; EOutOfMemory when the store has grown past 4 GiB.
    void Set(std::size_t index, std::string_view text);
    // The text that StoreEarliest takes views of; the row keeps it alive. Entries stored from an earlier shared
    // text must be stored again, after a resize to 0.
    void Share(std::shared_ptr<const ByteBuffer> text);
    // The text that entries share, empty without one.
    [[nodiscard]] std::string_view SharedText() const { return shared_ ? shared_->View() : std::string_view(); }
    // Copies every entry that views the shared text into the row's own store, and lets go of the shared text.
    void Unshare();
    // The first key of a number wins: of the texts given to an entry since the row was resized to 0, all views
    // of the shared text past its first byte, the one that lies first in it. Threads may store into one row at
    // once (the entry's offset is claimed atomically): false when the entry holds a later text that another
    // thread stored, and text is then to be given to StoreIfEarlier once the threads have ended. Inline, with
    // Prefetch, since the load gives millions of entries in the file's order, not the table's.
    bool StoreEarliest(std::size_t index, std::string_view text)
    {
        Entry& entry = entries_[index];
        std::size_t held = 0;
        const auto offset = static_cast<std::size_t>(text.data() - sharedBase_);
        if (entry.text.ClaimShared(offset, text.size(), held)) {
            entry.head = Head(text);
            return true;
        }
        return held < offset;
    }
    // StoreEarliest on one thread, after the threads that stored into the row have ended, for the text of length
    // bytes at offset in the shared text.
    void StoreIfEarlier(std::size_t index, std::size_t offset, std::size_t length)
    {
        Entry& entry = entries_[index];
        if (entry.text == Ref() || offset < entry.text.Offset())
            entry = {Ref(TextStore::Shared, offset, length), Head({sharedBase_ + offset, length})};
    }
    void Prefetch(std::size_t index) const { __builtin_prefetch(entries_.data() + index, 1); }

private:
    using Ref = TextRef<std::uint32_t>;
    struct Entry {
        Ref text;
        std::uint32_t head = 0; // Head of the text
    };
    // An entry never given is {}; one given the empty text refers to the place it was given at, and is
    // kGivenEmpty once the row keeps no shared text.
    static constexpr Entry kGivenEmpty{Ref(TextStore::Shared, 1, 0), 0};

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
