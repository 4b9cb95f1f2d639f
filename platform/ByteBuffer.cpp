#include "platform/ByteBuffer.h"

#include "platform/Memory.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

ByteBuffer::ByteBuffer(std::string_view text)
{
    Reserve(text.size());
    if (!text.empty())
        std::memcpy(data_, text.data(), text.size());
    size_ = text.size();
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)), pages_(other.pages_)
{
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    if (this != &other) {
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

void ByteBuffer::Reserve(std::size_t capacity)
{
    if (capacity <= capacity_)
        return;
    const std::size_t page = PageSize();
    if (capacity > SIZE_MAX - page)
        throw std::bad_alloc();
    const std::size_t rounded = (capacity + page - 1) / page * page;
    void* grown = data_ ? mremap(data_, capacity_, rounded, MREMAP_MAYMOVE)
                        : mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (grown == MAP_FAILED)
        throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = rounded;
    // The whole mapping, which is whole pages: advice on a part would split it, and mremap grows a single mapping
    // only (EFAULT otherwise).
    AdvisePages(data_, capacity_, pages_ == Pages::Huge ? PageKind::Huge : PageKind::Small);
}

void ByteBuffer::ShrinkToFit()
{
    const std::size_t page = PageSize();
    const std::size_t rounded = (size_ + page - 1) / page * page;
    if (rounded >= capacity_)
        return;
    if (rounded == 0) {
        *this = ByteBuffer(pages_);
        return;
    }
    // Shrinking in place cannot fail for want of memory; should it fail at all, the room simply stays.
    if (mremap(data_, capacity_, rounded, 0) != MAP_FAILED)
        capacity_ = rounded;
}
