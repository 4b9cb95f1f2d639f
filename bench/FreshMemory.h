#pragma once

#include "BenchCase.h"

#include <string>

// Where the memory of a first load goes: the first load through the real main window in a new process, split by
// phase (time, resident rise, page faults) and by structure (bytes allocated and resident, per node and per file
// byte, and what a first touch of the same size costs here), with the machine's first-touch rates. Gives the
// report's lines.
[[nodiscard]] std::string FreshMemoryReport(const BenchCase& bench);
