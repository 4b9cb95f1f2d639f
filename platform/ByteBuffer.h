#pragma once

#include <cstddef>
#include <string_view>

// A growable run of bytes on pages of its own, whose room is not zeroed first: growing moves the pages rather than
// the bytes, and what is released goes back to the system at once. A large buffer asks for huge pages (AdvisePages),
// unless it is made for small ones.
class ByteBuffer {
public:
    // Huge pages cost a large buffer fewer faults. A huge page that the system has to find afresh may stall the
    // thread that first touches it for tens of milliseconds, though: a buffer that a load fills again and again, a
    // chunk of a file at a time, asks for small pages, whose cost is spread over its faults (on huge pages, the
    // attributes row at 10^6 took 1.12 x as long).
    enum class Pages { Huge, Small };

    ByteBuffer() = default;
    explicit ByteBuffer(Pages pages) : pages_(pages) {}
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ~ByteBuffer();

    [[nodiscard]] const char* Data() const { return data_ ? data_ : ""; }
    [[nodiscard]] char* Data() { return data_; }
    [[nodiscard]] std::size_t Size() const { return size_; }
    [[nodiscard]] std::size_t Capacity() const { return capacity_; }
    [[nodiscard]] std::string_view View() const { return {Data(), size_}; }

    // Room for capacity bytes, keeping the content; std::bad_alloc when there is none.
    void Reserve(std::size_t capacity);
    // The first size bytes, at most the capacity, are the content; those beyond the old size, whatever was there.
    void Resize(std::size_t size) { size_ = size; }
    // Gives back the room beyond the content.
    void ShrinkToFit();

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    Pages pages_ = Pages::Huge;
};
