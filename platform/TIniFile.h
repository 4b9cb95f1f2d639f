#pragma once

#include "platform/ProfileSyntax.h"
#include "platform/TextLines.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Reader of a profile file ([section] lines followed by key=value lines); it never writes. Syntax details are
// documented at the top of TIniFile.cpp.
class TIniFile {
public:
    static constexpr std::size_t kMaxValueLength = profile::kMaxValueLength;

    // How a read goes: rounds of pieceBytes for each of up to parts threads, each round's whole lines split into
    // as many runs.
    struct Rounds {
        std::size_t parts = 1;
        std::size_t pieceBytes = std::size_t{1} << 20;
    };
    // Told of each round before its runs are taken, on the calling thread: how many bytes its lines take, and how
    // many the file has after them as far as its size tells (0 where it does not).
    using RoundStarts = std::function<void(std::size_t bytes, std::uint64_t left)>;
    // Takes a run of a round on a thread of its own (part below Rounds::parts); the run's bytes are reused after
    // the round.
    using RunTaker = std::function<void(NumberedKeyPart& run, std::size_t part)>;

    // Records the path only; the file is neither opened nor checked here.
    explicit TIniFile(std::string fileName);
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    // One read of the file for the keys stem0 .. stem<count - 1> of several sections, whose names differ without
    // regard to case. Each round reads about parts * pieceBytes more of the file into one buffer that every round
    // reuses, on parts threads, and splits its whole lines into runs of about equal size, which take walks on as
    // many threads at once, once starts has been told of the round. Walking every run from its walk gives, run after
    // run and round after round, key(s, n, text) for every key stem<n> below count in the first section of the name
    // sections[s], in file order, repeats included; the caller keeps the first of each, and copies what it keeps before
    // the round ends. A line longer than a round is held whole, except that a hole of a sparse file is kept as
    // kKeptHole zeros at most, which read as the hole does. A file that starts with the UTF-16 BOM is read and
    // converted whole, then split alike. False when the file reads as empty (see TIniFile.cpp), whatever was taken by
    // then. With count 0 the file is not even opened.
    static constexpr std::size_t kKeptHole = 2 * kMaxValueLength + 2;
    bool ReadNumberedKeys(std::span<const std::string_view> sections, std::string_view stem, std::size_t count,
                          const Rounds& rounds, const RoundStarts& starts, const RunTaker& take);

private:
    std::string fileName_;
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
