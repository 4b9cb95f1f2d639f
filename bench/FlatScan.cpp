/*
 * Answers a search over plain arrays by linear scans, giving the lines and path from the top of
 * the outline to the matching node. A text is looked up among the nodes first, and among the
 * values when no node has it. Parent indexes then give the trail, and one pass over the
 * associations finds the table row for each level.
 */
#include "FlatScan.h"

#include <algorithm>
#include <cstddef>
#include <limits>

const std::string* FlatFind(const std::vector<std::string>& texts, std::string_view text)
{
    for (const std::string& candidate : texts) {
        if (candidate == text)
            return &candidate;
    }
    return nullptr;
}

FlatTrail FlatSearch(const FlatKnowledgeBase& base, std::string_view text)
{
    const std::string* node = FlatFind(base.texts, text);
    if (!node) {
        const std::string* value = FlatFind(base.values, text);
        // The pointer's distance from the start of values is the row number, good for associations
        // too, as the table's columns share their indexes.
        if (!value || base.associations[static_cast<std::size_t>(value - base.values.data())].empty())
            return {};
        node = FlatFind(base.texts, base.associations[static_cast<std::size_t>(value - base.values.data())]);
        if (!node)
            return {};
    }
    std::vector<std::int32_t> trail;
    // With parents {-1, 0, 1}, node 2 gives 2, 1, 0, which the reversal turns into 0, 1, 2.
    for (auto index = static_cast<std::int32_t>(node - base.texts.data()); index >= 0; index = base.parents[index])
        trail.push_back(index);
    std::reverse(trail.begin(), trail.end());

    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> described(trail.size(), kNone);
    std::size_t undescribed = trail.size();
    // The lowest matching row wins for each level, and the pass ends once no level is left
    // undescribed.
    for (std::size_t i = 0; i < base.associations.size() && undescribed > 0; ++i) {
        for (std::size_t k = 0; k < trail.size(); ++k) {
            if (described[k] == kNone && base.associations[i] == base.texts[trail[k]]) {
                described[k] = i;
                --undescribed;
            }
        }
    }

    FlatTrail result;
    for (std::size_t k = 0; k < trail.size(); ++k) {
        const std::string& nodeText = base.texts[trail[k]];
        result.lines.push_back(nodeText);
        std::string line = ">> ";
        if (described[k] != kNone)
            line += base.parameters[described[k]] + " : " + base.values[described[k]];
        result.lines.push_back(std::move(line));
        result.lines.emplace_back(24, '-');
        result.path += nodeText;
        result.path += " -> ";
    }
    return result;
}
