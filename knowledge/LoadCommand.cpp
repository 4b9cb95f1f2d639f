#include "knowledge/LoadCommand.h"

#include "knowledge/AttributeTable.h"
#include "knowledge/OutlineLoader.h"
#include "platform/Dialogs.h"
#include "platform/SystemFiles.h"
#include "platform/TIniFile.h"
#include "platform/TTreeNodes.h"
#include "platform/WorkerThreads.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <optional>

std::string AttributeFilePathFor(const std::string& programFileName)
{
    const std::size_t slash = programFileName.rfind('/');
    if (slash == std::string::npos)
        return {};
    return programFileName.substr(0, slash + 1) + "bd.ini";
}

KnowledgeBaseFiles DefaultKnowledgeBaseFiles() { return {"bd.txt", AttributeFilePathFor(ProgramFileName())}; }

void LoadKnowledgeBase(TTreeNodes& items, const KnowledgeBaseFiles& files)
{
    {
        const BusyCursor busy;
        // Here, not only in the outline load, so that a file that cannot be opened leaves no tree.
        items.Clear();
        NodeCount = 0;
        LoadOutlineFile(items, files.outline);
        NodeCount = items.Count();
    }
    ShowMessageBox(std::to_string(NodeCount));

    const BusyCursor busy;
    TIniFile ini(files.attributes);
    try {
        ReadAttributeTable(ini);
    } catch (...) {
        // As after a failed outline load: no lookup reaches a table that is not whole.
        NodeCount = 0;
        ResizeAttributeTable(0);
        throw;
    }
}

static_assert(TIniFile::kMaxValueLength <= TextRow::kMaxLength, "every value fits an entry");

namespace {

// Fills the empty rows of AttributeTable from ini's keys, read in rounds on up to parts threads; gives the bytes
// of the values kept and false where the file reads as empty. Each run's values are moved down to follow the
// values that the run kept before them, so that the file's buffer keeps only the values, each at or before its
// place in the file: their order is the file's, which the first key of a number wins by.
std::optional<std::size_t> FillAttributeTable(TIniFile& ini, std::size_t count, const TIniFile::Rounds& rounds)
{
    // In the order of AttributeRow.
    constexpr std::array<std::string_view, 3> kSections = {"associations", "parameters", "values"};
    struct Pending {
        TextRow* row;
        std::size_t index;
        std::string_view value;
    };
    struct Contended {
        TextRow* row;
        std::size_t index;
        std::size_t offset;
        std::size_t length;
    };
    // Of each part: the keys that a thread found stored from a later run (rare, but a file may repeat every key),
    // and the bytes kept.
    std::vector<std::vector<Contended>> contended(rounds.parts);
    std::vector<std::size_t> kept(rounds.parts);
    const char* base = nullptr;
    const auto take = [&](KeyRun& run, std::size_t part) {
        char* end = run.lines.data();
        if (end == base)
            ++end; // offset 0 is no text
        // The keys come in the file's order, which scatters them over the table: each entry is stored a few keys
        // after its line is read, so that the entry is in the cache by then rather than waited for.
        constexpr std::size_t kAhead = 16;
        std::array<Pending, kAhead> pending{};
        std::size_t read = 0;
        const auto store = [&](const Pending& slot) {
            if (slot.row && !slot.row->StoreEarliest(slot.index, slot.value))
                contended[part].push_back(
                    {slot.row, slot.index, static_cast<std::size_t>(slot.value.data() - base), slot.value.size()});
        };
        run.walk.Walk(run.Lines(), [&](std::size_t row, std::size_t index, std::string_view value) {
            Pending& slot = pending[read++ % kAhead];
            if (part == 0 && read % kRepaintStride == 0) // part 0 runs on the calling thread
                KeepWindowPainted();
            store(slot);
            // The line is read: its value goes where the run's kept bytes end, which is never past it.
            std::memmove(end, value.data(), value.size());
            slot = {&AttributeTable[row], index, {end, value.size()}};
            end += value.size();
            slot.row->Prefetch(index);
        });
        for (std::size_t k = 0; k < kAhead; ++k)
            store(pending[(read + k) % kAhead]);
        const auto bytes = static_cast<std::size_t>(end - run.lines.data());
        kept[part] += bytes;
        return bytes;
    };
    const auto placed = [&](const std::shared_ptr<ByteBuffer>& buffer) {
        base = buffer->Data();
        for (TextRow& row : AttributeTable)
            row.Share(buffer);
    };
    if (!ini.ReadNumberedKeys(kSections, "item", count, rounds, take, placed))
        return std::nullopt;
    for (const std::vector<Contended>& keys : contended) {
        for (const Contended& key : keys)
            key.row->StoreIfEarlier(key.index, key.offset, key.length);
    }
    return std::accumulate(kept.begin(), kept.end(), std::size_t{0});
}

} // namespace

void ReadAttributeTable(TIniFile& ini, std::size_t parts, std::size_t pieceBytes)
{
    // Every entry is written below: dropping the old texts first keeps one table in memory, not two.
    ResizeAttributeTable(0);
    const auto count = static_cast<std::size_t>(NodeCount);
    ResizeAttributeTable(count);
    if (count == 0)
        return;
    TIniFile::Rounds rounds{parts == 0 ? WorkerThreadCount() : parts, pieceBytes};
    std::optional<std::size_t> kept;
    try {
        kept = FillAttributeTable(ini, count, rounds);
    } catch (const std::bad_alloc&) {
        if (rounds.parts == 1)
            throw;
        // What the runs take beyond one walk (the keys contended between them, the threads) did not fit: one walk
        // then, so that a shortage of memory ends the load only where it would end it on one thread.
        ResizeAttributeTable(0);
        ResizeAttributeTable(count);
        rounds.parts = 1;
        kept = FillAttributeTable(ini, count, rounds);
    }
    if (!kept) {
        // No entry of a file that could not be read whole is used.
        ResizeAttributeTable(0);
        ResizeAttributeTable(count);
        return;
    }
    // Where the values are a small part of the buffer's span (a file of comments, a sparse one), copies of them
    // cost less address space than the span; in an ordinary file they are most of it.
    if (*kept < AttributeTable.front().SharedText().size() / 4) {
        for (TextRow& row : AttributeTable)
            row.Unshare();
    }
}
