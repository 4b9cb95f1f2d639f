#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The plain scan that the lookups are measured against: the first text equal to text, or nullptr.
// Out of line, so that the compiler cannot fold the scan into the loop that times it.
[[nodiscard]] const std::string* FlatFind(const std::vector<std::string>& texts, std::string_view text);

// A knowledge base as flat arrays: each node's text and parent index (-1 at the top) in outline order, and the
// three rows of the table.
struct FlatKnowledgeBase {
    std::vector<std::string> texts;
    std::vector<std::int32_t> parents;
    std::vector<std::string> associations;
    std::vector<std::string> parameters;
    std::vector<std::string> values;
};

// The search command written plainly over flat arrays, which the real one is measured against: FlatFind for
// each lookup, then one pass over the associations that compares each entry with every trail text not yet
// described, which is quick for the few levels of an outline. Gives the explanation lines and the path; no lines
// for "no_name".
struct FlatTrail {
    std::vector<std::string> lines;
    std::string path;
};
[[nodiscard]] FlatTrail FlatSearch(const FlatKnowledgeBase& base, std::string_view text);
