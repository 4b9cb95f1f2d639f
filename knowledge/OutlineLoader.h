#pragma once

#include <string>

class TTreeNodes;

// Replaces the content of items with the outline that the file holds: one node per line, the number of
// leading tabs and blanks giving its level. Throws EFOpenError, ETreeViewError (level error),
// EOutOfResources, EOutOfMemory or EStreamError; after a level error the nodes of the earlier lines stay.
void LoadOutlineFile(TTreeNodes& items, const std::string& fileName);
