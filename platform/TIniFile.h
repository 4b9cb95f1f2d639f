#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Reader of a profile file ([section] lines followed by key=value lines); it never writes.
// The file is read and indexed once, at the first read, and every later read is answered from that index.
// Syntax details are documented at the top of TIniFile.cpp.
class TIniFile {
public:
    static constexpr std::size_t kMaxValueLength = 2047;

    // Records the path only; the file is neither opened nor checked here.
    explicit TIniFile(std::string fileName);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    [[nodiscard]] const std::string& FileName() const { return fileName_; }

    // The value of key in section, or defaultValue when the file, the section or the key is missing.
    [[nodiscard]] std::string ReadString(std::string_view section, std::string_view key,
                                         std::string_view defaultValue);
    // ReadString without the copy: a value of the file stays valid as long as the reader lives.
    [[nodiscard]] std::string_view ReadValue(std::string_view section, std::string_view key,
                                             std::string_view defaultValue);

    // ReadValue for the keys stem0, stem1, ... up to stem<count - 1> of section, in that order: value(number, text)
    // is called for each. One walk along the index rather than a lookup per key.
    template <typename Value>
    void ReadNumbered(std::string_view section, std::string_view stem, std::size_t count,
                      std::string_view defaultValue, Value&& value);

private:
    // Open addressing with linear probing. A slot is 8 bytes, a name's full 32-bit hash and a reference to the
    // name (an offset into the text, or a number in a list), so the index costs little beside the text itself and
    // growing it never touches the text.
    class FlatIndex {
    public:
        static constexpr std::uint32_t kNone = UINT32_MAX;

        // The reference whose name same() accepts, or kNone.
        template <class Same>
        [[nodiscard]] std::uint32_t Find(std::uint32_t hash, Same same) const;
        // Adds ref unless a reference that same() accepts is there already; gives the one that stays.
        template <class Same>
        std::uint32_t Insert(std::uint32_t hash, std::uint32_t ref, Same same);
        void Prefetch(std::uint32_t hash) const;

    private:
        struct Slot {
            std::uint32_t hash;
            std::uint32_t ref; // kNone in an empty slot
        };
        void Grow();

        std::vector<Slot> slots_;
        std::size_t count_ = 0;
    };

    // The first section of each name; its keys are the key lines between body and bodyEnd.
    struct Section {
        std::uint32_t name;
        std::uint32_t nameLength;
        std::uint32_t body;
        std::uint32_t bodyEnd;
        std::uint32_t lastSeries; // the series last found in it, most likely the next one asked for
    };

    // The keys of one section that share a stem and end in a decimal number, as item0, item1, ... do: the offset of
    // each key's line is stored at its number, so that reading them in order walks this array and not a hash table.
    struct Series {
        std::uint32_t section;
        std::uint32_t stem;
        std::uint32_t stemLength;
        std::vector<std::uint32_t> keys; // FlatIndex::kNone where the file has no key of that number
    };

    // A key line between its parsing and its entry into the index.
    struct PendingKey {
        std::uint32_t section;
        std::uint32_t offset;
        std::uint32_t length;
        std::uint32_t series; // FlatIndex::kNone for a key that ends in no number
        std::uint32_t number;
    };

    // The numbered keys of stem in section, as ReadNumbered walks them: nullptr when the file, the section or the
    // series is missing, in which case no key of that stem and a number exists.
    [[nodiscard]] const std::vector<std::uint32_t>* SeriesKeys(std::string_view section, std::string_view stem);
    void PrefetchLine(std::uint32_t offset) const;

    // Reads the file at the first call; the section's number, or FlatIndex::kNone.
    [[nodiscard]] std::uint32_t FindSection(std::string_view section);
    void Load();
    void Index();
    [[nodiscard]] PendingKey Classify(std::uint32_t section, std::string_view key);
    void AddKey(const PendingKey& key);
    [[nodiscard]] std::uint32_t FindSeries(std::uint32_t section, std::string_view stem);
    [[nodiscard]] std::string_view SectionName(std::uint32_t section) const;
    [[nodiscard]] std::string_view StemOf(std::uint32_t series) const;
    [[nodiscard]] std::string_view KeyAt(std::uint32_t offset) const;
    [[nodiscard]] std::string_view ValueAt(std::uint32_t keyOffset) const;

    std::string fileName_;
    // The file's bytes (converted when it is UTF-16); names and values are offsets into them.
    std::unique_ptr<char[]> text_;
    std::size_t size_ = 0;
    std::vector<Section> sectionList_;
    FlatIndex sections_; // section name -> index into sectionList_
    std::vector<Series> seriesList_;
    FlatIndex series_; // section number and stem -> index into seriesList_
    // Array entries that the series may still add, so that sparse numbers such as a lone item999999999 cannot claim
    // much memory; a numbered key that would exceed it goes to keys_.
    std::size_t seriesBudget_ = 0;
    FlatIndex keys_; // section number and key name -> offset of the key, for the keys that are in no series
    bool loaded_ = false;
};

template <typename Value>
void TIniFile::ReadNumbered(std::string_view section, std::string_view stem, std::size_t count,
                            std::string_view defaultValue, Value&& value)
{
    const std::vector<std::uint32_t>* keys = SeriesKeys(section, stem);
    const std::size_t inArray = keys ? std::min(count, keys->size()) : 0;
    // The lines of a shuffled file lie anywhere: each is fetched a few numbers before it is read.
    constexpr std::size_t kAhead = 8;
    for (std::size_t n = 0; n < std::min(kAhead, inArray); ++n)
        PrefetchLine((*keys)[n]);
    for (std::size_t n = 0; n < inArray; ++n) {
        if (n + kAhead < inArray)
            PrefetchLine((*keys)[n + kAhead]);
        const std::uint32_t offset = (*keys)[n];
        value(n, offset == FlatIndex::kNone ? defaultValue : ValueAt(offset));
    }
    // Numbers past the array were refused by its budget and wait in the hash table, if the file has them at all.
    for (std::size_t n = inArray; n < count; ++n)
        value(n, keys ? ReadValue(section, std::string(stem) + std::to_string(n), defaultValue) : defaultValue);
}
