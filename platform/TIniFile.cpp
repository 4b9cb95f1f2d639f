// The profile syntax, after what GetPrivateProfileStringA is documented to do, with our own choices where it is silent:
// - CR, LF and CR LF end lines; a lone CR too. Blank lines are nothing. A UTF-8 byte-order mark at the start is
//   skipped.
// - Blanks are spaces and tabs. They are dropped around section names, keys, the equals sign and values.
// - A line whose first non-blank byte is ';' is a comment. A ';' later in a line is text: "a = b ; c" gives "b ; c".
// - A line whose first non-blank byte is '[' is a section line; the name ends at the first ']', and text after it
//   is ignored. Without a ']' the line still ends the section before, and starts one that no name matches: keys
//   under a broken header are lost rather than credited to the section above it.
// - Any other line holding '=' is a key line: the key is the text before the first '=', the value the text after
//   it. A line without '=' is no key. Key lines before the first section belong to no section and are never found.
// - Section and key names match without regard to ASCII case; other bytes must be equal. The names asked for are
//   compared as they are given, untrimmed.
// - The first section of a name wins: a later section of that name is ignored whole, its keys are not merged.
//   Within a section the first key of a name wins.
// - A value is trimmed, then loses one pair of matching quotation marks (" or ') around it whole, then is cut to
//   kMaxValueLength bytes. "key=" is the empty value, which is a value: the default comes back only when the file,
//   the section or the key is missing.
// - Bytes are taken as they are, with one exception: a file that starts with the UTF-16 little-endian BOM (FF FE)
//   is converted to the locale's character set, nl_langinfo(CODESET); a character that the set cannot hold, or
//   that is not valid UTF-16, becomes '?'.
// - Only a regular file is read; it is opened non-blocking so that not even the open of a FIFO can wait. Anything
//   that is not a regular file, a file that cannot be opened, a read error at any point (no half-read file is
//   indexed), a file of 4 GiB or more, or a character set that iconv does not know: every read gives the default,
//   silently. Running out of memory is not hidden: std::bad_alloc propagates.
//
// The whole file is read and indexed once, at the first read, and every read is answered from memory: the system
// function reads the file anew at each call, which makes reading N entries quadratic. The index holds offsets into
// the one buffer of text, never copies of names: keys that end in a number sit in an array per section and stem, at
// their number, and all other keys in a flat hash table.
#include "platform/TIniFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Offsets are 32 bits, and FlatIndex::kNone must stay out of their range.
constexpr std::size_t kMaxTextSize = UINT32_MAX - 1;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return s.substr(i);
}

std::string_view TrimRight(std::string_view s)
{
    std::size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1]))
        --n;
    return s.substr(0, n);
}

// Up to eight bytes of a name as one word, the first byte lowest; the bytes past n are zero.
std::uint64_t LoadWord(const char* bytes, std::size_t n)
{
    if (n >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        return word;
    }
    if (n >= 4) {
        // Two overlapping halves; where they overlap they hold the same bytes.
        std::uint32_t low;
        std::uint32_t high;
        std::memcpy(&low, bytes, 4);
        std::memcpy(&high, bytes + n - 4, 4);
        return low | (std::uint64_t{high} << (8 * (n - 4)));
    }
    if (n == 0)
        return 0;
    const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i); };
    return byte(0) | byte(n / 2) | byte(n - 1);
}

// ASCII upper case to lower case in all eight bytes at once; bytes from 0x80 up stay.
std::uint64_t FoldCase(std::uint64_t word)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t low7 = word & ~kHigh;
    const std::uint64_t atLeastA = low7 + (0x80 - 'A') * kOnes;
    const std::uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kOnes;
    const std::uint64_t upper = atLeastA & ~aboveZ & ~word & kHigh;
    return word | (upper >> 2);
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); i += 8) {
        const std::size_t n = a.size() - i;
        if (FoldCase(LoadWord(a.data() + i, n)) != FoldCase(LoadWord(b.data() + i, n)))
            return false;
    }
    return true;
}

std::uint64_t Mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

// A hash of the name with ASCII case folded, eight bytes a step; seed tells sections from keys of each section.
std::uint32_t NameHash(std::string_view name, std::uint64_t seed)
{
    std::uint64_t h = seed ^ (name.size() * 0x9E3779B97F4A7C15ull);
    for (std::size_t i = 0; i < name.size(); i += 8)
        h = std::rotl((h ^ FoldCase(LoadWord(name.data() + i, name.size() - i))) * 0x9E3779B97F4A7C15ull, 29);
    return static_cast<std::uint32_t>(Mix(h));
}

std::uint32_t SectionHash(std::string_view name)
{
    return NameHash(name, 0);
}

std::uint32_t KeyHash(std::uint32_t section, std::string_view key)
{
    return NameHash(key, (section + 1ull) * 0xD6E8FEB86659FD93ull);
}

std::uint32_t SeriesHash(std::uint32_t section, std::string_view stem)
{
    return NameHash(stem, (section + 1ull) * 0x8EBC6AF09C88C6E3ull);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A key as its stem and the decimal number that ends it: "item12" is "item" and 12. A number written with leading
// zeros, as in "item05", makes a key of its own, which stays out of the series so that it is never taken for item5.
struct NumberedKey {
    std::string_view stem;
    std::uint32_t number = 0;
    bool valid = false;
};

NumberedKey SplitNumber(std::string_view key)
{
    std::size_t digits = 0;
    while (digits < key.size() && IsDigit(key[key.size() - 1 - digits]))
        ++digits;
    // Nine digits always fit in 32 bits.
    if (digits == 0 || digits > 9 || (digits > 1 && key[key.size() - digits] == '0'))
        return {};
    std::uint32_t number = 0;
    for (std::size_t i = key.size() - digits; i < key.size(); ++i)
        number = number * 10 + static_cast<std::uint32_t>(key[i] - '0');
    return {key.substr(0, key.size() - digits), number, true};
}

// The first CR or LF from p on, or end: eight bytes a step, since memchr can look for only one of them.
const char* LineEnd(const char* p, const char* end)
{
    if constexpr (std::endian::native != std::endian::little) {
        while (p != end && *p != '\r' && *p != '\n')
            ++p;
        return p;
    }
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        const std::uint64_t cr = word ^ ('\r' * kOnes);
        const std::uint64_t lf = word ^ ('\n' * kOnes);
        // The lowest set high bit marks the first zero byte of cr or lf exactly; higher ones may be false.
        const std::uint64_t found = ((cr - kOnes) & ~cr & kHigh) | ((lf - kOnes) & ~lf & kHigh);
        if (found != 0)
            return p + std::countr_zero(found) / 8;
    }
    while (p != end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    [[nodiscard]] int Get() const { return fd_; }

private:
    int fd_;
};

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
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

// The lines of a shuffled file are read all over the text; huge pages spare most of the TLB misses that costs.
void AdviseHugePages(char* data, std::size_t size)
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
    if (begin < end)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // only a hint
}

// A buffer that grows by doubling and keeps what it holds.
struct Buffer {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::size_t capacity = 0;

    void Reserve(std::size_t wanted)
    {
        if (wanted <= capacity)
            return;
        const std::size_t grown = std::max(wanted, capacity * 2);
        auto bigger = std::make_unique_for_overwrite<char[]>(grown);
        AdviseHugePages(bigger.get(), grown);
        if (size > 0)
            std::memcpy(bigger.get(), data.get(), size);
        data = std::move(bigger);
        capacity = grown;
    }
};

// The whole of a regular file; false for anything else, or for a read that fails part way.
bool ReadRegularFile(const std::string& path, Buffer& buffer)
{
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    if (file.Get() < 0 || fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (static_cast<std::uint64_t>(status.st_size) > kMaxTextSize)
        return false;
    // One byte more than the size, so that the read that finds the end needs no growing; a file that grows meanwhile,
    // or one in /proc that reports no size, is read to its end all the same.
    buffer.Reserve(static_cast<std::size_t>(status.st_size) + 1);
    for (;;) {
        if (buffer.size == buffer.capacity) {
            if (buffer.size > kMaxTextSize)
                return false;
            buffer.Reserve(buffer.capacity + 1);
        }
        const ssize_t n = read(file.Get(), buffer.data.get() + buffer.size, buffer.capacity - buffer.size);
        if (n == 0)
            return buffer.size <= kMaxTextSize;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        buffer.size += static_cast<std::size_t>(n);
    }
}

bool IsHighSurrogate(const char* unit)
{
    return (static_cast<unsigned char>(unit[1]) & 0xFC) == 0xD8;
}

bool IsLowSurrogate(const char* unit)
{
    return (static_cast<unsigned char>(unit[1]) & 0xFC) == 0xDC;
}

// The UTF-16LE text after the BOM, in the locale's character set with '?' for what it cannot hold; false when iconv
// knows no such conversion.
bool ConvertFromUtf16Le(Buffer& text)
{
    const std::string_view in = std::string_view(text.data.get(), text.size).substr(kUtf16LeBom.size());
    const Converter converter(nl_langinfo(CODESET), "UTF-16LE");
    if (!converter.Valid()) {
        if (errno == ENOMEM)
            throw std::bad_alloc();
        return false;
    }
    Buffer out;
    out.Reserve(in.size() / 2 + 16);
    char* input = const_cast<char*>(in.data()); // iconv's signature; it does not write the input
    std::size_t inputLeft = in.size();
    for (;;) {
        char* output = out.data.get() + out.size;
        std::size_t outputLeft = out.capacity - out.size;
        // With the input done, a last call puts a stateful character set back in its initial state.
        const bool flushing = inputLeft == 0;
        const std::size_t result = flushing ? iconv(converter.Get(), nullptr, nullptr, &output, &outputLeft)
                                            : iconv(converter.Get(), &input, &inputLeft, &output, &outputLeft);
        const int error = errno;
        out.size = out.capacity - outputLeft;
        if (result != static_cast<std::size_t>(-1)) {
            if (flushing)
                break;
            continue;
        }
        if (error == E2BIG) {
            out.Reserve(out.capacity * 2);
            continue;
        }
        if (flushing || (error != EILSEQ && error != EINVAL))
            return false;
        // A character the set cannot hold, a lone surrogate or an odd byte at the end: one '?' for it.
        std::size_t skip = std::min<std::size_t>(inputLeft, 2);
        if (inputLeft >= 4 && IsHighSurrogate(input) && IsLowSurrogate(input + 2))
            skip = 4;
        out.Reserve(out.size + 1);
        out.data[out.size++] = '?';
        input += skip;
        inputLeft -= skip;
    }
    text = std::move(out);
    return text.size <= kMaxTextSize;
}

} // namespace

template <class Same>
std::uint32_t TIniFile::FlatIndex::Find(std::uint32_t hash, Same same) const
{
    if (slots_.empty())
        return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.ref == kNone || (slot.hash == hash && same(slot.ref)))
            return slot.ref;
    }
}

template <class Same>
std::uint32_t TIniFile::FlatIndex::Insert(std::uint32_t hash, std::uint32_t ref, Same same)
{
    // At most three quarters full, so that a probe stays short.
    if ((count_ + 1) * 4 > slots_.size() * 3)
        Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.ref == kNone) {
            slot = {hash, ref};
            ++count_;
            return ref;
        }
        if (slot.hash == hash && same(slot.ref))
            return slot.ref;
    }
}

void TIniFile::FlatIndex::Prefetch(std::uint32_t hash) const
{
    if (!slots_.empty())
        __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
}

void TIniFile::FlatIndex::Grow()
{
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::max<std::size_t>(16, slots_.size() * 2),
                                                                    Slot{0, kNone}));
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.ref == kNone)
            continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].ref != kNone)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

TIniFile::~TIniFile() = default;

std::uint32_t TIniFile::FindSection(std::string_view section)
{
    if (!loaded_)
        Load();
    return sections_.Find(SectionHash(section), [&](std::uint32_t ref) { return SameName(SectionName(ref), section); });
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue)
{
    return std::string(ReadValue(section, key, defaultValue));
}

std::string_view TIniFile::ReadValue(std::string_view section, std::string_view key, std::string_view defaultValue)
{
    const std::uint32_t s = FindSection(section);
    if (s == FlatIndex::kNone)
        return defaultValue;

    if (const NumberedKey numbered = SplitNumber(key); numbered.valid) {
        // A number below the array's end was never refused by the budget, so the array is the only place to look.
        if (const std::uint32_t series = FindSeries(s, numbered.stem); series != FlatIndex::kNone) {
            const std::vector<std::uint32_t>& keys = seriesList_[series].keys;
            if (numbered.number < keys.size()) {
                // The load reads the numbers in turn, and the lines of a shuffled file lie anywhere: start fetching
                // the line of a key a few numbers on.
                constexpr std::size_t kAhead = 4;
                if (numbered.number + kAhead < keys.size() && keys[numbered.number + kAhead] != FlatIndex::kNone)
                    __builtin_prefetch(text_.get() + keys[numbered.number + kAhead]);
                const std::uint32_t offset = keys[numbered.number];
                return offset == FlatIndex::kNone ? defaultValue : ValueAt(offset);
            }
        }
    }
    const Section& found = sectionList_[s];
    const std::uint32_t offset = keys_.Find(KeyHash(s, key), [&](std::uint32_t ref) {
        return ref >= found.body && ref < found.bodyEnd && SameName(KeyAt(ref), key);
    });
    return offset == FlatIndex::kNone ? defaultValue : ValueAt(offset);
}

const std::vector<std::uint32_t>* TIniFile::SeriesKeys(std::string_view section, std::string_view stem)
{
    const std::uint32_t s = FindSection(section);
    if (s == FlatIndex::kNone)
        return nullptr;
    // Every key of a section that ends in a number gets a series, even one whose number the budget refused.
    const std::uint32_t series = FindSeries(s, stem);
    return series == FlatIndex::kNone ? nullptr : &seriesList_[series].keys;
}

// A line is short, but it may cross into the next cache line.
void TIniFile::PrefetchLine(std::uint32_t offset) const
{
    if (offset == FlatIndex::kNone)
        return;
    __builtin_prefetch(text_.get() + offset);
    __builtin_prefetch(text_.get() + offset + 63);
}

void TIniFile::Load()
{
    // Starts afresh, should an earlier load have run out of memory half way.
    text_.reset();
    size_ = 0;
    sectionList_.clear();
    sections_ = {};
    seriesList_.clear();
    series_ = {};
    keys_ = {};

    Buffer file;
    if (ReadRegularFile(fileName_, file) &&
        (!std::string_view(file.data.get(), file.size).starts_with(kUtf16LeBom) || ConvertFromUtf16Le(file))) {
        text_ = std::move(file.data);
        size_ = file.size;
        Index();
    }
    loaded_ = true;
}

void TIniFile::Index()
{
    // Four bytes an entry: the series take at most half as many bytes as the file has.
    seriesBudget_ = size_ / 8;
    const char* const text = text_.get();
    std::size_t pos = std::string_view(text, size_).starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
    // The next CR and LF at or after pos, each searched again only once passed, so that a file with one kind of
    // line end is not searched to its end for the other at every line.
    auto search = [&](char c) {
        const void* found = std::memchr(text + pos, c, size_ - pos);
        return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text) : size_;
    };
    std::size_t nextCr = search('\r');
    std::size_t nextLf = search('\n');
    std::uint32_t current = FlatIndex::kNone; // the section taking keys; kNone before the first or in an ignored one
    // A key enters the index some lines after it was parsed, so that the memory it lands in, fetched meanwhile, does
    // not stall each line. Keys still enter in file order.
    constexpr std::size_t kAhead = 16;
    std::array<PendingKey, kAhead> pending{};
    std::size_t queued = 0;
    while (pos < size_) {
        if (nextCr < pos)
            nextCr = search('\r');
        if (nextLf < pos)
            nextLf = search('\n');
        const std::size_t end = std::min(nextCr, nextLf);
        const std::string_view line = TrimLeft(std::string_view(text + pos, end - pos));
        const std::size_t lineStart = pos;
        pos = end + 1;
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            if (current != FlatIndex::kNone)
                sectionList_[current].bodyEnd = static_cast<std::uint32_t>(lineStart);
            current = FlatIndex::kNone;
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos)
                continue;
            const std::string_view name = TrimRight(TrimLeft(line.substr(1, close - 1)));
            const auto number = static_cast<std::uint32_t>(sectionList_.size());
            if (sections_.Insert(SectionHash(name), number, [&](std::uint32_t ref) {
                    return SameName(SectionName(ref), name);
                }) == number) {
                sectionList_.push_back({static_cast<std::uint32_t>(name.data() - text),
                                        static_cast<std::uint32_t>(name.size()), static_cast<std::uint32_t>(pos),
                                        static_cast<std::uint32_t>(size_), FlatIndex::kNone});
                current = number;
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        if (current == FlatIndex::kNone || equals == std::string_view::npos)
            continue;
        const PendingKey key = Classify(current, TrimRight(line.substr(0, equals)));
        PendingKey& next = pending[queued++ % kAhead];
        if (queued > kAhead)
            AddKey(next);
        next = key;
    }
    for (std::size_t i = queued > kAhead ? queued - kAhead : 0; i < queued; ++i)
        AddKey(pending[i % kAhead]);
}

TIniFile::PendingKey TIniFile::Classify(std::uint32_t section, std::string_view key)
{
    const char* const text = text_.get();
    PendingKey pending{section, static_cast<std::uint32_t>(key.data() - text), static_cast<std::uint32_t>(key.size()),
                       FlatIndex::kNone, 0};
    const NumberedKey numbered = SplitNumber(key);
    if (!numbered.valid) {
        keys_.Prefetch(KeyHash(section, key));
        return pending;
    }
    pending.series = FindSeries(section, numbered.stem);
    if (pending.series == FlatIndex::kNone) {
        pending.series = static_cast<std::uint32_t>(seriesList_.size());
        series_.Insert(SeriesHash(section, numbered.stem), pending.series, [](std::uint32_t) { return false; });
        seriesList_.push_back({section, static_cast<std::uint32_t>(numbered.stem.data() - text),
                               static_cast<std::uint32_t>(numbered.stem.size()), {}});
        sectionList_[section].lastSeries = pending.series;
    }
    pending.number = numbered.number;
    if (const std::vector<std::uint32_t>& keys = seriesList_[pending.series].keys; numbered.number < keys.size())
        __builtin_prefetch(&keys[numbered.number]);
    return pending;
}

// Keys come in file order, so the first key of a name is the one that stays.
void TIniFile::AddKey(const PendingKey& pending)
{
    if (pending.series != FlatIndex::kNone) {
        std::vector<std::uint32_t>& keys = seriesList_[pending.series].keys;
        if (pending.number < keys.size()) {
            if (keys[pending.number] == FlatIndex::kNone)
                keys[pending.number] = pending.offset;
            return;
        }
        // Once refused, a number stays beyond the array's end: the array grows only for smaller numbers, and only
        // by what is left of the budget.
        const std::size_t growth = pending.number + 1 - keys.size();
        if (growth <= seriesBudget_) {
            seriesBudget_ -= growth;
            keys.resize(pending.number + 1, FlatIndex::kNone);
            keys[pending.number] = pending.offset;
            return;
        }
    }
    const std::string_view key(text_.get() + pending.offset, pending.length);
    const std::uint32_t body = sectionList_[pending.section].body;
    keys_.Insert(KeyHash(pending.section, key), pending.offset,
                 [&](std::uint32_t ref) { return ref >= body && SameName(KeyAt(ref), key); });
}

std::uint32_t TIniFile::FindSeries(std::uint32_t section, std::string_view stem)
{
    std::uint32_t& last = sectionList_[section].lastSeries;
    if (last != FlatIndex::kNone && SameName(StemOf(last), stem))
        return last;
    const std::uint32_t found = series_.Find(SeriesHash(section, stem), [&](std::uint32_t ref) {
        return seriesList_[ref].section == section && SameName(StemOf(ref), stem);
    });
    if (found != FlatIndex::kNone)
        last = found;
    return found;
}

std::string_view TIniFile::SectionName(std::uint32_t section) const
{
    const Section& s = sectionList_[section];
    return {text_.get() + s.name, s.nameLength};
}

std::string_view TIniFile::StemOf(std::uint32_t series) const
{
    const Series& s = seriesList_[series];
    return {text_.get() + s.stem, s.stemLength};
}

// A key line holds an '=' by definition, so the scans for it stop within the line.
std::string_view TIniFile::KeyAt(std::uint32_t offset) const
{
    const char* const key = text_.get() + offset;
    const char* equals = key;
    while (*equals != '=')
        ++equals;
    return TrimRight(std::string_view(key, static_cast<std::size_t>(equals - key)));
}

std::string_view TIniFile::ValueAt(std::uint32_t keyOffset) const
{
    const char* const textEnd = text_.get() + size_;
    const char* const key = text_.get() + keyOffset;
    // A key line holds an '=' by definition, so the search for it stops within the line.
    const auto* const equals = static_cast<const char*>(std::memchr(key, '=', static_cast<std::size_t>(textEnd - key)));
    const char* const value = equals + 1;
    const std::string_view raw(value, static_cast<std::size_t>(LineEnd(value, textEnd) - value));
    return Unquote(TrimRight(TrimLeft(raw))).substr(0, kMaxValueLength);
}
