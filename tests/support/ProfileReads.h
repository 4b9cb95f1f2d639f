#pragma once

#include "platform/ProfileSyntax.h"
#include "platform/SystemFiles.h"
#include "platform/TextLines.h"
#include "platform/Utf16Text.h"

#include <optional>
#include <string>
#include <string_view>

// Test oracles: the profile text of a file as the program takes it, read whole, the UTF-16 one converted, after
// a byte-order mark; empty where the program reads the file as empty. The load reads it in rounds instead
// (TIniFile::ReadNumberedKeys); the tests check that both agree.
inline std::string ProfileText(const std::string& path)
{
    const OpenedFile opened = OpenRegularFile(path);
    if (!opened.file.IsOpen())
        return {};
    std::optional<ByteBuffer> content;
    try {
        content = ReadWholeFile(opened.file.Get(), NulByte::IsText, UINT32_MAX - 1);
    } catch (const std::system_error&) {
    }
    if (!content)
        return {};
    std::string text(content->View());
    if (text.starts_with("\xFF\xFE"))
        text = ConvertUtf16LeToLocale(std::string_view(text).substr(2)).value_or("");
    if (text.starts_with(profile::kUtf8Bom))
        text.erase(0, profile::kUtf8Bom.size());
    return text;
}

// The value of key in section of a profile text, read on its own in one walk over its lines, or defaultValue
// when the section or the key is missing.
inline std::string ReadString(std::string_view profileText, std::string_view section, std::string_view key,
                              std::string_view defaultValue)
{
    std::string_view found = defaultValue;
    bool inSection = false;
    ForEachLine(profileText, [&](std::string_view text) {
        const profile::Line line = profile::Parse(text);
        if (line.kind == profile::Line::Kind::Key) {
            if (inSection && profile::SameName(line.name, key)) {
                found = profile::Value(line.rest);
                return false;
            }
        } else if (line.kind != profile::Line::Kind::Nothing) {
            // The end of the first section of the name is the end of the search.
            if (inSection)
                return false;
            inSection = line.kind == profile::Line::Kind::Section && profile::SameName(line.name, section);
        }
        return true;
    });
    return std::string(found);
}
