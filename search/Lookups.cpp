#include "search/Lookups.h"

#include "knowledge/AttributeTable.h"
#include "search/TrailTexts.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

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
        bound = row < AttributeTable.size() ? std::min(bound, AttributeTable[row].Count()) : 0;
    return bound;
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

} // namespace

void AssociationOfValue(std::string_view value, std::string& association)
{
    const std::size_t count = ScanBound({AttributeRow::associations, AttributeRow::values});
    if (count == 0)
        return;
    const TextRow& valueRow = AttributeTable[AttributeRow::values];
    const std::uint32_t key = TextRow::Key(value);
    for (std::size_t i = 0; i < count; ++i) {
        if (valueRow.Equals(i, value, key)) {
            association = AttributeTable[AttributeRow::associations][i];
            return;
        }
    }
    association.clear();
}

std::vector<std::string> DescribeAssociation(std::span<const std::string_view> wanted)
{
    std::vector<std::string> descriptions(wanted.size());
    const std::size_t count = ScanBound({AttributeRow::associations, AttributeRow::parameters, AttributeRow::values});
    if (count == 0 || wanted.empty())
        return descriptions;
    // Described in index order, so that the other two rows are read front to back; a text asked twice, a copy.
    const TrailTexts texts(wanted);
    for (const TrailTexts::Match& match : texts.FirstMatches(AttributeTable[AttributeRow::associations], count))
        descriptions[match.wanted] = Description(match.index);
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        if (texts.FirstEqual(k) != k)
            descriptions[k] = descriptions[texts.FirstEqual(k)];
    }
    return descriptions;
}
