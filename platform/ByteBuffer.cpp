#include "platform/ByteBuffer.h"

#include "platform/Memory.h"

#include <cstdint>
#include <new>
#include <utility>

#include <sys/mman.h>

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)), pages_(other.pages_)
{
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    if (this != &other) {
        // Takes the old mapping away and unmaps it when the block ends.
        ByteBuffer old(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        pages_ = other.pages_;
    }
    return *this;
}

ByteBuffer::~ByteBuffer()
{
    if (data_)
        munmap(data_, capacity_);
}

namespace {

// A fresh mapping of size bytes that starts on a multiple of align, or MAP_FAILED.
void* MapAligned(std::size_t size, std::size_t align)
{
    void* const mapped = mmap(nullptr, size + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return MAP_FAILED;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + align - 1) & ~(align - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    munmap(reinterpret_cast<void*>(aligned + size), start + align - aligned);
    return reinterpret_cast<void*>(aligned);
}

} // namespace

void ByteBuffer::Reserve(std::size_t capacity)
{
    if (capacity <= capacity_)
        return;
    const std::size_t page = PageSize();
    if (capacity > SIZE_MAX - kHugePage)
        throw std::bad_alloc();
    const std::size_t rounded = (capacity + page - 1) / page * page;
    // A large buffer of huge pages starts on one and moves to one, so that its pages stay huge when it grows:
    // moved elsewhere, each is split into small ones (first-ready at 10^7 took 1.14 x as long). Where there is no room
    // for the alignment, or for the old place and the new at once, the system places it.
    const std::size_t align = pages_ == Pages::Huge && rounded >= kHugePage ? kHugePage : page;
    void* grown = MAP_FAILED;
    if (!data_) {
        grown = MapAligned(rounded, align);
        if (grown == MAP_FAILED)
            grown = MapAligned(rounded, page);
    } else if (grown = mremap(data_, capacity_, rounded, 0); grown == MAP_FAILED) {
        if (void* const target = MapAligned(rounded, align); target != MAP_FAILED) {
            grown = mremap(data_, capacity_, rounded, MREMAP_MAYMOVE | MREMAP_FIXED, target);
            if (grown == MAP_FAILED)
                munmap(target, rounded);
        }
        if (grown == MAP_FAILED)
            grown = mremap(data_, capacity_, rounded, MREMAP_MAYMOVE);
    }
    if (grown == MAP_FAILED)
        throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = rounded;
    // The whole mapping, whole pages: advice on a part would split it, and mremap grows one mapping only (EFAULT).
    AdvisePages(data_, capacity_, pages_ == Pages::Huge ? PageKind::Huge : PageKind::Small);
}

void ByteBuffer::ShrinkToFit()
{
    const std::size_t page = PageSize();
    const std::size_t rounded = (size_ + page - 1) / page * page;
    if (rounded >= capacity_)
        return;
    // mremap refuses a new size of zero, so an empty buffer drops its mapping by assignment,
    // keeping its page choice.
    if (rounded == 0) {
        *this = ByteBuffer(pages_);
        return;
    }
    // Shrinking in place cannot fail for want of memory; should it fail at all, the room simply stays.
    if (mremap(data_, capacity_, rounded, 0) != MAP_FAILED)
        capacity_ = rounded;
}
