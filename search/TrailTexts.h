#pragma once

#include "knowledge/AttributeTable.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The texts of a trail, for finding in one pass over a TextRow the first index whose entry equals each of them.
//
// Most entries are no trail text, and on a large row the cost is the memory that each entry makes the scan read.
// So an entry of a length that no text has is passed over unread; the others are hashed with a seed drawn once
// per process, and a bit map of 16 bits per text, small enough to stay in cache, turns most of them away. Each
// entry that passes costs a binary search over the texts sorted by the same hash and then byte by byte, among
// those that share the top bits of its hash: a handful, unless the file was made for it. A file can at most make
// every entry pass and every text share those bits, which is a binary search over them all: O(log n) comparisons
// an entry, whatever the file holds. And with the seed it cannot tell which entries pass, beyond those equal to
// a text.
//
// Earned by the trail and trail-flood rows: at 10^6 nodes, 8 against 28 ms (trail-flood) and 82 to 101 against
// 138 to 207 ms (trail) for a std::unordered_map with the same seeded hash, in one run.
class TrailTexts {
public:
    struct Match {
        std::size_t index;  // into the row
        std::size_t wanted; // the first of the texts that equals the entry
    };

    explicit TrailTexts(std::span<const std::string_view> texts);

    // The first k at which texts[k] equals texts[wanted].
    [[nodiscard]] std::size_t FirstEqual(std::size_t wanted) const { return firstEqual_[wanted]; }

    // For each distinct text that an entry of row[0 .. count - 1] equals, the first such entry, by index; stops once
    // every text has one.
    [[nodiscard]] std::vector<Match> FirstMatches(const TextRow& row, std::size_t count) const;

private:
    static constexpr std::size_t kLongest = 4095; // lengths from here on share the last bit

    struct Text {
        std::uint64_t hash;
        std::string_view text;
        std::size_t wanted; // the first k with this text
    };

    [[nodiscard]] bool MayHaveLength(std::size_t length) const { return lengths_[std::min(length, kLongest)]; }
    [[nodiscard]] bool MayHold(std::uint64_t hash) const;
    // The text equal to text, whose hash is hash, or nullptr.
    [[nodiscard]] const Text* Find(std::string_view text, std::uint64_t hash) const;

    std::uint64_t seed_;
    std::vector<Text> sorted_; // the distinct texts, by hash and then byte by byte
    std::vector<std::size_t> firstEqual_;
    std::bitset<kLongest + 1> lengths_;
    std::vector<std::uint64_t> bits_;
    std::size_t wordMask_;
    // Where the texts whose hashes begin with each value of their top 64 - shift_ bits start, and after the last,
    // where they end: a binary search starts on the few texts that share those bits. A trail has no more texts
    // than the tree has nodes, which an int32 counts.
    int shift_;
    std::vector<std::uint32_t> starts_;
};
