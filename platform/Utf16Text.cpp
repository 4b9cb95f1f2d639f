/*
 * Converts UTF-16LE bytes to the locale's character set with iconv, growing the output as needed.
 * One loop serves the conversion, the final flush and recovery: each turn resumes from the input
 * and output positions the last one left. Empty input goes straight to the flush and gives an
 * empty string.
 */
#include "platform/Utf16Text.h"

#include "platform/TextCharset.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include <iconv.h>

namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        // iconv_close may only be given a descriptor that iconv_open really returned.
        if (Valid())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    [[nodiscard]] bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    [[nodiscard]] iconv_t Get() const { return cd_; }

private:
    iconv_t cd_;
};

// Little-endian puts the high byte second; 0xD8 to 0xDB all mask to 0xD8.
bool IsHighSurrogate(const char* unit) { return (static_cast<unsigned char>(unit[1]) & 0xFC) == 0xD8; }

bool IsLowSurrogate(const char* unit) { return (static_cast<unsigned char>(unit[1]) & 0xFC) == 0xDC; }

} // namespace

std::optional<std::string> ConvertUtf16LeToLocale(std::string_view utf16)
{
    const Converter converter(TextCharset(), "UTF-16LE");
    if (!converter.Valid()) {
        if (errno == ENOMEM)
            throw std::bad_alloc();
        return std::nullopt;
    }
    std::string out(utf16.size() / 2 + 16, '\0');
    std::size_t used = 0;
    char* input = const_cast<char*>(utf16.data()); // iconv's signature; it does not write the input
    std::size_t inputLeft = utf16.size();
    for (;;) {
        // Worked out anew each turn, since a resize may move the buffer.
        char* output = out.data() + used;
        std::size_t outputLeft = out.size() - used;
        // With the input done, a last call puts a stateful character set back in its initial state.
        const bool flushing = inputLeft == 0;
        const std::size_t result = flushing ? iconv(converter.Get(), nullptr, nullptr, &output, &outputLeft)
                                            : iconv(converter.Get(), &input, &inputLeft, &output, &outputLeft);
        const int error = errno;
        used = out.size() - outputLeft;
        if (result != static_cast<std::size_t>(-1)) {
            if (flushing)
                break;
            continue;
        }
        // What was converted so far is kept, and the next call goes on from there.
        if (error == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EINVAL, a character cut short, is final here because iconv was given all the input left.
        if (flushing || (error != EILSEQ && error != EINVAL))
            return std::nullopt;
        // A character the set cannot hold, a lone surrogate or an odd byte at the end: one '?' for it.
        std::size_t skip = std::min<std::size_t>(inputLeft, 2);
        // A valid pair goes as one character: 3D D8 00 DE skips 4 bytes for one '?', not two.
        if (inputLeft >= 4 && IsHighSurrogate(input) && IsLowSurrogate(input + 2))
            skip = 4;
        // iconv may have stopped with the output exactly full.
        if (used == out.size())
            out.resize(out.size() * 2);
        out[used++] = '?';
        input += skip;
        inputLeft -= skip;
    }
    out.resize(used);
    return out;
}
