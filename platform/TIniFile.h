#pragma once

#include "platform/ByteBuffer.h"
#include "platform/ProfileSyntax.h"
#include "platform/TextLines.h"

#include <cstddef>
#include <functional>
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

// A run of whole lines of a profile in the reader's buffer, with the walk as it stands where they begin. The bytes
// are the taker's to overwrite (TIniFile::ReadNumberedKeys).
struct KeyRun {
    std::span<char> lines;
    NumberedKeyWalk walk;

    [[nodiscard]] std::string_view Lines() const { return {lines.data(), lines.size()}; }
};

// Reader of a profile file ([section] lines followed by key=value lines); it never writes. Syntax details are
// documented at the top of TIniFile.cpp.
class TIniFile {
public:
    static constexpr std::size_t kMaxValueLength = profile::kMaxValueLength;

    // How a read goes: rounds of pieceBytes for each of parts threads, each round's whole lines split into up to
    // parts runs.
    struct Rounds {
        std::size_t parts = 1;
        std::size_t pieceBytes = std::size_t{1} << 20;
    };
    // Takes a run of one round on a thread of its own (part below Rounds::parts), and gives how many of its first
    // bytes it keeps.
    using RunTaker = std::function<std::size_t(KeyRun& run, std::size_t part)>;
    // Told of the buffer before the first round and whenever it moves.
    using BufferPlaced = std::function<void(const std::shared_ptr<ByteBuffer>& buffer)>;

    // Records the path only; the file is neither opened nor checked here.
    explicit TIniFile(std::string fileName);
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    // One read of the file for the keys stem0 .. stem<count - 1> of several sections, whose names differ without
    // regard to case. Each round reads about parts * pieceBytes more of the file, on parts threads, into one
    // buffer where every byte lies at its offset in the file, and splits the whole lines read into runs of about
    // equal size, which take walks on as many threads at once. Walking every run from its walk gives, run after
    // run and round after round, key(s, n, text) for every key stem<n> below count in the first section of the
    // name sections[s], in file order, repeats included; the caller keeps the first of each. take may overwrite
    // its run, which is read no more; the pages after the bytes it keeps go back to the system, so that the
    // buffer holds what the takers keep, a round's bytes more at most. The buffer grows where the file turns out
    // larger than its size said. A file that starts with the UTF-16 BOM is read and converted whole, then split
    // alike. False when the file reads as empty (see TIniFile.cpp), whatever was taken by then. With count 0 the
    // file is not even opened.
    bool ReadNumberedKeys(std::span<const std::string_view> sections, std::string_view stem, std::size_t count,
                          const Rounds& rounds, const RunTaker& take, const BufferPlaced& placed);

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
