#pragma once

#include "BenchCase.h"
#include "Sample.h"

#include <cstddef>

// The measures of the Qt-free core, each to be run in a process of its own (see SampleInChild).

// Reads both files to their end and counts their lines, as wc -l does: the floor for everything else. The
// sample's scanSeconds is wc -l itself on the same files.
[[nodiscard]] Sample MeasureFloor(const BenchCase& bench);
// wc -l itself on both files, from its start to its end, in seconds.
[[nodiscard]] double WcSeconds(const BenchCase& bench);
// Throws std::runtime_error(what) unless condition holds.
void Check(bool condition, const char* what);
// Every generated entry has a text; an empty one means the read lost it.
void CheckTable(std::size_t nodes);
// One run of the floor, in seconds; the measures compared with the floor run it between their own runs.
[[nodiscard]] double FloorSeconds(const BenchCase& bench);
// LoadOutlineFile into an item tree of its own.
[[nodiscard]] Sample MeasureOutline(const BenchCase& bench);
// ReadAttributeTable for NodeCount = nodes, through a TIniFile on the attribute file.
[[nodiscard]] Sample MeasureAttributes(const BenchCase& bench);
// LoadKnowledgeBase, with the count message answered at once.
[[nodiscard]] Sample MeasureLoad(const BenchCase& bench);
// LoadKnowledgeBase as the first load of a process: each run in a new process, whose memory comes fresh from
// the system.
[[nodiscard]] Sample MeasureFresh(const BenchCase& bench);
// ReadAttributeTable over an attribute file of 100,000 keys crafted to collide in a fixed hash of their names;
// scanSeconds is the same over random keys of the same lengths.
[[nodiscard]] Sample MeasureIniFlood(const BenchCase& bench);
// FindNodeByText and AssociationOfValue for a text that nothing has, beside a scan of a flat array of the texts.
[[nodiscard]] Sample MeasureFindMiss(const BenchCase& bench);
[[nodiscard]] Sample MeasureValueMiss(const BenchCase& bench);
// A search by value that ends on the last node of the outline, beside the same search over flat arrays
// (FlatSearch).
[[nodiscard]] Sample MeasureValueSearch(const BenchCase& bench);
// The depth of the flooded trail for a given size: 3,000 levels, or half the nodes of a smaller tree.
[[nodiscard]] std::size_t FloodLevels(std::size_t nodes);
// A search by name for a node FloodLevels(nodes) deep whose trail no entry describes, on nodes association entries
// crafted against the trail's former table (CraftedTrailFlood), beside random entries of the same shape.
[[nodiscard]] Sample MeasureTrailFlood(const BenchCase& bench);
