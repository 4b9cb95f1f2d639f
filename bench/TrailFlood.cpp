#include "TrailFlood.h"

#include "KnowledgeBaseGenerator.h"

#include <bit>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t kLength = 16;

// The table's hash for texts of 8 bytes or more: eight bytes a step, the last step overlapping the one before.
std::uint64_t TableHash(std::string_view text)
{
    std::uint64_t hash = text.size() * 0x9E3779B97F4A7C15ull;
    auto mix = [&hash](std::uint64_t word) {
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    };
    auto load = [&text](std::size_t at) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        return word;
    };
    for (std::size_t i = 0; i + 8 < text.size(); i += 8)
        mix(load(i));
    mix(load(text.size() - 8));
    hash *= 0x94D049BB133111EBull;
    return hash ^ (hash >> 29);
}

// Texts "<prefix><decimal counter>" of kLength bytes, counted up in place.
class Counter {
public:
    explicit Counter(std::string_view prefix) : text_(prefix)
    {
        text_.resize(kLength, '0');
        digits_ = prefix.size();
    }
    [[nodiscard]] const std::string& Next()
    {
        for (std::size_t i = kLength; i-- > digits_ && ++text_[i] > '9';)
            text_[i] = '0';
        return text_;
    }

private:
    std::string text_;
    std::size_t digits_;
};

} // namespace

TrailFlood CraftedTrailFlood(std::size_t levels, std::size_t entries)
{
    // The table's geometry for this many texts: two slots a text, sixteen bits of map a text, powers of two.
    const std::size_t slotMask = std::bit_ceil(levels * 2 + 1) - 1;
    const std::size_t bitMask = std::bit_ceil(levels * 16 + 64) - 1;
    auto bit = [bitMask](std::uint64_t hash) { return (hash >> 24) & bitMask; };

    TrailFlood flood;
    std::vector<bool> bits(bitMask + 1);
    for (Counter trail("trail-"); flood.trail.size() < levels;) {
        const std::string& text = trail.Next();
        const std::uint64_t hash = TableHash(text);
        if ((hash & slotMask) == 0) {
            flood.trail.push_back(text);
            bits[bit(hash)] = true;
        }
    }
    // The trail fills slots 0 to levels - 1; an entry that starts inside them probes to the cluster's end.
    for (Counter entry("entry-"); flood.entries.size() < entries;) {
        const std::string& text = entry.Next();
        const std::uint64_t hash = TableHash(text);
        if ((hash & slotMask) < levels && bits[bit(hash)])
            flood.entries.push_back(text);
    }
    return flood;
}

TrailFlood RandomTrailFlood(std::size_t levels, std::size_t entries, std::uint64_t seed)
{
    Random random(seed);
    auto text = [&random](char first) {
        std::string made(kLength, first);
        for (std::size_t i = 1; i < kLength; ++i)
            made[i] = static_cast<char>('a' + random.Below(26));
        return made;
    };
    TrailFlood flood;
    // Trail texts start with 't' and entries with 'e', so none is equal to another.
    for (std::size_t k = 0; k < levels; ++k)
        flood.trail.push_back(text('t'));
    for (std::size_t i = 0; i < entries; ++i)
        flood.entries.push_back(text('e'));
    return flood;
}
