#pragma once

#include "platform/TTreeNodes.h"

#include <string>

// The search command: finds the node named by Form1's search text, or reached through the association of
// that text as a value, fills Form1's list with its trail and shows the path, or "no_name".
void SearchKnowledgeBase();

// Fills Form1's list with three lines per level from node's top-level ancestor down to node, puts the
// path "Top -> ... -> node -> " in front of pathAccumulator and copies the result into pathMessage.
void BuildTrail(TTreeNode node, std::string& pathAccumulator, std::string& pathMessage);
