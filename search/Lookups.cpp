#include "search/Lookups.h"

#include "knowledge/AttributeTable.h"

#include <unordered_map>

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
    // Each distinct text maps to the slots that ask for it; the first table index that matches fills them.
    std::unordered_map<std::string_view, std::vector<std::size_t>> pending;
    for (std::size_t k = 0; k < wanted.size(); ++k)
        pending[wanted[k]].push_back(k);
    const TextRow& associationRow = AttributeTable[associations];
    for (std::int32_t i = 0; i < NodeCount && !pending.empty(); ++i) {
        const auto found = pending.find(associationRow[i]);
        if (found == pending.end())
            continue;
        const std::string description = Description(i);
        for (const std::size_t k : found->second)
            descriptions[k] = description;
        pending.erase(found);
    }
    return descriptions;
}
