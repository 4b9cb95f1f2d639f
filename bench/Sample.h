#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

// What one measure found: the median time of its runs and the memory of the process that ran them.
struct Sample {
    double seconds = 0;
    // The median time of what the measure is compared with: the plain scan over flat arrays for the lookups and
    // the search, wc -l for the floor, random input of the same shape for a flood; 0 for the others.
    double scanSeconds = 0;
    // The median time of the floor, run between the runs of the measure so that a drift in the machine's speed
    // moves both alike; 0 where the floor was not run.
    double floorSeconds = 0;
    // The process's peak resident memory, and its largest rise over what was resident before a run.
    long peakKiB = 0;
    long growthKiB = 0;
    std::string error;
};

[[nodiscard]] inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

template <typename Run>
[[nodiscard]] double Seconds(Run&& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
