#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The syntax of a profile file, as kbexplain reads it:
// - CR, LF and CR LF end lines; a lone CR too. Blank lines are nothing. A UTF-8 byte-order mark at the start of a
//   file is skipped.
// - Blanks are spaces and tabs. They are dropped around section names, keys, the equals sign and values.
// - A line whose first non-blank byte is ';' is a comment. A ';' later in a line is text: "a = b ; c" gives "b ; c".
// - A line whose first non-blank byte is '[' is a section line; the name ends at the first ']', and text after it
//   is ignored. Without a ']' the line still ends the section before, and starts one that no name matches: keys
//   under a broken header are lost rather than credited to the section above it.
// - Any other line holding '=' is a key line: the key is the text before the first '=', the value the text after
//   it. A line without '=' is no key. Key lines before the first section belong to no section and are never found.
// - Section and key names match without regard to ASCII case; other bytes must be equal. The names asked for are
//   compared as they are given, untrimmed. A name longer than kMaxNameLength bytes matches none: such a section
//   line reads as a broken one, such a key line as no key.
// - The first section of a name wins: a later section of that name is ignored whole, its keys are not merged.
//   Within a section the first key of a name wins.
// - A value is trimmed, then loses one pair of matching quotation marks (" or ') around it whole, then is cut to
//   kMaxValueLength bytes. "key=" is the empty value, which is a value: it blocks later keys of its name.
// - Bytes are taken as they are, NUL included, with one exception: a file that starts with the UTF-16
//   little-endian BOM (FF FE) is converted to the program's character set (TextCharset: the locale's, UTF-8 in the
//   C locale); a character that the set cannot hold, or that is not valid UTF-16, becomes '?'.
// The reader of the file (TIniFile) says what reads as an empty file. Inline, since the load parses every line of a
// file of millions.
namespace profile {

constexpr std::size_t kMaxValueLength = 2047;
constexpr std::size_t kMaxNameLength = 2047;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

inline std::string_view Trim(std::string_view s)
{
    std::size_t begin = 0;
    while (begin < s.size() && IsBlank(s[begin]))
        ++begin;
    std::size_t end = s.size();
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

inline char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names match without regard to ASCII case; other bytes must be equal.
inline bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

struct Line {
    enum class Kind { Nothing, Section, BrokenSection, Key };
    Kind kind = Kind::Nothing;
    std::string_view name; // of the section or the key, without the blanks around it
    std::string_view rest; // of a key line: everything after the first '='
};

inline Line Parse(std::string_view line)
{
    std::size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    if (start == line.size() || line[start] == ';')
        return {};
    if (line[start] == '[') {
        const std::size_t close = line.find(']', start + 1);
        if (close == std::string_view::npos)
            return {Line::Kind::BrokenSection, {}, {}};
        const std::string_view name = Trim(line.substr(start + 1, close - start - 1));
        if (name.size() > kMaxNameLength)
            return {Line::Kind::BrokenSection, {}, {}};
        return {Line::Kind::Section, name, {}};
    }
    const std::size_t equals = line.find('=', start);
    if (equals == std::string_view::npos)
        return {};
    const std::string_view name = Trim(line.substr(start, equals - start));
    if (name.size() > kMaxNameLength)
        return {};
    return {Line::Kind::Key, name, line.substr(equals + 1)};
}

// A key line's value: trimmed, then one pair of matching quotation marks around it dropped, then cut.
inline std::string_view Value(std::string_view rest)
{
    std::string_view value = Trim(rest);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value.substr(0, kMaxValueLength);
}

constexpr std::uint64_t kNoNumber = UINT64_MAX;

// n for a key of stem then n in decimal without leading zeros (item0, item12), else kNoNumber: item05 is not item5.
inline std::uint64_t NumberAfter(std::string_view key, std::string_view stem)
{
    if (key.size() <= stem.size() || !SameName(key.substr(0, stem.size()), stem))
        return kNoNumber;
    const std::string_view digits = key.substr(stem.size());
    // Nineteen digits always fit in 64 bits.
    if (digits.size() > 19 || (digits.size() > 1 && digits.front() == '0'))
        return kNoNumber;
    std::uint64_t number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return kNoNumber;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return number;
}

// The usual key line "stem<n>=...", with the stem in the case given and nothing around the key: its number and
// the rest after '=', as Parse and NumberAfter would give them for a stem that holds no blank or '=' and does not
// start with ';' or '[' (as "item"). False for any other line, which Parse then takes.
// With Parse and NumberAfter for every line, the attributes row at 10^6 took 1.10 x as long, first-ready 1.09 x.
inline bool NumberedKey(std::string_view line, std::string_view stem, std::uint64_t& number, std::string_view& rest)
{
    if (line.size() <= stem.size() || line.compare(0, stem.size(), stem) != 0)
        return false;
    std::size_t at = stem.size();
    const std::size_t first = at;
    std::uint64_t n = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9' && at - first < 20)
        n = n * 10 + static_cast<std::uint64_t>(line[at++] - '0');
    const std::size_t digits = at - first;
    if (digits == 0 || digits > 19 || (digits > 1 && line[first] == '0') || at == line.size() || line[at] != '=')
        return false;
    number = n;
    rest = line.substr(at + 1);
    return true;
}

// A short line that Parse and Value read as they read a line of any length, taken in pieces as it comes: what the
// reader keeps of a line longer than it holds. Each run of blanks is kept to kMaxRun blanks at most: a longer one
// is dropped around a name or a value, makes a name it is in longer than kMaxNameLength, and is cut in a value.
// Of what that leaves, the first kKept bytes hold the name and the head of the value that Value keeps, wherever
// the blanks put them, or show that no name asked for is there; the last byte other than a blank tells Value
// whether quotation marks enclose the value.
class LineDigest {
public:
    static constexpr std::size_t kMaxRun = kMaxValueLength + 2;
    static constexpr std::size_t kKept = std::size_t{16} << 10;
    static_assert(kKept > 3 * kMaxRun + kMaxNameLength + 2 + kMaxRun);

    void Take(std::string_view piece)
    {
        while (!piece.empty() && kept_.size() < kKept) {
            const char c = piece.front();
            piece.remove_prefix(1);
            if (!IsBlank(c)) {
                kept_ += c;
                run_ = 0;
            } else if (run_++ < kMaxRun) {
                kept_ += c;
            } else {
                piece.remove_prefix(std::min(piece.find_first_not_of(" \t"), piece.size()));
            }
        }
        if (const std::size_t last = piece.find_last_not_of(" \t"); last != std::string_view::npos) {
            last_ = piece[last];
            cut_ = true;
        }
    }
    // The short line; the digest starts afresh.
    std::string Line()
    {
        std::string line = std::move(kept_);
        if (cut_)
            line += last_;
        *this = {};
        return line;
    }

private:
    std::string kept_;
    std::size_t run_ = 0; // of blanks, at the end of what was taken
    bool cut_ = false;    // whether a byte other than a blank was dropped after the first kKept; last_ is the last
    char last_ = 0;
};

} // namespace profile
