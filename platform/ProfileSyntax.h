#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The pieces of one line of a profile file; the syntax is described at the top of TIniFile.cpp. Inline, since
// the load parses every line of a file of millions.
namespace profile {

constexpr std::size_t kMaxValueLength = 2047;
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
        return {Line::Kind::Section, Trim(line.substr(start + 1, close - start - 1)), {}};
    }
    const std::size_t equals = line.find('=', start);
    if (equals == std::string_view::npos)
        return {};
    return {Line::Kind::Key, Trim(line.substr(start, equals - start)), line.substr(equals + 1)};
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

// n for a key that is stem followed by n in decimal without leading zeros (item0, item12), else kNoNumber:
// item05 is a key of its own, never item5.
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

// Whether NumberedKey may stand in for Parse and NumberAfter with this stem: a stem without blanks or '=' that
// cannot start a comment or a section line.
inline bool IsPlainStem(std::string_view stem)
{
    if (!stem.empty() && (stem.front() == ';' || stem.front() == '['))
        return false;
    for (const char c : stem) {
        if (IsBlank(c) || c == '=')
            return false;
    }
    return true;
}

// The usual key line "stem<n>=...", with the stem in the case given and nothing around the key: its number and
// the rest after '=', as Parse and NumberAfter would give them. False for any other line, which Parse then takes.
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

} // namespace profile
