#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The same pseudo-random sequence on every platform and standard library (splitmix64).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next();
    // A number from 0 to bound - 1.
    std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }

private:
    std::uint64_t state_;
};

// A generated knowledge base of a given number of nodes: the outline and attribute files' contents.
struct GeneratedKnowledgeBase {
    std::string outline;
    std::string attributes;
    std::size_t deepestLevel = 0;
};

// Depths from 0 to at least 12, texts of 5 to 60 bytes, blanks or tabs as indentation, LF or CR LF line ends;
// the attribute file gives every index in each of its three sections, with keys in shuffled order and comments,
// blank lines and other sections between. Each association is the text of a node. The same seed gives the same
// bytes.
[[nodiscard]] GeneratedKnowledgeBase GenerateKnowledgeBase(std::size_t nodes, std::uint64_t seed);

// A text of 5 to 60 bytes that starts and ends with a letter and holds nothing that a profile line would trim,
// unquote or take as syntax.
[[nodiscard]] std::string RandomText(Random& random);

// A text of the usual length that no generated text equals: generated texts never start with '#'.
[[nodiscard]] std::string MissingText();

// A random order of 0 .. count - 1.
[[nodiscard]] std::vector<std::uint32_t> Shuffled(std::size_t count, Random& random);

// The number of keys in the attribute files of the flood measure.
constexpr std::size_t kFloodKeys = 100'000;

// An attribute file whose [values] section holds count keys of eleven bytes that all fall into the same few
// slots of a hash table indexed by the hash that the profile reader once used: the keys that made loading it
// quadratic. Each value is "v" and the key's number.
[[nodiscard]] std::string HashFloodAttributes(std::size_t count);
// The same shape with random keys.
[[nodiscard]] std::string RandomKeyAttributes(std::size_t count);

// Writes the file and waits until it is on disk, so that no measure runs while the system writes it back.
void WriteSynced(const std::string& path, const std::string& content);
