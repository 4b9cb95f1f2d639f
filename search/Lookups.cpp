#include "search/Lookups.h"

#include "knowledge/AttributeTable.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>

TTreeNode FindNodeByText(const TTreeNodes* items, std::string_view text)
{
    if (!items || text.empty())
        return {};
    const std::int32_t count = items->Count();
    for (std::int32_t i = 0; i < count; ++i) {
        if (items->Text(i) == text)
            return items->Item(i);
    }
    return {};
}

void AssociationOfValue(std::string_view value, std::string& association)
{
    if (NodeCount == 0)
        return;
    const TextRow& valueRow = AttributeTable[values];
    for (std::int32_t i = 0; i < NodeCount; ++i) {
        if (valueRow[i] == value) {
            association = AttributeTable[associations][i];
            return;
        }
    }
    association.clear();
}

namespace {

std::string Description(std::size_t index)
{
    std::string description(AttributeTable[parameters][index]);
    description += " : ";
    description += AttributeTable[values][index];
    return description;
}

// A quick hash, eight bytes a step; it only has to spread texts over the slots of FirstMatches.
std::uint64_t TextHash(std::string_view text)
{
    std::uint64_t hash = text.size() * 0x9E3779B97F4A7C15ull;
    const char* p = text.data();
    std::size_t left = text.size();
    for (; left >= 8; p += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    }
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, left);
        hash = (hash ^ word) * 0x94D049BB133111EBull;
    }
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ull;
    return hash ^ (hash >> 32);
}

// For many texts at once, the first index of a row whose entry equals each, in one pass over the row.
// The texts sit in an open-addressed table that holds their bytes' address, so a probe that matches costs one
// comparison; the row is read in order, but its entries land on slots at random, so each entry's slot, and
// then the bytes it names, are fetched a few entries ahead of the comparison.
class FirstMatches {
public:
    struct Match {
        std::int32_t index;  // into the row
        std::uint32_t text;  // a distinct text, numbered by first appearance
    };

    explicit FirstMatches(std::span<const std::string_view> texts);
    void Scan(const TextRow& row, std::int32_t count);

    // Each distinct text that matched, once, in ascending index order.
    [[nodiscard]] const std::vector<Match>& Found() const { return found_; }
    [[nodiscard]] std::size_t DistinctCount() const { return distinct_; }
    [[nodiscard]] std::uint32_t DistinctOf(std::size_t k) const { return distinctOf_[k]; }

private:
    static constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
    struct Slot {
        const char* bytes = nullptr;
        std::uint32_t length = 0;
        std::uint32_t tag = 0;      // the high half of the text's hash
        std::uint32_t text = kFree; // kFree for an empty slot
        bool matched = false;
    };

    [[nodiscard]] Slot& SlotOf(std::string_view text, std::uint64_t hash);

    std::vector<Slot> slots_;
    std::size_t mask_;
    std::vector<std::uint32_t> distinctOf_;
    std::size_t distinct_ = 0;
    std::vector<Match> found_;
};

FirstMatches::FirstMatches(std::span<const std::string_view> texts)
    : slots_(std::bit_ceil(texts.size() * 2)), mask_(slots_.size() - 1), distinctOf_(texts.size())
{
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::uint64_t hash = TextHash(texts[k]);
        Slot& slot = SlotOf(texts[k], hash);
        if (slot.text == kFree) {
            slot = {texts[k].data(), static_cast<std::uint32_t>(texts[k].size()), static_cast<std::uint32_t>(hash >> 32),
                    static_cast<std::uint32_t>(distinct_++), false};
        }
        distinctOf_[k] = slot.text;
    }
}

FirstMatches::Slot& FirstMatches::SlotOf(std::string_view text, std::uint64_t hash)
{
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
        Slot& slot = slots_[i];
        if (slot.text == kFree ||
            (slot.tag == tag && slot.length == text.size() && std::memcmp(slot.bytes, text.data(), text.size()) == 0))
            return slot;
    }
}

void FirstMatches::Scan(const TextRow& row, std::int32_t count)
{
    // Entry i + kAhead has its slot fetched, entry i + kAhead / 2 the bytes its slot points at, entry i is compared.
    constexpr std::int32_t kAhead = 16;
    std::array<std::uint64_t, kAhead> hashes{};
    auto fetchSlot = [&](std::int32_t i) {
        if (i < count) {
            hashes[i % kAhead] = TextHash(row[i]);
            __builtin_prefetch(&slots_[hashes[i % kAhead] & mask_]);
        }
    };
    auto fetchBytes = [&](std::int32_t i) {
        if (i < count) {
            const Slot& slot = slots_[hashes[i % kAhead] & mask_];
            if (slot.text != kFree && slot.tag == static_cast<std::uint32_t>(hashes[i % kAhead] >> 32))
                __builtin_prefetch(slot.bytes);
        }
    };
    for (std::int32_t i = 0; i < kAhead; ++i)
        fetchSlot(i);
    for (std::int32_t i = 0; i < kAhead / 2; ++i)
        fetchBytes(i);
    std::size_t unmatched = distinct_;
    for (std::int32_t i = 0; i < count && unmatched > 0; ++i) {
        const std::uint64_t hash = hashes[i % kAhead];
        fetchBytes(i + kAhead / 2);
        fetchSlot(i + kAhead);
        Slot& slot = SlotOf(row[i], hash);
        if (slot.text != kFree && !slot.matched) {
            slot.matched = true;
            found_.push_back({i, slot.text});
            --unmatched;
        }
    }
}

} // namespace

void DescribeAssociation(std::string_view association, std::string& description)
{
    if (NodeCount == 0)
        return;
    const TextRow& associationRow = AttributeTable[associations];
    for (std::int32_t i = 0; i < NodeCount; ++i) {
        if (associationRow[i] == association) {
            description = Description(i);
            return;
        }
    }
}

std::vector<std::string> DescribeAssociations(std::span<const std::string_view> wanted)
{
    std::vector<std::string> descriptions(wanted.size());
    if (NodeCount == 0 || wanted.empty())
        return descriptions;
    FirstMatches matches(wanted);
    matches.Scan(AttributeTable[associations], NodeCount);
    // Built in index order, the descriptions read the other two rows front to back.
    std::vector<std::string> byText(matches.DistinctCount());
    for (const FirstMatches::Match& match : matches.Found())
        byText[match.text] = Description(static_cast<std::size_t>(match.index));
    for (std::size_t k = 0; k < wanted.size(); ++k)
        descriptions[k] = byText[matches.DistinctOf(k)];
    return descriptions;
}
