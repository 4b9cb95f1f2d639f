#pragma once

#include "platform/Exceptions.h"

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

// Which of its owner's two stores a TextRef points into: the bytes that many texts share (a file as read, which
// the owner keeps alive), or the owner's own copies of texts that came from elsewhere (a label edit).
enum class TextStore { Shared, Own };

// A text as an offset and a length into one of two stores, in two words of type Word: the store is the top bit
// of the length, so lengths have one bit less than offsets. The owner holds the stores and passes their bytes
// to In. Every text reference of the item tree is one of these.
template <typename Word>
class TextRef {
public:
    static constexpr std::size_t kMaxOffset = std::numeric_limits<Word>::max();
    static constexpr std::size_t kMaxLength = kMaxOffset >> 1;

    // Whether a text of length bytes at offset can be referred to.
    [[nodiscard]] static constexpr bool Fits(std::size_t offset, std::size_t length)
    {
        return offset <= kMaxOffset && length <= kMaxLength;
    }

    constexpr TextRef() = default;
    // The text must fit.
    constexpr TextRef(TextStore store, std::size_t offset, std::size_t length)
        : offset_(static_cast<Word>(offset)),
          length_(static_cast<Word>(length) | (store == TextStore::Own ? kOwnBit : Word{0}))
    {
    }

    [[nodiscard]] constexpr TextStore Store() const { return (length_ & kOwnBit) ? TextStore::Own : TextStore::Shared; }
    [[nodiscard]] constexpr std::size_t Offset() const { return offset_; }
    [[nodiscard]] constexpr std::size_t Length() const { return length_ & ~kOwnBit; }
    [[nodiscard]] std::string_view In(const char* shared, const char* own) const
    {
        return {((length_ & kOwnBit) ? own : shared) + offset_, Length()};
    }
    constexpr bool operator==(const TextRef&) const = default;

private:
    static constexpr Word kOwnBit = Word{1} << (std::numeric_limits<Word>::digits - 1);

    Word offset_ = 0;
    Word length_ = 0;
};

// Copies text to the end of an owner's own store and refers to it there. Throws EOutOfMemory "Out of memory"
// when the store has grown past what the reference's offsets reach, as when memory runs out: the user is told the
// same, and nothing of the store is lost.
template <typename Word>
[[nodiscard]] TextRef<Word> AppendOwnText(std::string& own, std::string_view text)
{
    if (!TextRef<Word>::Fits(own.size(), text.size()) || text.size() > TextRef<Word>::kMaxOffset - own.size())
        throw EOutOfMemory("Out of memory");
    const std::size_t offset = own.size();
    own.append(text);
    return {TextStore::Own, offset, text.size()};
}
