#include "search/Lookups.h"

#include "knowledge/AttributeTable.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <initializer_list>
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

namespace {

// The indexes that a scan of the given rows may read: below NodeCount and inside each row, so that a table that
// a failed load left shorter than the count is never read past its end.
std::size_t ScanBound(std::initializer_list<AttributeRow::Index> rows)
{
    std::size_t bound = NodeCount > 0 ? static_cast<std::size_t>(NodeCount) : 0;
    for (const AttributeRow::Index row : rows)
        bound = row < AttributeTable.size() ? std::min(bound, AttributeTable[row].size()) : 0;
    return bound;
}

std::size_t DescriptionBound()
{
    return ScanBound({AttributeRow::associations, AttributeRow::parameters, AttributeRow::values});
}

std::string Description(std::size_t index)
{
    const std::string_view parameter = AttributeTable[AttributeRow::parameters][index];
    const std::string_view value = AttributeTable[AttributeRow::values][index];
    std::string description;
    description.reserve(parameter.size() + 3 + value.size());
    description += parameter;
    description += " : ";
    description += value;
    return description;
}

constexpr std::size_t kNoIndex = std::numeric_limits<std::size_t>::max();

// A text in the order that the trail's texts are searched in: by length, then by its last eight bytes (fewer in
// a shorter text) as one word, then byte by byte. Any total order serves a binary search; this one settles
// most steps on the two numbers, without reading the texts.
struct Key {
    explicit Key(std::string_view bytes) : text(bytes)
    {
        const std::size_t n = std::min(bytes.size(), sizeof tail);
        if (n > 0)
            std::memcpy(&tail, bytes.data() + bytes.size() - n, n);
    }
    bool operator<(const Key& other) const
    {
        if (text.size() != other.text.size())
            return text.size() < other.text.size();
        if (tail != other.tail)
            return tail < other.tail;
        return text < other.text;
    }

    std::string_view text;
    std::uint64_t tail = 0;
};

// The position of the first of the sorted keys that is not before text.
std::size_t Position(const std::vector<Key>& keys, std::string_view text)
{
    return static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), Key(text)) - keys.begin());
}

} // namespace

void AssociationOfValue(std::string_view value, std::string& association)
{
    const std::size_t count = ScanBound({AttributeRow::associations, AttributeRow::values});
    if (count == 0)
        return;
    const TextRow& valueRow = AttributeTable[AttributeRow::values];
    for (std::size_t i = 0; i < count; ++i) {
        if (valueRow[i] == value) {
            association = AttributeTable[AttributeRow::associations][i];
            return;
        }
    }
    association.clear();
}

void DescribeAssociation(std::string_view association, std::string& description)
{
    const std::size_t count = DescriptionBound();
    if (count == 0)
        return;
    const TextRow& associationRow = AttributeTable[AttributeRow::associations];
    for (std::size_t i = 0; i < count; ++i) {
        if (associationRow[i] == association) {
            description = Description(i);
            return;
        }
    }
}

std::vector<std::string> DescribeAssociations(std::span<const std::string_view> wanted)
{
    std::vector<std::string> descriptions(wanted.size());
    const std::size_t count = DescriptionBound();
    if (count == 0 || wanted.empty())
        return descriptions;

    // The distinct texts sorted, and the lengths they have. An entry of any other length is passed over without
    // reading its bytes, which is all that a short trail costs for most entries; each of the others costs a
    // binary search, of comparisons that read no more than the entry's bytes, whatever the file holds.
    std::vector<Key> keys(wanted.begin(), wanted.end());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.text == b.text; }),
               keys.end());
    constexpr std::size_t kLongest = 4095; // lengths from here on share the last bit
    std::bitset<kLongest + 1> lengths;
    for (const Key& key : keys)
        lengths.set(std::min(key.text.size(), kLongest));
    std::vector<std::size_t> first(keys.size(), kNoIndex); // the first index whose association is each key

    const TextRow& associationRow = AttributeTable[AttributeRow::associations];
    std::size_t undescribed = keys.size();
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < count && undescribed > 0; ++i) {
        // The entries may point anywhere into the attribute file, in the order of its lines: the bytes of one
        // that will pass the filter are fetched some entries ahead, so that the searches do not wait on them.
        if (i + kAhead < count) {
            const std::string_view ahead = associationRow[i + kAhead];
            if (lengths[std::min(ahead.size(), kLongest)])
                __builtin_prefetch(ahead.data() + ahead.size() / 2);
        }
        const std::string_view entry = associationRow[i];
        if (!lengths[std::min(entry.size(), kLongest)])
            continue;
        const std::size_t at = Position(keys, entry);
        if (at < keys.size() && keys[at].text == entry && first[at] == kNoIndex) {
            first[at] = i;
            --undescribed;
        }
    }
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        const std::size_t index = first[Position(keys, wanted[k])];
        if (index != kNoIndex)
            descriptions[k] = Description(index);
    }
    return descriptions;
}
