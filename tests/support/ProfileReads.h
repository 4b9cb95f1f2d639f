#pragma once

#include "platform/ProfileSyntax.h"
#include "platform/TIniFile.h"
#include "platform/TextLines.h"

#include <string>
#include <string_view>

// A test oracle: the value of key in section, read on its own in one walk over the profile's lines, or
// defaultValue when the file, the section or the key is missing. The load takes every key in one walk instead
// (SplitNumberedKeys, TextRow::StoreEarliest); the tests check that both agree.
inline std::string ReadString(TIniFile& ini, std::string_view section, std::string_view key,
                              std::string_view defaultValue)
{
    std::string_view found = defaultValue;
    bool inSection = false;
    ForEachLine(ini.Content(), [&](std::string_view text) {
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
