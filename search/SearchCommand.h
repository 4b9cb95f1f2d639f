#pragma once

#include "platform/TStrings.h"
#include "platform/TTreeNodes.h"

#include <string>
#include <string_view>

// The search command: finds the node of items named searchText, or reached through the association of
// searchText as a value, fills list with its trail and shows the path, or "no_name", in the message box.
void SearchKnowledgeBase(const TTreeNodes& items, std::string_view searchText, TStrings& list);

// Puts three lines per level, from node's top-level ancestor down to node, above the lines of list; puts the
// path "Top -> ... -> node -> " in front of pathAccumulator and copies the result into pathMessage.
void BuildTrail(TTreeNode node, std::string& pathAccumulator, std::string& pathMessage, TStrings& list);
