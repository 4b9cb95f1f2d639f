#pragma once

#include "knowledge/AttributeTable.h"

#include <algorithm>
#include <string>
#include <string_view>

// A test oracle: the description of one association, by a plain scan of the table up to NodeCount and the
// rows' ends. On a match description becomes "parameter : value" of the first index whose associations entry
// equals association; otherwise it is left as passed. The trail describes all its levels at once
// (DescribeAssociation); the tests check that both agree.
inline void DescribeOneAssociation(std::string_view association, std::string& description)
{
    if (NodeCount <= 0 || AttributeTable.size() < 3)
        return;
    std::size_t count = static_cast<std::size_t>(NodeCount);
    for (const TextRow& row : AttributeTable)
        count = std::min(count, row.Count());
    for (std::size_t i = 0; i < count; ++i) {
        if (AttributeTable[AttributeRow::associations][i] == association) {
            description = std::string(AttributeTable[AttributeRow::parameters][i]) + " : " +
                          std::string(AttributeTable[AttributeRow::values][i]);
            return;
        }
    }
}
