/*
 * Passes a Sample from a forked process to its parent as plain bytes: a fixed block of numbers
 * first, then the error text up to the end of the output. SampleInChildren repeats that round trip
 * and folds the results, taking medians of times and maxima of memory.
 */
#include "SampleInChild.h"

#include "ChildProcess.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The numbers of a sample as they cross the pipe; the error text follows them.
struct Numbers {
    double seconds;
    double scanSeconds;
    double floorSeconds;
    long peakKiB;
    long growthKiB;
};

} // namespace

Sample SampleInChild(const std::function<Sample()>& measure)
{
    const ChildResult child = RunInChild([&] {
        const Sample sample = measure();
        // Filled by position, so the order here, in Numbers and in the return below must stay the
        // same.
        const Numbers numbers{sample.seconds, sample.scanSeconds, sample.floorSeconds, sample.peakKiB,
                              sample.growthKiB};
        std::string wire(sizeof numbers, '\0');
        // A raw copy works because both ends are the same program and agree on the layout.
        std::memcpy(wire.data(), &numbers, sizeof numbers);
        return wire + sample.error;
    });
    // Output too short for the block can't be a sample, so it is taken as the error text.
    if (!child.Succeeded() || child.output.size() < sizeof(Numbers))
        return {.error = child.output.empty() ? child.Describe() : child.output};
    Numbers numbers{};
    std::memcpy(&numbers, child.output.data(), sizeof numbers);
    return {numbers.seconds, numbers.scanSeconds, numbers.floorSeconds,
            numbers.peakKiB, numbers.growthKiB,   child.output.substr(sizeof numbers)};
}

ChildRuns SampleInChildren(int runs, const std::function<double()>& beside, const std::function<Sample()>& measure)
{
    std::vector<double> times;
    std::vector<double> besides;
    ChildRuns result;
    for (int run = 0; run < runs; ++run) {
        besides.push_back(beside());
        const Sample one = SampleInChild(measure);
        // The times of earlier runs are dropped here.
        if (!one.error.empty())
            return {one, 0};
        times.push_back(one.seconds);
        result.sample.peakKiB = std::max(result.sample.peakKiB, one.peakKiB);
        result.sample.growthKiB = std::max(result.sample.growthKiB, one.growthKiB);
    }
    result.sample.seconds = Median(times);
    result.besideSeconds = Median(besides);
    return result;
}
