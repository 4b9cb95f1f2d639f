#include "search/Lookups.h"

#include "knowledge/AttributeTable.h"
#include "search/FirstMatches.h"

#include <algorithm>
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

namespace {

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

} // namespace

void DescribeAssociation(std::string_view association, std::string& description)
{
    const std::size_t count = ScanBound({AttributeRow::associations, AttributeRow::parameters, AttributeRow::values});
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
    const std::size_t count = ScanBound({AttributeRow::associations, AttributeRow::parameters, AttributeRow::values});
    if (count == 0 || wanted.empty())
        return descriptions;
    FirstMatches matches(wanted);
    matches.Scan(AttributeTable[AttributeRow::associations], static_cast<std::int32_t>(count));

    // Built in index order, the descriptions read the other two rows front to back; each goes to the last text
    // that wants it by a move, to any other by a copy.
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::string> found;
    found.reserve(matches.Found().size());
    std::vector<std::uint32_t> foundOf(matches.DistinctCount(), kNone);
    for (const FirstMatches::Match& match : matches.Found()) {
        foundOf[match.text] = static_cast<std::uint32_t>(found.size());
        found.push_back(Description(static_cast<std::size_t>(match.index)));
    }
    std::vector<std::uint32_t> uses(matches.DistinctCount());
    for (std::size_t k = 0; k < wanted.size(); ++k)
        ++uses[matches.DistinctOf(k)];
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        const std::uint32_t text = matches.DistinctOf(k);
        if (foundOf[text] == kNone)
            continue;
        std::string& description = found[foundOf[text]];
        descriptions[k] = --uses[text] == 0 ? std::move(description) : description;
    }
    return descriptions;
}
