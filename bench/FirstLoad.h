#pragma once

#include "BenchCase.h"
#include "Sample.h"

// What a user waits for: the first load of a new process, through the real main window on the offscreen platform,
// its boxes answered. Each run is a process of its own, beside a run of wc -l on the same files; the sample's
// scanSeconds is the median of those.

// The click on the load button until the count message is shown with the tree painted behind it.
[[nodiscard]] Sample MeasureFirstCount(const BenchCase& bench);
// The click on the load button until the table is filled, ready to search; the count message is answered once
// the tree has painted behind it.
[[nodiscard]] Sample MeasureFirstReady(const BenchCase& bench);
// The same two, the measure's processes (and wc -l) held to two cores.
[[nodiscard]] Sample MeasureFirstCountTwoCores(const BenchCase& bench);
[[nodiscard]] Sample MeasureFirstReadyTwoCores(const BenchCase& bench);
