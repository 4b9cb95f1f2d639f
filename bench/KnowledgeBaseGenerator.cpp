/*
 * Builds the benchmark's input files from a seeded generator and writes them to disk. An outline
 * comes from a random walk over the levels, and its texts are then dealt out in shuffled order as
 * the associations of the attribute file, beside random parameters and values. A second kind of
 * attribute file holds either plain random keys or keys picked because their hashes fall close
 * together. All choices draw from one Random in a fixed order, so adding, dropping or moving a
 * draw changes all the bytes that depend on later ones.
 */
#include "KnowledgeBaseGenerator.h"

#include <bit>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxLevel = 15;
// The lower-case letters must come first: RandomKey draws from the first 26 alone.
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kInner = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_.,:()";

// A random walk over the levels that leans deeper, so that every size reaches the deepest level many times
// while still coming back to the top now and then.
std::size_t NextLevel(std::size_t level, Random& random)
{
    // Out of 16 draws, 6 go one level deeper, 5 stay, 3 go one up and 2 pick any level from 0 to
    // the present one. No step goes down by more than one, so a node below the top has a parent on
    // the level just above.
    const std::size_t step = random.Below(16);
    if (step < 6)
        return level < kMaxLevel ? level + 1 : level;
    if (step < 11)
        return level;
    if (step < 14)
        return level > 0 ? level - 1 : 0;
    return random.Below(level + 1);
}

void AppendSection(std::string& out, std::string_view name, const std::vector<std::string>& texts, Random& random)
{
    out += '[';
    out += name;
    out += "]\n";
    // Shuffling moves whole lines: the key's number and the text both come from order[k], so item7
    // holds texts[7] wherever its line lands.
    const std::vector<std::uint32_t> order = Shuffled(texts.size(), random);
    for (std::size_t k = 0; k < order.size(); ++k) {
        // Comments come before the entries at k = 500, 1497, 2494 and so on, blank lines at 2000,
        // 6999 and on; a section of 500 entries or fewer has neither.
        if (k % 997 == 500)
            out += "; a comment between the entries\n";
        if (k % 4999 == 2000)
            out += '\n';
        out += "item";
        out += std::to_string(order[k]);
        out += '=';
        out += texts[order[k]];
        out += '\n';
    }
}

// Its keys, item0 to item7, also occur in the sections that count, so a reader that ignored
// section names would pick up wrong texts.
void AppendOtherSection(std::string& out, std::string_view name, Random& random)
{
    out += "\n[";
    out += name;
    out += "]\n";
    for (int k = 0; k < 8; ++k)
        out += "item" + std::to_string(k) + "=" + RandomText(random) + "\n";
    out += "; not read by the program\n\n";
}

// The name hash of the profile reader's former index, for the keys of its first section.
std::uint64_t LoadWord(const char* bytes, std::size_t n)
{
    if (n >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        return word;
    }
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, bytes, 4);
    std::memcpy(&high, bytes + n - 4, 4);
    return low | (std::uint64_t{high} << (8 * (n - 4)));
}

std::uint64_t FoldCase(std::uint64_t word)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    // Works on eight bytes at once. With the top bits cleared, adding 0x3F sets a byte's top bit
    // from 'A' on and adding 0x25 sets it from '[' on, with no carry into the next byte. 'G'
    // (0x47) gives 0x86 and 0x6C, so it is marked, and 0x80 >> 2 = 0x20 turns it into 'g'. For 'a'
    // both sums have the bit, so it stays, as do bytes above 0x7F.
    const std::uint64_t low7 = word & ~kHigh;
    const std::uint64_t upper = (low7 + (0x80 - 'A') * kOnes) & ~(low7 + (0x80 - 'Z' - 1) * kOnes) & ~word & kHigh;
    return word | (upper >> 2);
}

std::uint32_t FormerKeyHash(std::string_view name)
{
    constexpr std::uint64_t kSeed = 0xD6E8FEB86659FD93ull;
    std::uint64_t h = kSeed ^ (name.size() * 0x9E3779B97F4A7C15ull);
    for (std::size_t i = 0; i < name.size(); i += 8)
        h = std::rotl((h ^ FoldCase(LoadWord(name.data() + i, name.size() - i))) * 0x9E3779B97F4A7C15ull, 29);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<std::uint32_t>(h ^ (h >> 33));
}

// There are 26^10, about 1.4 x 10^14, such keys, so repeats are very unlikely, and they are not
// checked for.
std::string RandomKey(Random& random)
{
    std::string key = "k";
    for (int i = 0; i < 10; ++i)
        key += kLetters[random.Below(26)];
    return key;
}

// Calls key once for each entry, in order. A count of 0 leaves just the section header.
template <typename Key>
std::string AttributesWithKeys(std::size_t count, Key&& key)
{
    std::string out = "[values]\n";
    for (std::size_t i = 0; i < count; ++i)
        out += key() + "=v" + std::to_string(i) + "\n";
    return out;
}

} // namespace

std::string HashFloodAttributes(std::size_t count)
{
    Random random(count);
    // The index had 2^18 slots for 10^5 keys; keys in its lowest 1024 slots at every size form one long probe
    // chain, which every further key walks.
    return AttributesWithKeys(count, [&] {
        // Draws until a key fits. The mask keeps 18 bits, and 1024 of 262144 slots is one in 256,
        // so 100,000 keys take about 25.6 million tries if the hash spreads evenly.
        for (;;) {
            std::string key = RandomKey(random);
            if ((FormerKeyHash(key) & 0x3FFFF) < 1024)
                return key;
        }
    });
}

std::string RandomKeyAttributes(std::size_t count)
{
    // A seed other than the flood's, so that the two files of one count do not start from the same
    // sequence.
    Random random(count + 1);
    return AttributesWithKeys(count, [&] { return RandomKey(random); });
}

void WriteSynced(const std::string& path, const std::string& content)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path);
    std::size_t written = 0;
    // write may take just part of the bytes, so the loop goes on from where it stopped. An error
    // or a zero ends it, and the length check below turns that into an exception.
    while (written < content.size()) {
        const ssize_t n = write(fd, content.data() + written, content.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    const bool synced = fsync(fd) == 0;
    // Closed before the check, so that the throw does not leak the descriptor. A file that failed
    // stays behind, cut short.
    close(fd);
    if (written != content.size() || !synced)
        throw std::runtime_error("cannot write " + path);
}

std::uint64_t Random::Next()
{
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string RandomText(Random& random)
{
    const std::size_t length = 5 + random.Below(56);
    std::string text(length, ' ');
    text.front() = kLetters[random.Below(kLetters.size())];
    text.back() = kLetters[random.Below(kLetters.size())];
    for (std::size_t i = 1; i + 1 < length; ++i)
        text[i] = kInner[random.Below(kInner.size())];
    return text;
}

std::string MissingText() { return "#" + std::string(31, 'm'); }

std::vector<std::uint32_t> Shuffled(std::size_t count, Random& random)
{
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    // Fisher-Yates from the end: position i - 1 is settled by a draw from 0 to i - 1 and not
    // touched again. Counts of 0 and 1 draw nothing.
    for (std::size_t i = count; i > 1; --i)
        std::swap(order[i - 1], order[random.Below(i)]);
    return order;
}

GeneratedKnowledgeBase GenerateKnowledgeBase(std::size_t nodes, std::uint64_t seed)
{
    Random random(seed);
    GeneratedKnowledgeBase files;
    std::vector<std::string> nodeTexts;
    nodeTexts.reserve(nodes);
    files.outline.reserve(nodes * 40);
    std::size_t level = 0;
    for (std::size_t i = 0; i < nodes; ++i) {
        // The first node must be at the top, as it has no parent to hang from.
        level = i == 0 ? 0 : NextLevel(level, random);
        files.deepestLevel = std::max(files.deepestLevel, level);
        // One blank or one tab for each level, never mixed within a line. The draw is made at
        // level 0 too, where it adds nothing.
        files.outline.append(level, random.Below(4) == 0 ? ' ' : '\t');
        nodeTexts.push_back(RandomText(random));
        files.outline += nodeTexts.back();
        files.outline += random.Below(16) == 0 ? "\r\n" : "\n";
    }

    // Every node is described once, at a random index.
    std::vector<std::string> associations(nodes);
    const std::vector<std::uint32_t> described = Shuffled(nodes, random);
    // described is a permutation, so each text is moved out exactly once.
    for (std::size_t i = 0; i < nodes; ++i)
        associations[i] = std::move(nodeTexts[described[i]]);
    nodeTexts = {};

    std::vector<std::string> column(nodes);
    files.attributes.reserve(nodes * 3 * 48);
    files.attributes += "; generated by kbexplain-bench\n";
    AppendSection(files.attributes, "associations", associations, random);
    associations = {};
    AppendOtherSection(files.attributes, "notes", random);
    for (std::string& text : column)
        text = RandomText(random);
    AppendSection(files.attributes, "parameters", column, random);
    AppendOtherSection(files.attributes, "Values2", random);
    for (std::string& text : column)
        text = RandomText(random);
    AppendSection(files.attributes, "values", column, random);
    return files;
}
