#pragma once

#include "platform/ByteBuffer.h"
#include "platform/ProfileSyntax.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

// A resizable sequence of 8-bit texts of up to kMaxLength bytes, each a view of a store of values that the rows of
// the table share and keep alive (ValueStore). An entry is eight bytes, since each of millions is a first touch (12
// would raise the load's peak at 10^6 from 1.18 x both files to 1.25 x): the text's offset in the store, in units of
// kUnit bytes, and a word of its length and its first two bytes, so that most comparisons need not read the text
// itself, which lies wherever the file put it (value-miss at 10^6 took 6.4 x as long comparing texts).
class TextRow {
public:
    static constexpr std::size_t kMaxLength = profile::kMaxValueLength;
    static constexpr std::size_t kUnit = 2;

    [[nodiscard]] std::size_t Count() const { return count_; }
    [[nodiscard]] std::string_view operator[](std::size_t index) const
    {
        const Entry& entry = Entries()[index];
        return {base_ + std::size_t{entry.offset} * kUnit, entry.key & 0xFFFF};
    }

    // What an entry keeps of text for Equals: its length and its first two bytes (zeros past its end); one that
    // no entry keeps for a text longer than kMaxLength.
    [[nodiscard]] static std::uint32_t Key(std::string_view text)
    {
        if (text.size() > kMaxLength)
            return 0xFFFF;
        std::uint16_t head = 0;
        if (!text.empty())
            std::memcpy(&head, text.data(), std::min<std::size_t>(text.size(), sizeof head));
        return static_cast<std::uint32_t>(text.size()) | std::uint32_t{head} << 16;
    }
    // Whether the entry at index is text, whose Key is key.
    [[nodiscard]] bool Equals(std::size_t index, std::string_view text, std::uint32_t key) const
    {
        if (Entries()[index].key != key)
            return false;
        return text.size() <= sizeof(std::uint16_t) || (*this)[index] == text;
    }

    // count empty entries: every text of the row is let go of.
    void Reset(std::size_t count);
    // The store that entries refer into, once it is filled or has moved.
    void Share(std::shared_ptr<const ByteBuffer> store);
    // For entries that several threads fill at once: Held, the offset of the text that the entry at index holds (0
    // for none), and Claim, which gives it the text at offset (units, above 0) of the store where it holds none, or
    // one that text comes before (before(offset, held)). What the thread that gave the held text wrote before it is
    // seen, so that the store can tell where that text lies. Only the entry is atomic: the texts are read once the
    // threads have ended. Inline, with Prefetch, since the load gives millions of entries in the file's order, not
    // the table's.
    [[nodiscard]] std::uint32_t Held(std::size_t index) const
    {
        return std::atomic_ref<const std::uint32_t>(Entries()[index].offset).load(std::memory_order_acquire);
    }
    template <typename Before>
    void Claim(std::size_t index, std::uint32_t offset, std::string_view text, Before before)
    {
        std::atomic_ref<std::uint64_t> entry(*reinterpret_cast<std::uint64_t*>(&Entries()[index]));
        const auto given = std::bit_cast<std::uint64_t>(Entry{offset, Key(text)});
        std::uint64_t held = entry.load(std::memory_order_acquire);
        while ((held == 0 || before(offset, std::bit_cast<Entry>(held).offset)) &&
               !entry.compare_exchange_weak(held, given, std::memory_order_release, std::memory_order_acquire)) {
        }
    }
    void Prefetch(std::size_t index) const { __builtin_prefetch(Entries() + index, 1); }

private:
    // An entry never given is {}; one given refers to the place it was given at, also when it is empty.
    struct alignas(std::uint64_t) Entry {
        std::uint32_t offset = 0;
        std::uint32_t key = 0; // Key of the text
    };
    [[nodiscard]] const Entry* Entries() const { return reinterpret_cast<const Entry*>(entries_.Data()); }
    [[nodiscard]] Entry* Entries() { return reinterpret_cast<Entry*>(entries_.Data()); }

    ByteBuffer entries_; // fresh pages, which read as entries never given
    std::size_t count_ = 0;
    std::shared_ptr<const ByteBuffer> store_;
    const char* base_ = "";
};

// The rows of AttributeTable, scoped so that no local variable of these names changes what AttributeTable[...] takes.
namespace AttributeRow {
enum Index : std::size_t { associations = 0, parameters = 1, values = 2 };
}

// The node count of the last load, and three rows of NodeCount entries: an entry's association (a node's
// text), its parameter and its value share an index. Written only by the load command.
extern std::int32_t NodeCount;
extern std::vector<TextRow> AttributeTable;

// Gives the table three rows of count empty entries, letting go of the table before first: one in memory, not two.
void ResizeAttributeTable(std::size_t count);
