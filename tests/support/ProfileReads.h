#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// Test oracles that read a profile file as its syntax says (platform/ProfileSyntax.h), written apart from the
// program's reader and parser: the whole file at once, one key at a time. The load reads the file in chunks and
// every key in one walk (TIniFile, ReadAttributeTable); the tests check that both agree.
namespace oracle {

// UTF-16 little-endian as UTF-8, '?' for a lone surrogate and for an odd byte at the end.
inline std::string Utf16LeToUtf8(std::string_view bytes)
{
    std::string out;
    const auto unit = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) |
                                          static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    for (std::size_t at = 0; at < bytes.size();) {
        if (at + 1 == bytes.size()) {
            out += '?';
            break;
        }
        std::uint32_t code = unit(at);
        at += 2;
        if (code >= 0xD800 && code < 0xDC00 && at + 1 < bytes.size() && unit(at) >= 0xDC00 && unit(at) < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(at) - 0xDC00);
            at += 2;
        } else if (code >= 0xD800 && code < 0xE000) {
            out += '?';
            continue;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// The text of a profile file as the program takes it: its UTF-16 as UTF-8 (the tests' locales are UTF-8 or C), or
// its bytes without a UTF-8 byte-order mark at the start. Empty where the file cannot be read.
inline std::string ProfileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (text.starts_with("\xFF\xFE"))
        return Utf16LeToUtf8(std::string_view(text).substr(2));
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    return text;
}

inline std::vector<std::string> Lines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\r' && text[at] != '\n') {
            line += text[at];
            continue;
        }
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            ++at;
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

inline std::string Stripped(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

inline std::string Lowered(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    }
    return text;
}

// Whether a name in the file matches one asked for: without regard to ASCII case, and never past 2047 bytes.
inline bool Matches(const std::string& inFile, std::string_view asked)
{
    return inFile.size() <= 2047 && Lowered(inFile) == Lowered(std::string(asked));
}

// The value of key in section of a profile text, or defaultValue where the first section of the name has no such
// key or there is no such section.
inline std::string ReadString(std::string_view profileText, std::string_view section, std::string_view key,
                              std::string_view defaultValue)
{
    bool inSection = false;
    for (const std::string& line : Lines(profileText)) {
        const std::string stripped = Stripped(line);
        if (stripped.empty() || stripped[0] == ';')
            continue;
        if (stripped[0] == '[') {
            if (inSection)
                break; // the first section of the name is the only one
            const std::size_t close = stripped.find(']');
            inSection = close != std::string::npos && Matches(Stripped(stripped.substr(1, close - 1)), section);
            continue;
        }
        const std::size_t equals = stripped.find('=');
        if (!inSection || equals == std::string::npos || !Matches(Stripped(stripped.substr(0, equals)), key))
            continue;
        // The stripped line ends where the value does.
        std::string value = Stripped(stripped.substr(equals + 1));
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        return value.substr(0, 2047);
    }
    return std::string(defaultValue);
}

} // namespace oracle
