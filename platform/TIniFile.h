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

// Where a walk over a profile's numbered keys stem0 .. stem<count - 1> stands: which of the sections asked for
// the lines belong to, and which have begun (the first section of a name wins). Walk takes lines from there.
class NumberedKeyWalk {
public:
    NumberedKeyWalk(std::span<const std::string_view> sections, std::string_view stem, std::size_t count);

    // key(s, n, text) for every key stem<n> below count of lines in the first section of the name sections[s], in
    // file order, repeats included. lines are whole lines of the file, and the walk stands where they begin.
    template <typename Key>
    void Walk(std::string_view lines, Key&& key);

    // Takes a section line (Line::Kind::Section or BrokenSection).
    void EnterSection(const profile::Line& line);

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::span<const std::string_view> sections_;
    std::string_view stem_;
    std::size_t count_;
    bool plainStem_;
    std::size_t current_ = kNone;
    std::vector<bool> seen_; // of each section asked for, whether a section of its name began
};

// A run of whole lines of a profile, with the walk as it stands where they begin.
struct NumberedKeyPart {
    std::string_view lines;
    NumberedKeyWalk walk;
};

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

    // One walk over the file for the keys stem0 .. stem<count - 1> of several sections, in up to parts runs of
    // whole lines of about equal size for threads to take one each: walking every run from its walk gives, run
    // after run, key(s, n, text) for every key stem<n> below count in the first section of the name sections[s], in
    // file order, repeats included; the caller keeps the first of each. The sections are names that differ without
    // regard to case. Finding where the runs' sections begin takes a scan of the file for section lines, on parts
    // threads (RunInParallel). With count 0 the file is not even opened, and there is no run.
    [[nodiscard]] std::vector<NumberedKeyPart> SplitNumberedKeys(std::span<const std::string_view> sections,
                                                                 std::string_view stem, std::size_t count,
                                                                 std::size_t parts);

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
void NumberedKeyWalk::Walk(std::string_view lines, Key&& key)
{
    ForEachLine(lines, [&](std::string_view text) {
        std::uint64_t number = profile::kNoNumber;
        std::string_view rest;
        // Most lines of a large file are "stem<n>=value": those skip the general parse.
        if (!plainStem_ || !profile::NumberedKey(text, stem_, number, rest)) {
            const profile::Line line = profile::Parse(text);
            if (line.kind == profile::Line::Kind::Nothing)
                return;
            if (line.kind != profile::Line::Kind::Key) {
                EnterSection(line);
                return;
            }
            number = profile::NumberAfter(line.name, stem_);
            rest = line.rest;
        }
        if (current_ != kNone && number < count_)
            key(current_, static_cast<std::size_t>(number), profile::Value(rest));
    });
}
