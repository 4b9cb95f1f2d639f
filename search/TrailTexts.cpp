#include "search/TrailTexts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <random>
#include <tuple>

namespace {

// Drawn at first use: texts crafted to pass the bit map together in one process pass it together only by
// chance in another.
std::uint64_t ProcessSeed()
{
    static const std::uint64_t seed = [] {
        std::random_device device;
        return std::uint64_t{device()} << 32 ^ device();
    }();
    return seed;
}

std::uint64_t Mix(std::uint64_t word)
{
    word ^= word >> 31;
    word *= 0xBF58476D1CE4E5B9ull;
    word ^= word >> 29;
    word *= 0x94D049BB133111EBull;
    return word ^ word >> 32;
}

// The text's length and its first and last eight bytes (all of a shorter text), with loads of fixed size only,
// so that no call is made for a short text.
std::uint64_t Hash(std::string_view text, std::uint64_t seed)
{
    auto load64 = [](const char* p) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        return word;
    };
    auto load32 = [](const char* p) {
        std::uint32_t word;
        std::memcpy(&word, p, 4);
        return std::uint64_t{word};
    };
    const char* const p = text.data();
    const std::size_t n = text.size();
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (n >= 8) {
        head = load64(p);
        tail = load64(p + n - 8);
    } else if (n >= 4) {
        head = load32(p) | load32(p + n - 4) << 32;
    } else if (n > 0) {
        const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
        head = byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
    }
    return Mix(Mix(seed ^ n ^ head) ^ tail);
}

// Two bits of one word of the map for each hash.
std::uint64_t Bits(std::uint64_t hash) { return std::uint64_t{1} << (hash & 63) | std::uint64_t{1} << (hash >> 6 & 63); }
std::size_t Word(std::uint64_t hash, std::size_t mask) { return static_cast<std::size_t>(hash >> 12) & mask; }

} // namespace

TrailTexts::TrailTexts(std::span<const std::string_view> texts)
    : seed_(ProcessSeed()),
      firstEqual_(texts.size()),
      bits_(std::bit_ceil(texts.size() / 4 + 1)),
      wordMask_(bits_.size() - 1),
      shift_(64 - static_cast<int>(std::bit_width(texts.size() / 4 + 1))),
      starts_((std::size_t{1} << (64 - shift_)) + 1)
{
    // Counted into runs by the top bits of their hashes, and only each run sorted, which is a few texts unless
    // the file was made for it, and then one sort.
    std::vector<std::uint64_t> hashes(texts.size());
    for (std::size_t k = 0; k < texts.size(); ++k) {
        hashes[k] = Hash(texts[k], seed_);
        ++starts_[static_cast<std::size_t>(hashes[k] >> shift_) + 1];
    }
    for (std::size_t run = 1; run < starts_.size(); ++run)
        starts_[run] += starts_[run - 1];
    std::vector<std::uint32_t> order(texts.size());
    {
        std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
        for (std::size_t k = 0; k < texts.size(); ++k)
            order[next[static_cast<std::size_t>(hashes[k] >> shift_)]++] = static_cast<std::uint32_t>(k);
    }
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        if (hashes[a] != hashes[b])
            return hashes[a] < hashes[b];
        return texts[a] != texts[b] ? texts[a] < texts[b] : a < b;
    };
    for (std::size_t run = 0; run + 1 < starts_.size(); ++run) {
        if (starts_[run + 1] - starts_[run] > 1)
            std::sort(order.begin() + starts_[run], order.begin() + starts_[run + 1], before);
    }

    // The first k of each distinct text is kept, and the runs then start where the kept texts do.
    for (const std::uint32_t k : order) {
        if (hashes_.empty() || hashes_.back() != hashes[k] || texts_.back() != texts[k]) {
            hashes_.push_back(hashes[k]);
            texts_.push_back(texts[k]);
            wanted_.push_back(k);
            lengths_.set(std::min(texts[k].size(), kLongest));
            bits_[Word(hashes[k], wordMask_)] |= Bits(hashes[k]);
        }
        firstEqual_[k] = wanted_.back();
    }
    std::size_t at = 0;
    for (std::size_t run = 0; run < starts_.size(); ++run) {
        while (at < hashes_.size() && (hashes_[at] >> shift_) < run)
            ++at;
        starts_[run] = static_cast<std::uint32_t>(at);
    }
}

bool TrailTexts::MayHold(std::uint64_t hash) const
{
    const std::uint64_t bits = Bits(hash);
    return (bits_[Word(hash, wordMask_)] & bits) == bits;
}

std::size_t TrailTexts::Find(std::string_view text, std::uint64_t hash) const
{
    // The first position not before (hash, text); texts of one hash are told apart byte by byte.
    const std::size_t run = static_cast<std::size_t>(hash >> shift_);
    std::size_t first = starts_[run];
    for (std::size_t count = starts_[run + 1] - first; count > 0;) {
        const std::size_t step = count / 2;
        const std::size_t middle = first + step;
        if (hashes_[middle] < hash || (hashes_[middle] == hash && texts_[middle] < text)) {
            first = middle + 1;
            count -= step + 1;
        } else {
            count = step;
        }
    }
    return first < hashes_.size() && hashes_[first] == hash && texts_[first] == text ? first : hashes_.size();
}

std::vector<TrailTexts::Match> TrailTexts::FirstMatches(const TextRow& row, std::size_t count) const
{
    // The entries may point anywhere into the attribute file, in the order of its lines, and their searches
    // anywhere into the texts: entry i + kFetch has its bytes fetched, entry i + kHash is hashed and has fetched
    // where its search starts, entry i is searched, so that none of the three waits on memory.
    constexpr std::size_t kFetch = 16;
    constexpr std::size_t kHash = 8;
    struct Hashed {
        std::uint64_t hash = 0;
        bool passed = false;
    };
    std::array<Hashed, kHash> hashed{};
    auto hash = [&](std::size_t i) {
        const std::string_view entry = row[i];
        Hashed& slot = hashed[i % kHash];
        slot.passed = MayHaveLength(entry.size());
        if (!slot.passed)
            return;
        slot.hash = Hash(entry, seed_);
        slot.passed = MayHold(slot.hash);
        if (slot.passed) {
            const std::size_t at = starts_[static_cast<std::size_t>(slot.hash >> shift_)];
            __builtin_prefetch(hashes_.data() + at);
            __builtin_prefetch(texts_.data() + at);
        }
    };
    for (std::size_t i = 0; i < std::min(kHash, count); ++i)
        hash(i);

    std::vector<Match> found;
    std::vector<bool> matched(hashes_.size());
    for (std::size_t i = 0; i < count && found.size() < hashes_.size(); ++i) {
        if (i + kFetch < count) {
            const std::string_view ahead = row[i + kFetch];
            if (MayHaveLength(ahead.size())) {
                __builtin_prefetch(ahead.data());
                __builtin_prefetch(ahead.data() + ahead.size() - 1);
            }
        }
        const Hashed entry = hashed[i % kHash];
        if (i + kHash < count)
            hash(i + kHash);
        if (!entry.passed)
            continue;
        const std::size_t at = Find(row[i], entry.hash);
        if (at < hashes_.size() && !matched[at]) {
            matched[at] = true;
            found.push_back({i, wanted_[at]});
        }
    }
    return found;
}
