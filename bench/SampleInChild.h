#pragma once

#include "Sample.h"

#include <functional>

// Runs measure in a forked child, so that every measure starts from the same small process and its peak memory
// is its own. A failure in the child, an exception or a crash, comes back as the sample's error.
[[nodiscard]] Sample SampleInChild(const std::function<Sample()>& measure);

// Runs measure in a new process runs times, each after a call of beside, which gives seconds in this process: the
// median of the measure's seconds, the largest peak and rise of its processes, and the median of beside's seconds.
// The first failure ends the runs and is the sample's error.
struct ChildRuns {
    Sample sample;
    double besideSeconds = 0;
};
[[nodiscard]] ChildRuns SampleInChildren(int runs, const std::function<double()>& beside,
                                         const std::function<Sample()>& measure);
