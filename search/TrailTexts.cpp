#include "search/TrailTexts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <random>
#include <tuple>

namespace {

// Drawn at first use: texts crafted to pass the bit map together in one process pass it together only by
// chance in another. Without a source of random numbers the clock has to do, so that the search still runs.
std::uint64_t ProcessSeed()
{
    static const std::uint64_t seed = [] {
        try {
            std::random_device device;
            return std::uint64_t{device()} << 32 ^ device();
        } catch (...) {
            return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        }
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

// Eight bytes a step, the last step overlapping the one before, with loads of fixed size only so that no call is
// made for a short text. The length goes in through a multiplier and each step through a mix of all before it,
// so that no change of bytes cancels out another whatever the seed.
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
    std::uint64_t hash = seed * (2 * n + 1);
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            hash = Mix(hash ^ load64(p + i));
        return Mix(hash ^ load64(p + n - 8));
    }
    if (n >= 4)
        return Mix(hash ^ (load32(p) | load32(p + n - 4) << 32));
    const auto byte = [p, n](std::size_t i) { return n > 0 ? std::uint64_t{static_cast<unsigned char>(p[i])} : 0; };
    return Mix(hash ^ (byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16));
}

// Two bits of one word of the map for each hash.
std::uint64_t Bits(std::uint64_t hash)
{
    return std::uint64_t{1} << (hash & 63) | std::uint64_t{1} << (hash >> 6 & 63);
}
std::size_t Word(std::uint64_t hash, std::size_t mask) { return static_cast<std::size_t>(hash >> 12) & mask; }

} // namespace

TrailTexts::TrailTexts(std::span<const std::string_view> texts)
    : seed_(ProcessSeed()), firstEqual_(texts.size()), bits_(std::bit_ceil(texts.size() / 4 + 1)),
      wordMask_(bits_.size() - 1), shift_(64 - static_cast<int>(std::bit_width(texts.size() / 4 + 1))),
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
    sorted_.resize(texts.size());
    {
        std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
        for (std::size_t k = 0; k < texts.size(); ++k)
            sorted_[next[static_cast<std::size_t>(hashes[k] >> shift_)]++] = {hashes[k], texts[k], k};
    }
    for (std::size_t run = 0; run + 1 < starts_.size(); ++run) {
        if (starts_[run + 1] - starts_[run] > 1)
            std::sort(sorted_.begin() + starts_[run], sorted_.begin() + starts_[run + 1],
                      [](const Text& a, const Text& b) {
                          return std::tie(a.hash, a.text, a.wanted) < std::tie(b.hash, b.text, b.wanted);
                      });
    }

    // The first k of each distinct text is kept, and the runs then start where the kept texts do.
    std::size_t kept = 0;
    for (std::size_t at = 0; at < sorted_.size(); ++at) {
        const Text text = sorted_[at];
        if (kept == 0 || sorted_[kept - 1].hash != text.hash || sorted_[kept - 1].text != text.text) {
            sorted_[kept++] = text;
            lengths_.set(std::min(text.text.size(), kLongest));
            bits_[Word(text.hash, wordMask_)] |= Bits(text.hash);
        }
        firstEqual_[text.wanted] = sorted_[kept - 1].wanted;
    }
    sorted_.resize(kept);
    std::size_t at = 0;
    for (std::size_t run = 0; run < starts_.size(); ++run) {
        while (at < sorted_.size() && (sorted_[at].hash >> shift_) < run)
            ++at;
        starts_[run] = static_cast<std::uint32_t>(at);
    }
}

bool TrailTexts::MayHold(std::uint64_t hash) const
{
    const std::uint64_t bits = Bits(hash);
    return (bits_[Word(hash, wordMask_)] & bits) == bits;
}

const TrailTexts::Text* TrailTexts::Find(std::string_view text, std::uint64_t hash) const
{
    const std::size_t run = static_cast<std::size_t>(hash >> shift_);
    const Text* const end = sorted_.data() + starts_[run + 1];
    const Text* const first = std::partition_point(sorted_.data() + starts_[run], end, [&](const Text& other) {
        return other.hash != hash ? other.hash < hash : other.text < text;
    });
    return first != end && first->hash == hash && first->text == text ? first : nullptr;
}

std::vector<TrailTexts::Match> TrailTexts::FirstMatches(const TextRow& row, std::size_t count) const
{
    // The entries may point anywhere into the attribute file, in the order of its lines, and their searches
    // anywhere into the texts: entry i + kFetch has its bytes fetched, entry i + kHash is hashed and has fetched
    // where its search starts, and entry i is searched, so that none of them waits on memory.
    constexpr std::size_t kFetch = 16;
    constexpr std::size_t kHash = 8;
    struct Hashed {
        std::uint64_t hash = 0;
        const Text* start = nullptr; // where the search starts; none when the entry cannot be a text
    };
    std::array<Hashed, kHash> hashed{};
    auto hash = [&](std::size_t i) {
        const std::string_view entry = row[i];
        Hashed& slot = hashed[i % kHash];
        slot.start = nullptr;
        if (!MayHaveLength(entry.size()))
            return;
        slot.hash = Hash(entry, seed_);
        if (MayHold(slot.hash)) {
            slot.start = sorted_.data() + starts_[static_cast<std::size_t>(slot.hash >> shift_)];
            __builtin_prefetch(slot.start);
        }
    };
    for (std::size_t i = 0; i < std::min(kHash, count); ++i)
        hash(i);

    std::vector<Match> found;
    found.reserve(sorted_.size());
    std::vector<bool> matched(sorted_.size());
    for (std::size_t i = 0; i < count && found.size() < sorted_.size(); ++i) {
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
        if (!entry.start)
            continue;
        const Text* const text = Find(row[i], entry.hash);
        if (text && !matched[static_cast<std::size_t>(text - sorted_.data())]) {
            matched[static_cast<std::size_t>(text - sorted_.data())] = true;
            found.push_back({i, text->wanted});
        }
    }
    return found;
}
