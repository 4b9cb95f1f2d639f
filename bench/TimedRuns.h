#pragma once

#include "MemoryProbe.h"
#include "Sample.h"

#include <algorithm>
#include <vector>

// Calls run runs times; each call returns the seconds that count. The sample holds their median, the process's
// peak during the runs and the largest rise of one run over what was resident just before it.
template <typename Run>
[[nodiscard]] Sample TimedRuns(int runs, Run&& run)
{
    Sample sample;
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const MemoryProbe probe;
        times.push_back(run());
        sample.peakKiB = std::max(sample.peakKiB, probe.PeakKiB());
        sample.growthKiB = std::max(sample.growthKiB, probe.GrowthKiB());
    }
    sample.seconds = Median(times);
    return sample;
}

// TimedRuns with floor() called before each run, its median kept as the sample's floor.
template <typename Run, typename Floor>
[[nodiscard]] Sample TimedRuns(int runs, Run&& run, Floor&& floor)
{
    std::vector<double> floors;
    Sample sample = TimedRuns(runs, [&] {
        floors.push_back(floor());
        return run();
    });
    sample.floorSeconds = Median(floors);
    return sample;
}
