/*
 * Replaces the global operator new and delete with versions over malloc and free that also report
 * to a log held in file-scope variables. Start clears the counters and then turns logging on,
 * SetPhase picks the counter that later allocations add to, and Stop turns logging off but keeps
 * the results, which Bytes and LargeBlocks read.
 */
#include "AllocationLog.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kLarge = std::size_t{1} << 20;
constexpr int kMaxLarge = 256;

std::atomic<bool> logging{false};
std::atomic<int> currentPhase{0};
std::array<std::atomic<std::uint64_t>, AllocationLog::kPhases> bytes{};
std::array<AllocationLog::LargeBlock, kMaxLarge> large{};
std::atomic<int> largeCount{0};

void Note(const void* address, std::size_t size)
{
    const int phase = currentPhase.load(std::memory_order_relaxed);
    bytes[static_cast<std::size_t>(phase)].fetch_add(size, std::memory_order_relaxed);
    if (size < kLarge)
        return;
    const int slot = largeCount.fetch_add(1, std::memory_order_relaxed);
    // Past 256 large blocks the count still rises but nothing is stored, which is why readers
    // clamp it to kMaxLarge.
    if (slot < kMaxLarge)
        large[static_cast<std::size_t>(slot)] = {address, size, phase, false};
}

void NoteFree(const void* address)
{
    const int count = std::min(largeCount.load(std::memory_order_relaxed), kMaxLarge);
    for (int i = 0; i < count; ++i) {
        if (large[static_cast<std::size_t>(i)].address == address)
            large[static_cast<std::size_t>(i)].freed = true;
    }
}

} // namespace

void* operator new(std::size_t size)
{
    // malloc(0) may return null, which the check below would take for a failure, so an empty
    // request asks for one byte.
    void* const block = std::malloc(size == 0 ? 1 : size);
    if (!block)
        throw std::bad_alloc();
    if (logging.load(std::memory_order_relaxed))
        Note(block, size);
    return block;
}

void operator delete(void* block) noexcept
{
    if (block && logging.load(std::memory_order_relaxed))
        NoteFree(block);
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace AllocationLog {

void Start()
{
    for (auto& phase : bytes)
        phase = 0;
    largeCount = 0;
    currentPhase = 0;
    logging = true;
}

// The phase later indexes the byte counters unchecked, so it must lie in 0 to kPhases - 1.
void SetPhase(int phase) { currentPhase = phase; }

void Stop() { logging = false; }

std::uint64_t Bytes(int phase) { return bytes[static_cast<std::size_t>(phase)]; }

std::vector<LargeBlock> LargeBlocks()
{
    const int count = std::min(largeCount.load(), kMaxLarge);
    return {large.begin(), large.begin() + count};
}

} // namespace AllocationLog
