#pragma once

#include <cstddef>
#include <string>

class TTreeNodes;

// Loads the outline that the file holds into items, which hold no nodes (the load command clears them first, and
// so a file that cannot be opened leaves none): one node per line, the number of leading tabs and blanks giving its
// level. Throws EFOpenError, ETreeViewError (level error), EOutOfResources, EOutOfMemory or EStreamError; after a
// level error the nodes of the earlier lines stay. The lines are placed in parts runs on worker threads; 0 chooses
// by the file's size and the cores.
void LoadOutlineFile(TTreeNodes& items, const std::string& fileName, std::size_t parts = 0);
