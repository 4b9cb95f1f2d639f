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
#include <numeric>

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

namespace {

// Fills the empty rows of AttributeTable, which share ini's text, from its keys in parts runs of lines; gives the
// bytes of the values given, repeats included.
std::size_t FillAttributeTable(TIniFile& ini, std::size_t count, std::size_t parts)
{
    // In the order of AttributeRow.
    constexpr std::array<std::string_view, 3> kSections = {"associations", "parameters", "values"};
    std::vector<NumberedKeyPart> runs = ini.SplitNumberedKeys(kSections, "item", count, parts);
    struct Pending {
        TextRow* row;
        std::size_t index;
        std::string_view value;
    };
    // The keys that a thread found stored from a later run: rare, but a file may repeat every key.
    std::vector<std::vector<Pending>> contended(runs.size());
    std::vector<std::size_t> given(runs.size()); // bytes of the values given in each run, repeats included
    RunInParallel(runs.size(), [&](std::size_t run) {
        // The keys come in the file's order, which scatters them over the table: each entry is stored a few keys
        // after its line is read, so that the entry is in the cache by then rather than waited for.
        constexpr std::size_t kAhead = 16;
        std::array<Pending, kAhead> pending{};
        std::size_t read = 0;
        std::size_t bytes = 0;
        const auto store = [&](const Pending& slot) {
            if (slot.row && !slot.row->StoreEarliest(slot.index, slot.value))
                contended[run].push_back(slot);
        };
        runs[run].walk.Walk(runs[run].lines, [&](std::size_t row, std::size_t index, std::string_view value) {
            bytes += value.size();
            Pending& slot = pending[read++ % kAhead];
            if (run == 0 && read % kRepaintStride == 0) // part 0 runs on the calling thread
                KeepWindowPainted();
            store(slot);
            slot = {&AttributeTable[row], index, value};
            slot.row->Prefetch(index);
        });
        for (std::size_t k = 0; k < kAhead; ++k)
            store(pending[(read + k) % kAhead]);
        given[run] = bytes;
    });
    for (const std::vector<Pending>& keys : contended) {
        for (const Pending& key : keys)
            key.row->StoreIfEarlier(key.index, key.value);
    }
    return std::accumulate(given.begin(), given.end(), std::size_t{0});
}

} // namespace

void ReadAttributeTable(TIniFile& ini, std::size_t parts)
{
    // Every entry is written below: dropping the old texts first keeps one table in memory, not two.
    ResizeAttributeTable(0);
    const auto count = static_cast<std::size_t>(NodeCount);
    ResizeAttributeTable(count);
    if (count == 0)
        return;
    const std::shared_ptr<const ByteBuffer> text = ini.Text();
    for (TextRow& row : AttributeTable)
        row.Share(text);
    if (parts == 0)
        parts = std::min(WorkerThreadCount(), std::max<std::size_t>(text->Size() / kMinPartBytes, 1));
    std::size_t given = 0;
    try {
        given = FillAttributeTable(ini, count, parts);
    } catch (const std::bad_alloc&) {
        if (parts == 1)
            throw;
        // What the runs take beyond one walk (the keys contended between them) did not fit: one walk then, so that
        // a shortage of memory ends the load only where it would end it on one thread.
        ResizeAttributeTable(0);
        ResizeAttributeTable(count);
        for (TextRow& row : AttributeTable)
            row.Share(text);
        given = FillAttributeTable(ini, count, 1);
    }
    // Where the values are a small part of the file (a file of comments, a sparse one), copies of them cost less
    // than keeping the whole file; in an ordinary file they are most of its bytes.
    if (given < text->Size() / 4) {
        for (TextRow& row : AttributeTable)
            row.Unshare();
    }
}
