#pragma once

#include "Sample.h"

#include <functional>

// Runs measure in a forked child, so that every measure starts from the same small process and its peak memory
// is its own. A failure in the child, an exception or a crash, comes back as the sample's error.
[[nodiscard]] Sample SampleInChild(const std::function<Sample()>& measure);
