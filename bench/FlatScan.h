#pragma once

#include <string>
#include <string_view>
#include <vector>

// The plain scan that the lookups are measured against: the first text equal to text, or nullptr.
// Out of line, so that the compiler cannot fold the scan into the loop that times it.
[[nodiscard]] const std::string* FlatFind(const std::vector<std::string>& texts, std::string_view text);
