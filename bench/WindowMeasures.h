#pragma once

#include "BenchCase.h"
#include "Sample.h"

#include <cstddef>

// The measures through the real main window on Qt's offscreen platform, each to be run in a process of its own.

// The depth of the trail measure's found node for a given size.
[[nodiscard]] std::size_t TrailLevels(std::size_t nodes);

// A search by value that finds a node TrailLevels(nodes) levels deep in a tree of nodes nodes, from the click on
// the search button until the list holds the trail's lines and has laid them out.
[[nodiscard]] Sample MeasureTrail(const BenchCase& bench);

// The click on the load button until the tree view has laid out and painted the new tree, which is when the count
// message appears; the attribute file, read after the message, is not part of it.
[[nodiscard]] Sample MeasureWindow(const BenchCase& bench);
