#pragma once

#include "knowledge/AttributeTable.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

// For many texts at once, the first index of a TextRow whose entry equals each text, in one pass over the row.
//
// The row is read in order, but a table of the texts is hit at random, and on a large row memory latency is all
// that counts. So a bit map of 16 bits per text, small enough to stay in cache, turns most entries away at once;
// an entry that passes has its slot fetched some entries ahead of the comparison, and the slot holds the address
// of the text's bytes, so a match costs one comparison.
class FirstMatches {
public:
    struct Match {
        std::int32_t index; // into the row
        std::uint32_t text; // a distinct text, numbered in the order of first appearance
    };

    explicit FirstMatches(std::span<const std::string_view> texts);

    // Scans row[0 .. count - 1], stopping once every distinct text has matched.
    void Scan(const TextRow& row, std::int32_t count);

    // Each distinct text that matched, once, in ascending index order.
    [[nodiscard]] const std::vector<Match>& Found() const { return found_; }
    [[nodiscard]] std::size_t DistinctCount() const { return distinct_; }
    // The distinct number of texts[k].
    [[nodiscard]] std::uint32_t DistinctOf(std::size_t k) const { return distinctOf_[k]; }

private:
    static constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
    struct Slot {
        const char* bytes = nullptr;
        std::uint32_t length = 0;
        std::uint32_t tag = 0;      // the high half of the text's hash
        std::uint32_t text = kFree; // kFree in an empty slot
        bool matched = false;
    };

    // A quick hash, eight bytes a step: it only has to spread texts over the slots and the bit map.
    [[nodiscard]] static std::uint64_t Hash(std::string_view text);
    [[nodiscard]] Slot& SlotOf(std::string_view text, std::uint64_t hash);
    [[nodiscard]] std::size_t Bit(std::uint64_t hash) const { return (hash >> 24) & bitMask_; }
    [[nodiscard]] bool MayHold(std::uint64_t hash) const { return (bits_[Bit(hash) / 64] >> (Bit(hash) % 64)) & 1; }

    std::vector<Slot> slots_;
    std::size_t slotMask_;
    std::vector<std::uint64_t> bits_;
    std::size_t bitMask_;
    std::vector<std::uint32_t> distinctOf_;
    std::size_t distinct_ = 0;
    std::vector<Match> found_;
};

inline std::uint64_t FirstMatches::Hash(std::string_view text)
{
    // Loads of fixed size only, overlapping at the end, so that no call to memcpy is made for a short tail.
    auto load64 = [](const char* p) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        return word;
    };
    auto load32 = [](const char* p) {
        std::uint32_t word;
        std::memcpy(&word, p, 4);
        return std::uint64_t{word};
    };
    std::uint64_t hash = text.size() * 0x9E3779B97F4A7C15ull;
    auto mix = [&hash](std::uint64_t word) {
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    };
    const char* const p = text.data();
    const std::size_t n = text.size();
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            mix(load64(p + i));
        mix(load64(p + n - 8));
    } else if (n >= 4) {
        mix(load32(p) | load32(p + n - 4) << 32);
    } else if (n > 0) {
        const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
        mix(byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16);
    }
    hash *= 0x94D049BB133111EBull;
    return hash ^ (hash >> 29);
}

inline FirstMatches::FirstMatches(std::span<const std::string_view> texts)
    : slots_(std::bit_ceil(texts.size() * 2 + 1)),
      slotMask_(slots_.size() - 1),
      bits_(std::bit_ceil(texts.size() * 16 + 64) / 64),
      bitMask_(bits_.size() * 64 - 1),
      distinctOf_(texts.size())
{
    std::vector<std::uint64_t> hashes(texts.size());
    for (std::size_t k = 0; k < texts.size(); ++k)
        hashes[k] = Hash(texts[k]);
    constexpr std::size_t kAhead = 16;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        if (k + kAhead < texts.size())
            __builtin_prefetch(&slots_[hashes[k + kAhead] & slotMask_]);
        const std::uint64_t hash = hashes[k];
        Slot& slot = SlotOf(texts[k], hash);
        if (slot.text == kFree) {
            slot = {texts[k].data(), static_cast<std::uint32_t>(texts[k].size()),
                    static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(distinct_++), false};
            bits_[Bit(hash) / 64] |= std::uint64_t{1} << (Bit(hash) % 64);
        }
        distinctOf_[k] = slot.text;
    }
}

inline FirstMatches::Slot& FirstMatches::SlotOf(std::string_view text, std::uint64_t hash)
{
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & slotMask_;; i = (i + 1) & slotMask_) {
        Slot& slot = slots_[i];
        if (slot.text == kFree || (slot.tag == tag && slot.length == text.size() &&
                                   (text.empty() || std::memcmp(slot.bytes, text.data(), text.size()) == 0)))
            return slot;
    }
}

inline void FirstMatches::Scan(const TextRow& row, std::int32_t count)
{
    // Entry i + kAhead is hashed and, if the bit map lets it pass, has its slot fetched; entry i + kAhead / 2 has
    // the bytes fetched that its slot points at; entry i is compared.
    constexpr std::int32_t kAhead = 16;
    std::array<std::uint64_t, kAhead> hashes{};
    std::array<bool, kAhead> passes{};
    auto fetchSlot = [&](std::int32_t i) {
        if (i >= count)
            return;
        const std::uint64_t hash = Hash(row[i]);
        hashes[i % kAhead] = hash;
        passes[i % kAhead] = MayHold(hash);
        if (passes[i % kAhead])
            __builtin_prefetch(&slots_[hash & slotMask_]);
    };
    auto fetchBytes = [&](std::int32_t i) {
        if (i >= count || !passes[i % kAhead])
            return;
        const std::uint64_t hash = hashes[i % kAhead];
        const Slot& slot = slots_[hash & slotMask_];
        if (slot.text != kFree && slot.tag == static_cast<std::uint32_t>(hash >> 32))
            __builtin_prefetch(slot.bytes);
    };
    for (std::int32_t i = 0; i < kAhead; ++i)
        fetchSlot(i);
    for (std::int32_t i = 0; i < kAhead / 2; ++i)
        fetchBytes(i);
    std::size_t unmatched = distinct_;
    for (std::int32_t i = 0; i < count && unmatched > 0; ++i) {
        const std::uint64_t hash = hashes[i % kAhead];
        const bool passed = passes[i % kAhead];
        fetchBytes(i + kAhead / 2);
        fetchSlot(i + kAhead);
        if (!passed)
            continue;
        Slot& slot = SlotOf(row[i], hash);
        if (slot.text != kFree && !slot.matched) {
            slot.matched = true;
            found_.push_back({i, slot.text});
            --unmatched;
        }
    }
}
