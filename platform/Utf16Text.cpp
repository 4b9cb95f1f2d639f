#include "platform/Utf16Text.h"

#include "platform/TextCharset.h"

#include <algorithm>
#include <cerrno>
#include <new>

namespace {

// Little-endian puts the high byte second; 0xD8 to 0xDB all mask to 0xD8.
bool IsHighSurrogate(const char* unit) { return (static_cast<unsigned char>(unit[1]) & 0xFC) == 0xD8; }

bool IsLowSurrogate(const char* unit) { return (static_cast<unsigned char>(unit[1]) & 0xFC) == 0xDC; }

} // namespace

Utf16Decoder::Utf16Decoder() : cd_(iconv_open(TextCharset(), "UTF-16LE"))
{
    if (!Valid() && errno == ENOMEM)
        throw std::bad_alloc();
}

Utf16Decoder::~Utf16Decoder()
{
    if (Valid())
        iconv_close(cd_);
}

std::optional<Utf16Decoder::Converted> Utf16Decoder::Convert(std::string_view input, std::span<char> room, bool last)
{
    char* in = const_cast<char*>(input.data()); // iconv's signature; it does not write the input
    std::size_t inLeft = input.size();
    char* out = room.data();
    std::size_t outLeft = room.size();
    const auto converted = [&](bool done) { return Converted{input.size() - inLeft, room.size() - outLeft, done}; };
    for (;;) {
        // With the input done, a last call puts a stateful character set back in its initial state.
        const bool flushing = last && inLeft == 0;
        const std::size_t result =
            flushing ? iconv(cd_, nullptr, nullptr, &out, &outLeft) : iconv(cd_, &in, &inLeft, &out, &outLeft);
        if (result != static_cast<std::size_t>(-1)) {
            if (flushing || !last)
                return converted(true);
            continue;
        }
        if (errno == E2BIG)
            return converted(false);
        if (flushing || (errno != EILSEQ && errno != EINVAL))
            return std::nullopt;
        if (errno == EINVAL && !last)
            return converted(true); // a unit cut at the end waits for the next piece
        // A character the set cannot hold, a lone surrogate or an odd byte at the end: one '?' for it.
        if (outLeft == 0)
            return converted(false);
        std::size_t skip = std::min<std::size_t>(inLeft, 2);
        if (inLeft >= 4 && IsHighSurrogate(in) && IsLowSurrogate(in + 2))
            skip = 4;
        *out++ = '?';
        --outLeft;
        in += skip;
        inLeft -= skip;
    }
}
