/*
 * Answers questions about memory by asking the kernel afresh on each call, and passes it hints
 * about blocks the caller has mapped. The hints work on whole pages and ignore what madvise
 * returns, so a refused one changes nothing but speed. FaultIn splits a block among a WorkerTeam,
 * whose threads each run FaultInShare; MemoryLeft subtracts AddressSpaceInUse from the
 * address-space limit.
 */
#include "platform/Memory.h"

#include "platform/SystemFiles.h"
#include "platform/WorkerThreads.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

std::size_t PageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

void AdvisePages(void* data, std::size_t size, PageKind kind)
{
    const std::uintptr_t page = PageSize();
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Rounded inwards, since a page shared with a neighbouring block must not be advised: with
    // 4096-byte pages, 8192 bytes from address 4097 leave just the page at 8192.
    const std::uintptr_t begin = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + size) & ~(page - 1);
    if (begin >= end)
        return;
    if (kind == PageKind::Small)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_NOHUGEPAGE);
    else if (end - begin >= kHugePage)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void FaultInShare(void* data, std::size_t size, std::size_t part, std::size_t parts)
{
    const std::uintptr_t page = PageSize();
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + size) & ~(page - 1);
    if (first >= last)
        return;
    // Rounded up, so a short tail counts as a step: 5 MiB in 2 parts makes 3 steps, part 0 taking
    // the first 2 MiB and part 1 the other 3, cut off at last. Each share ends where the next
    // begins; with more parts than steps, some are empty.
    const std::size_t hugePages = (last - first + kHugePage - 1) / kHugePage;
    const std::uintptr_t begin = first + hugePages * part / parts * kHugePage;
    const std::uintptr_t end = std::min(last, first + hugePages * (part + 1) / parts * kHugePage);
    if (begin < end)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

void FaultIn(void* data, std::size_t size)
{
    const std::size_t parts = size >= kFaultInFrom ? std::min<std::size_t>(CoreCount(), 8) : 1;
    if (size >= kHugePage)
        WorkerTeam(parts).Run(parts, [&](std::size_t part) { FaultInShare(data, size, part, parts); });
}

std::size_t AddressSpaceInUse()
{
    const FileDescriptor statm(open("/proc/self/statm", O_RDONLY | O_CLOEXEC));
    char text[64] = {};
    // One byte less than the array, so that the text stays NUL-terminated for strtoull, which
    // stops after the first field, the total size in pages.
    if (!statm.IsOpen() || read(statm.Get(), text, sizeof text - 1) <= 0)
        return 0;
    return std::strtoull(text, nullptr, 10) * PageSize();
}

std::size_t MemoryLeft()
{
    std::size_t left = SIZE_MAX;
    struct sysinfo info = {};
    // Totals, not what is free now; a failed call leaves SIZE_MAX, which bounds nothing.
    if (sysinfo(&info) == 0)
        left = static_cast<std::size_t>((static_cast<std::uint64_t>(info.totalram) + info.totalswap) * info.mem_unit);
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::size_t used = AddressSpaceInUse();
        // Usage may exceed a limit lowered later; the test keeps the unsigned difference from
        // wrapping.
        left = std::min<std::size_t>(left, limit.rlim_cur > used ? limit.rlim_cur - used : 0);
    }
    return left;
}

bool CanMap(std::size_t bytes)
{
    // Zero bytes give false, as mmap refuses an empty length.
    void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED)
        return false;
    munmap(room, bytes);
    return true;
}

std::size_t StackLeft()
{
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return SIZE_MAX;
    void* lowest = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attributes, &lowest, &size);
    pthread_attr_destroy(&attributes);
    // The system reports the main thread's stack as far as the limit lets it grow; the limit now bounds it too.
    const auto bottom = reinterpret_cast<std::uintptr_t>(lowest);
    std::size_t left = here > bottom ? here - bottom : 0;
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // The stack grows down, so the used part lies above here: 1 MiB into an 8 MiB stack leaves
        // 7, but a limit of 4 MiB cuts that to 3.
        const std::size_t used = bottom + size > here ? bottom + size - here : 0;
        left = std::min<std::size_t>(left, limit.rlim_cur > used ? limit.rlim_cur - used : 0);
    }
    return left;
}
