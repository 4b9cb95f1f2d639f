#include "knowledge/AttributeLoad.h"

#include "knowledge/AttributeTable.h"
#include "knowledge/ValueStore.h"
#include "platform/Dialogs.h"
#include "platform/ProfileSyntax.h"
#include "platform/TIniFile.h"
#include "platform/TextLines.h"
#include "platform/WorkerThreads.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// In the order of AttributeRow.
constexpr std::array<std::string_view, 3> kSections = {"associations", "parameters", "values"};
constexpr std::string_view kStem = "item";

// Which row of the table the lines of the file stand in: that of the first section of its name, none in any other.
class SectionState {
public:
    static constexpr std::size_t kNone = kSections.size();

    [[nodiscard]] std::size_t Row() const { return row_; }
    // A section line, or a broken one.
    void Enter(const profile::Line& line)
    {
        row_ = kNone;
        if (line.kind != profile::Line::Kind::Section)
            return;
        for (std::size_t s = 0; s < kSections.size(); ++s) {
            if (profile::SameName(line.name, kSections[s])) {
                row_ = seen_[s] ? kNone : s;
                seen_[s] = true;
                return;
            }
        }
    }

private:
    std::size_t row_ = kNone;
    std::array<bool, kSections.size()> seen_{}; // of each section, whether a section of its name began
};

// Whether ForEachLine begins a line at text[at]: at the start, after LF, or after a CR that no LF follows.
bool IsLineStart(std::string_view text, std::size_t at)
{
    if (at == 0)
        return true;
    const char before = text[at - 1];
    return before == '\n' || (before == '\r' && (at == text.size() || text[at] != '\n'));
}

// The first line start at or after at, or the end of text.
std::size_t LineStartFrom(std::string_view text, std::size_t at)
{
    while (at < text.size() && !IsLineStart(text, at))
        at = static_cast<std::size_t>(FindLineEnd(text.data() + at, text.data() + text.size()) - text.data()) + 1;
    return std::min(at, text.size());
}

// A run of whole lines of a chunk, walked by one thread, and the section state at its start.
struct Run {
    std::string_view lines;
    SectionState start;
};

// How many runs a chunk of bytes is split into: one for each member of the team, or fewer in a chunk smaller than a
// whole one, so that each run takes a share of a whole chunk and a small file is walked on one thread.
std::size_t RunsFor(std::size_t bytes, std::size_t members)
{
    return std::clamp<std::size_t>((bytes * members + TIniFile::kChunkBytes / 2) / TIniFile::kChunkBytes, 1, members);
}

// Calls enter(line) for each section line of lines, whose first byte other than blanks is '[', while it returns
// true; false where it returned false. A scan for '[', which is rare outside section lines, rather than a walk over
// the lines (which made the attributes row at 10^6 2.4 x as long, first-ready 1.7 x).
template <typename Enter>
bool ForEachSectionLine(std::string_view lines, Enter&& enter)
{
    for (std::size_t at = 0; at < lines.size();) {
        const void* const bracket = std::memchr(lines.data() + at, '[', lines.size() - at);
        if (!bracket)
            return true;
        const auto open = static_cast<std::size_t>(static_cast<const char*>(bracket) - lines.data());
        std::size_t start = open;
        // Each run of blanks is walked back once, by the '[' after it.
        while (start > 0 && profile::IsBlank(lines[start - 1]))
            --start;
        if (IsLineStart(lines, start)) {
            const char* const end = FindLineEnd(lines.data() + open, lines.data() + lines.size());
            if (!enter(lines.substr(start, static_cast<std::size_t>(end - lines.data()) - start)))
                return false;
        }
        at = open + 1;
    }
    return true;
}

// The chunk split at line starts into parts runs of about equal size, each with the section state at its start;
// state goes on to the chunk's end. The team finds the runs that hold a section line, most holding none, whose
// lines this thread then enters in order: on this thread alone, the split took 0.035-0.040 s of a load at 10^7
// rather than 0.008 s, and first-ready 0.352-0.441 s against 0.338-0.429 s.
std::vector<Run> SplitIntoRuns(std::string_view chunk, std::size_t parts, SectionState& state, WorkerTeam& team)
{
    std::vector<Run> runs;
    for (std::size_t p = 0, begin = 0; p < parts; ++p) {
        const std::size_t end =
            p + 1 == parts ? chunk.size() : std::max(begin, LineStartFrom(chunk, chunk.size() / parts * (p + 1)));
        runs.push_back({chunk.substr(begin, end - begin), {}});
        begin = end;
    }
    std::vector<char> sections(parts);
    team.Run(parts, [&](std::size_t p) {
        sections[p] = !ForEachSectionLine(runs[p].lines, [](std::string_view) { return false; });
    });
    for (std::size_t p = 0; p < parts; ++p) {
        runs[p].start = state;
        if (sections[p])
            ForEachSectionLine(runs[p].lines, [&state](std::string_view line) {
                state.Enter(profile::Parse(line));
                return true;
            });
    }
    return runs;
}

// key(row, n, value) for each key item<n> below count in the lines, in their order, repeats included.
template <typename Key>
void WalkKeys(std::string_view lines, SectionState& state, std::size_t count, Key&& key)
{
    ForEachLine(lines, [&](std::string_view text) {
        std::uint64_t number = profile::kNoNumber;
        std::string_view rest;
        // Most lines of a large file are "item<n>=value": those skip the general parse.
        if (!profile::NumberedKey(text, kStem, number, rest)) {
            const profile::Line line = profile::Parse(text);
            if (line.kind == profile::Line::Kind::Nothing)
                return;
            if (line.kind != profile::Line::Kind::Key) {
                state.Enter(line);
                return;
            }
            number = profile::NumberAfter(line.name, kStem);
            rest = line.rest;
        }
        if (state.Row() != SectionState::kNone && number < count)
            key(state.Row(), static_cast<std::size_t>(number), profile::Value(rest));
    });
}

// Gives each key of a run its entry where no key before it in the file gave it one, the first key of a number
// winning: a key copies its value into the store and claims its entry, unless the entry holds a value of a round or
// part before it already, so that the store keeps no value of a key that lost.
void GiveValues(Run& run, std::size_t part, ValueStore& store, std::size_t count)
{
    struct Key {
        TextRow* row = nullptr;
        std::size_t index = 0;
        std::string_view value;
    };
    ValueStore::Cursor cursor;
    const auto before = [&store](std::uint32_t a, std::uint32_t b) { return store.Before(a, b); };
    const auto give = [&](const Key& key) {
        if (!key.row)
            return;
        const std::uint32_t held = key.row->Held(key.index);
        if (held == 0 || store.OrderOf(held) > store.Order(part))
            key.row->Claim(key.index, store.Add(cursor, part, key.value), key.value, before);
    };
    // The keys come in the file's order, which scatters them over the table: each entry is given a few keys after
    // its line is read, so that the entry is in the cache by then rather than waited for (given at once, the
    // attributes row at 10^6 took 1.78 x as long, first-ready 1.27 x).
    constexpr std::size_t kAhead = 16;
    std::array<Key, kAhead> pending{};
    std::size_t keys = 0;
    WalkKeys(run.lines, run.start, count, [&](std::size_t row, std::size_t index, std::string_view value) {
        Key& slot = pending[keys++ % kAhead];
        give(slot);
        slot = {&AttributeTable[row], index, value};
        slot.row->Prefetch(index);
        if (keys % kRepaintStride == 0)
            KeepWindowPainted(); // on the calling thread, which walks part 0
    });
    // The keys still pending, oldest first, in the file's order as all others.
    for (std::size_t k = 0; k < kAhead; ++k)
        give(pending[(keys + k) % kAhead]);
}

} // namespace

void ReadAttributeTable(TIniFile& ini, ValueRoom* room, std::size_t threads)
{
    const auto count = static_cast<std::size_t>(NodeCount);
    ResizeAttributeTable(count);
    if (count == 0)
        return;
    // One thread a core: on 15, at most 12 made the attributes row at 10^6 1.11 x as long, at most 8 1.13 x.
    WorkerTeam team(threads == 0 ? CoreCount() : threads);
    ValueStore store(team.Size(), room ? room->Take(count) : nullptr);
    SectionState state;
    std::string_view chunk;
    TIniFile::Lines lines = TIniFile::Lines::End;
    while ((lines = ini.Next(chunk, &team)) == TIniFile::Lines::Some) {
        const std::size_t parts = threads != 0 ? threads : RunsFor(chunk.size(), team.Size());
        std::vector<Run> runs = SplitIntoRuns(chunk, parts, state, team);
        store.StartRound(chunk.size());
        for (TextRow& row : AttributeTable)
            row.Share(store.Bytes()); // where the store is now
        team.Run(parts, [&](std::size_t p) { GiveValues(runs[p], p, store, count); });
        KeepWindowPainted();
    }
    // No entry of a file that could not be read whole is used.
    if (lines == TIniFile::Lines::Unreadable)
        ResizeAttributeTable(count);
    else
        store.Close();
    if (room)
        room->Keep(store.Bytes(), count);
}
