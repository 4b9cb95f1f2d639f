#pragma once

#include <cstddef>

// What the process's memory allows: page sizes, advice and first touches, and how much address space and stack
// are left. Everything here is a hint or a measure; nothing allocates what it reports on.

// The huge page of x86-64 and arm64 Linux.
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

[[nodiscard]] std::size_t PageSize();

// Asks the system to back a fresh, untouched block of kHugePage or more with huge pages (advice on the whole pages
// inside it), or with small pages only. Faulting in one huge page costs far less than faulting in the 512 small
// pages it replaces: without the advice, first-ready at 10^6 took 1.28 x as long, first-ready-2c 1.30 x.
enum class PageKind { Huge, Small };
void AdvisePages(void* data, std::size_t size, PageKind kind);

// Faults in the whole pages of the part-th of parts shares of a block, split at huge pages, without writing its
// bytes, so that threads can share the first touch of a block; only a hint (Linux 5.14 and later).
void FaultInShare(void* data, std::size_t size, std::size_t part, std::size_t parts);
// Faults in a fresh block of a huge page or more, on up to 8 threads from kFaultInFrom bytes. Cold at 10^7,
// first-ready took 1.77 s, 1.4 s with the table's rows faulted in here; left to the walks, attributes at 10^6 took
// 0.057-0.061 s, not 0.014-0.018 s. Rows of 0.8 MB faulted in made ini-flood 0.0026-0.0031 s, not 0.0017-0.0019 s.
inline constexpr std::size_t kFaultInFrom = std::size_t{32} << 20;
void FaultIn(void* data, std::size_t size);

// The address space that this process has mapped, in bytes; 0 when the system cannot tell.
[[nodiscard]] std::size_t AddressSpaceInUse();

// What this process may still allocate: the lesser of memory and swap and what the address-space limit leaves.
[[nodiscard]] std::size_t MemoryLeft();

// Whether bytes of address space can be mapped now. The probe maps them and gives them back untouched: a compiler
// may drop a malloc whose block is only freed, and clang does.
[[nodiscard]] bool CanMap(std::size_t bytes);

// The stack left to the calling thread below the caller's frame, as far as its limit lets it grow; SIZE_MAX if unknown.
[[nodiscard]] std::size_t StackLeft();
