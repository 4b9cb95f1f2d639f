#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include <iconv.h>

// UTF-16 little-endian text (without its byte-order mark), taken in pieces, in the program's character set
// (TextCharset), with '?' for each character that the set cannot hold, each lone surrogate and an odd last byte.
class Utf16Decoder {
public:
    // Invalid where iconv knows no such conversion; std::bad_alloc when memory runs out.
    Utf16Decoder();
    ~Utf16Decoder();
    Utf16Decoder(const Utf16Decoder&) = delete;
    Utf16Decoder& operator=(const Utf16Decoder&) = delete;

    [[nodiscard]] bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    struct Converted {
        std::size_t taken = 0;   // of the input
        std::size_t written = 0; // to the room
        bool done = false;       // all of the input was taken, but a unit cut at its end (flushed where last)
    };
    // Converts what of input fits the room. A unit cut at the end of input waits for the next piece, unless input
    // is the last. std::nullopt when iconv fails otherwise.
    [[nodiscard]] std::optional<Converted> Convert(std::string_view input, std::span<char> room, bool last);

private:
    iconv_t cd_;
};
