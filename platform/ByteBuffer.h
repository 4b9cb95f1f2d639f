#pragma once

#include <cstddef>
#include <string_view>

// A growable run of bytes on pages of its own, whose room is not zeroed first. read() copies into such a buffer
// three times as fast as into one that starts 16 bytes past a page, as malloc's large blocks do: the kernel's
// copy slows down when source and destination are not aligned alike. Growing moves the pages rather than the
// bytes, and what is released goes back to the system at once. A large buffer asks for huge pages, unless it is
// made for small ones.
class ByteBuffer {
public:
    // Huge pages cost a large buffer fewer faults. A huge page that the system has to find afresh may stall the
    // thread that first touches it for tens of milliseconds, though: a small buffer that is filled once per load
    // and let go of afterwards asks for small pages, whose cost is spread over its faults.
    enum class Pages { Huge, Small };

    ByteBuffer() = default;
    explicit ByteBuffer(Pages pages) : pages_(pages) {}
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    [[nodiscard]] const char* Data() const { return data_ ? data_ : ""; }
    [[nodiscard]] char* Data() { return data_; }
    [[nodiscard]] std::size_t Size() const { return size_; }
    [[nodiscard]] std::size_t Capacity() const { return capacity_; }
    [[nodiscard]] std::string_view View() const { return {Data(), size_}; }

    // Room for capacity bytes, keeping the content; std::bad_alloc when there is none.
    void Reserve(std::size_t capacity);
    // The first size bytes, at most the capacity, are the content; bytes beyond the old size are whatever was
    // written there.
    void Resize(std::size_t size) { size_ = size; }
    // Gives back the room beyond the content.
    void ShrinkToFit();

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    Pages pages_ = Pages::Huge;
};
