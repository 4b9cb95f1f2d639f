#pragma once

#include "platform/ByteBuffer.h"
#include "platform/ProfileSyntax.h"
#include "platform/TextLines.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Reader of a profile file ([section] lines followed by key=value lines); it never writes.
// The file is read once, at the first read that asks for a key, and every later read is answered from those
// bytes. Syntax details are documented at the top of TIniFile.cpp.
class TIniFile {
public:
    static constexpr std::size_t kMaxValueLength = profile::kMaxValueLength;

    // Records the path only; the file is neither opened nor checked here.
    explicit TIniFile(std::string fileName);
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    // One walk over the file for the keys stem0 .. stem<count - 1> of several sections: key(s, n, text) for every
    // key stem<n> below count in the first section of the name sections[s], in file order, repeats included; the
    // caller keeps the first of each. The sections are names that differ without regard to case. With count 0 the
    // file is not even opened.
    template <typename Key>
    void ForEachNumberedKey(std::span<const std::string_view> sections, std::string_view stem, std::size_t count,
                            Key&& key);

    // The bytes that values are views of (converted when the file is UTF-16); empty for a missing file.
    [[nodiscard]] std::shared_ptr<const ByteBuffer> Text();

    // The profile text after a byte-order mark, reading the file at the first call.
    [[nodiscard]] std::string_view Content();

private:
    std::string fileName_;
    std::shared_ptr<const ByteBuffer> text_;
    std::size_t start_ = 0; // past a UTF-8 byte-order mark
};

template <typename Key>
void TIniFile::ForEachNumberedKey(std::span<const std::string_view> sections, std::string_view stem, std::size_t count,
                                  Key&& key)
{
    if (count == 0 || sections.empty())
        return;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<bool> seen(sections.size()); // the first section of a name wins
    const bool plainStem = profile::IsPlainStem(stem);
    std::size_t current = kNone;
    ForEachLine(Content(), [&](std::string_view text) {
        std::uint64_t number = profile::kNoNumber;
        std::string_view rest;
        // Most lines of a large file are "stem<n>=value": those skip the general parse.
        if (!plainStem || !profile::NumberedKey(text, stem, number, rest)) {
            const profile::Line line = profile::Parse(text);
            if (line.kind == profile::Line::Kind::Key) {
                number = profile::NumberAfter(line.name, stem);
                rest = line.rest;
            } else if (line.kind != profile::Line::Kind::Nothing) {
                current = kNone;
                if (line.kind == profile::Line::Kind::BrokenSection)
                    return;
                for (std::size_t s = 0; s < sections.size(); ++s) {
                    if (profile::SameName(line.name, sections[s])) {
                        if (!seen[s])
                            current = s;
                        seen[s] = true;
                        return;
                    }
                }
                return;
            } else {
                return;
            }
        }
        if (current != kNone && number < count)
            key(current, static_cast<std::size_t>(number), profile::Value(rest));
    });
}
