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

// Fills the empty rows of AttributeTable from ini's keys, read in rounds on up to parts threads; false where the
// file reads as empty. The values taken are copied, round after round, into one store in the file's order, which
// the first key of a number wins by; the file's other bytes are never kept.
bool FillAttributeTable(TIniFile& ini, std::size_t count, const TIniFile::Rounds& rounds)
{
    // In the order of AttributeRow.
    constexpr std::array<std::string_view, 3> kSections = {"associations", "parameters", "values"};
    struct Key {
        std::uint32_t index;
        std::uint32_t offset; // in the part's values, then in the store
        std::uint16_t length;
        std::uint8_t row;
    };
    // What a thread took from its run of a round, reused from round to round: the keys, and their values one
    // after another. The keys that it found stored from a later run (rare, but a file may repeat every key) are
    // given once the threads have ended.
    struct Part {
        std::vector<Key> keys;
        std::string values;
        std::size_t at = 0; // where the values go in the store
        std::vector<Key> contended;
    };
    std::vector<Part> parts(rounds.parts);
    // Room for a run of a round, here rather than on the threads, which would each take a heap of their own: only
    // what a round fills is touched. A line longer than a round grows it.
    for (Part& part : parts) {
        part.values.reserve(rounds.pieceBytes);
        part.keys.reserve(rounds.pieceBytes / sizeof "item0=");
    }
    auto store = std::make_shared<ByteBuffer>();
    std::size_t used = 1; // offset 0 is no text
    const auto take = [&](NumberedKeyPart& run, std::size_t p) {
        Part& part = parts[p];
        part.keys.clear();
        part.values.clear();
        run.walk.Walk(run.lines, [&](std::size_t row, std::size_t index, std::string_view value) {
            part.keys.push_back({static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(part.values.size()),
                                 static_cast<std::uint16_t>(value.size()), static_cast<std::uint8_t>(row)});
            part.values.append(value);
            if (p == 0 && part.keys.size() % kRepaintStride == 0) // part 0 runs on the calling thread
                KeepWindowPainted();
        });
    };
    const auto taken = [&](WorkerTeam& team) {
        for (Part& part : parts) {
            part.at = used;
            used += part.values.size();
        }
        if (used > store->Capacity()) {
            store->Reserve(std::max(used, store->Capacity() * 2));
            for (TextRow& row : AttributeTable)
                row.Share(store);
        }
        team.Run(parts.size(), [&](std::size_t p) {
            Part& part = parts[p];
            char* const values = store->Data() + part.at;
            if (!part.values.empty())
                std::memcpy(values, part.values.data(), part.values.size());
            // The keys come in the file's order, which scatters them over the table: each entry is fetched a few
            // keys before it is stored, so that it is in the cache by then rather than waited for.
            constexpr std::size_t kAhead = 16;
            for (std::size_t k = 0; k < part.keys.size(); ++k) {
                if (k + kAhead < part.keys.size())
                    AttributeTable[part.keys[k + kAhead].row].Prefetch(part.keys[k + kAhead].index);
                Key key = part.keys[k];
                const std::string_view value(values + key.offset, key.length);
                key.offset = static_cast<std::uint32_t>(part.at + key.offset);
                if (!AttributeTable[key.row].StoreEarliest(key.index, value))
                    part.contended.push_back(key);
            }
        });
    };
    if (!ini.ReadNumberedKeys(kSections, "item", count, rounds, take, taken))
        return false;
    for (const Part& part : parts) {
        for (const Key& key : part.contended)
            AttributeTable[key.row].StoreIfEarlier(key.index, key.offset, key.length);
    }
    if (store->Capacity() > 0) {
        store->Resize(used);
        store->ShrinkToFit();
    }
    return true;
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
    bool whole = false;
    try {
        whole = FillAttributeTable(ini, count, rounds);
    } catch (const std::bad_alloc&) {
        if (rounds.parts == 1)
            throw;
        // What the threads take beyond one walk (their threads, the keys contended between them) did not fit:
        // one walk then, so that a shortage of memory ends the load only where it would end it on one thread.
        ResizeAttributeTable(0);
        ResizeAttributeTable(count);
        rounds.parts = 1;
        whole = FillAttributeTable(ini, count, rounds);
    }
    if (!whole) {
        // No entry of a file that could not be read whole is used.
        ResizeAttributeTable(0);
        ResizeAttributeTable(count);
    }
}
