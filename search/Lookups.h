#pragma once

#include "platform/TTreeNodes.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// Lookups over the item tree and AttributeTable. Texts match only byte for byte; the first match wins.

// The first node in outline order whose text equals text; no node for an absent tree or an empty text.
[[nodiscard]] TTreeNode FindNodeByText(const TTreeNodes* items, std::string_view text);

// association becomes the associations entry of the first index whose values entry equals value, or empty
// when none does; with NodeCount 0 it is left as passed.
void AssociationOfValue(std::string_view value, std::string& association);

// The descriptions of the levels of a trail, in one pass over the table: element k is "parameter : value" of the
// first index whose associations entry equals associations[k], or empty when none does. Takes O((n + m) log n)
// comparisons for n associations and m entries, whatever the texts hold.
[[nodiscard]] std::vector<std::string> DescribeAssociation(std::span<const std::string_view> associations);
