#pragma once

#include "BenchCase.h"
#include "Sample.h"

// The measures of the Qt-free core, each to be run in a process of its own (see RunInChild).

// Reads both files to their end and counts their lines, as wc -l does: the floor for everything else.
[[nodiscard]] Sample MeasureFloor(const BenchCase& bench);
// One run of the floor, in seconds; the measures compared with the floor run it between their own runs.
[[nodiscard]] double FloorSeconds(const BenchCase& bench);
// LoadOutlineFile into an item tree of its own.
[[nodiscard]] Sample MeasureOutline(const BenchCase& bench);
// ReadAttributeTable for NodeCount = nodes, through a TIniFile on the attribute file.
[[nodiscard]] Sample MeasureAttributes(const BenchCase& bench);
// LoadKnowledgeBase, with the count message answered at once.
[[nodiscard]] Sample MeasureLoad(const BenchCase& bench);
// FindNodeByText and AssociationOfValue for a text that nothing has, beside a scan of a flat array of the texts.
[[nodiscard]] Sample MeasureFindMiss(const BenchCase& bench);
[[nodiscard]] Sample MeasureValueMiss(const BenchCase& bench);
