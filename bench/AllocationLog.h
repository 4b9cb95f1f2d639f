#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Counts what operator new hands out while a log runs, by phase, and keeps the address and size of each block of
// 1 MiB or more. The benchmark replaces the global operator new and delete for this; Qt's containers, which call
// malloc themselves, and mmap are not seen.
namespace AllocationLog {

struct LargeBlock {
    const void* address;
    std::size_t size;
    int phase;
    bool freed;
};

constexpr int kPhases = 4;

void Start();
void SetPhase(int phase);
void Stop();
// Bytes given by operator new in a phase, large blocks included.
[[nodiscard]] std::uint64_t Bytes(int phase);
[[nodiscard]] std::vector<LargeBlock> LargeBlocks();

} // namespace AllocationLog
