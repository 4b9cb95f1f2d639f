#include "knowledge/LoadCommand.h"

#include "knowledge/AttributeTable.h"
#include "knowledge/OutlineLoader.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/SystemFiles.h"
#include "platform/TIniFile.h"
#include "platform/TTreeNodes.h"
#include "platform/WorkerThreads.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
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

// Copies size bytes, from kMove to 2 * kMove of them, in two moves of kMove bytes that overlap.
template <std::size_t kMove>
void CopyInTwoMoves(char* to, const char* from, std::size_t size)
{
    std::array<char, kMove> head;
    std::array<char, kMove> tail;
    std::memcpy(head.data(), from, kMove);
    std::memcpy(tail.data(), from + size - kMove, kMove);
    std::memcpy(to, head.data(), kMove);
    std::memcpy(to + size - kMove, tail.data(), kMove);
}

// Most values are short: copied inline, in moves of a fixed size, rather than by a call.
void CopyValue(char* to, const char* from, std::size_t size)
{
    if (size < 4 || size > 64)
        std::memcpy(to, from, size);
    else if (size > 32)
        CopyInTwoMoves<32>(to, from, size);
    else if (size >= 16)
        CopyInTwoMoves<16>(to, from, size);
    else if (size >= 8)
        CopyInTwoMoves<8>(to, from, size);
    else
        CopyInTwoMoves<4>(to, from, size);
}

// The values of one load: a store that the threads of a round fill at once, each in blocks of its own, and the
// order of the blocks in the file.
class ValueStore {
public:
    // A value never reaches the end of its block, so that an empty one too lies in its block.
    static constexpr std::size_t kBlock = std::size_t{8} << 10;
    static_assert(TIniFile::kMaxValueLength < kBlock);
    // The store's pages are faulted in ahead of the threads that fill it, by so many threads at most, on cores that
    // those leave (ProvisioningThreads), so far ahead.
    static constexpr std::size_t kProvisioningThreads = 3;
    static constexpr std::size_t kLead = std::size_t{16} << 20;

    // Where a part's values of a round go: a thread's own, so that no other thread shares its cache line.
    struct Cursor {
        std::size_t at = 0;
        std::size_t end = 0;
    };

    // Fills reused where given: a store that no one else holds any more, whose pages are touched already.
    ValueStore(std::size_t parts, std::shared_ptr<ByteBuffer> reused) : parts_(parts)
    {
        if (!reused)
            return;
        bytes_ = std::move(reused);
        bytes_->Resize(0);
        for (TextRow& row : AttributeTable)
            row.Share(bytes_);
    }

    [[nodiscard]] const std::shared_ptr<ByteBuffer>& Bytes() const { return bytes_; }

    // Room for a round of lines of bytes, on the calling thread: the store does not move while the threads fill it.
    // Room for what the file has left too (its values and the blocks' ends, a third more at most), so that the store
    // grows at once, not round by round: what is not filled is never touched.
    void StartRound(std::size_t bytes, std::uint64_t left)
    {
        ++round_;
        // A part takes a new block when a value does not fit what is left of its block, which holds kFilled
        // bytes of values by then: the round's values, fewer than its bytes, take at most this many blocks.
        constexpr std::size_t kFilled = kBlock - TIniFile::kMaxValueLength - 1;
        const std::size_t most = claimed_ + (bytes / kFilled + parts_) * kBlock;
        // Entries refer to the store with 32-bit offsets; the blocks' ends may take a file just under 4 GiB past
        // them. Told as the store of texts tells it (AppendOwnText).
        if (most > UINT32_MAX)
            throw EOutOfMemory("Out of memory");
        if (most > bytes_->Capacity()) {
            provisioner_.reset();
            bytes_->Reserve(std::max<std::uint64_t>({most + left / kFilled * kBlock, bytes_->Capacity() * 2}));
            provisioner_.emplace(bytes_->Data(), bytes_->Capacity(), ProvisioningThreads(), 0);
            for (TextRow& row : AttributeTable)
                row.Share(bytes_);
        }
        order_.resize(bytes_->Capacity() / kBlock + 1);
        // Ahead by the values that this round and the rest of the file may hold, going by the rounds so far (none
        // before the first has told), and never by more than kLead: what is faulted in beyond the last value is
        // touched for nothing.
        const std::size_t claimed = claimed_.load(std::memory_order_relaxed);
        const double kept = read_ > 0 ? static_cast<double>(claimed) / static_cast<double>(read_) : 0.0;
        if (provisioner_) {
            provisioner_->Lead(std::min(kLead, static_cast<std::size_t>(kept * static_cast<double>(bytes + left))));
            provisioner_->Filled(claimed);
        }
        read_ += bytes;
    }

    // Copies value to where part's values of this round go (cursor, {} at the round's start), and gives the copy.
    std::string_view Add(Cursor& cursor, std::size_t part, std::string_view value)
    {
        if (cursor.end - cursor.at <= value.size()) {
            const std::size_t block = claimed_.fetch_add(kBlock, std::memory_order_relaxed);
            order_[block / kBlock] = round_ * parts_ + part;
            cursor = {std::max<std::size_t>(block, 1), block + kBlock}; // offset 0 is no text
        }
        char* const copy = bytes_->Data() + cursor.at;
        CopyValue(copy, value.data(), value.size());
        cursor.at += value.size();
        return {copy, value.size()};
    }

    // Where the value at offset lies in the file's order: of two values of different parts or rounds, the one of
    // the lower order comes first; within a part's round, the one of the lower offset.
    [[nodiscard]] std::uint64_t OrderOf(std::size_t offset) const { return order_[offset / kBlock]; }

    // Gives back the room after the last block.
    void Close()
    {
        provisioner_.reset();
        if (bytes_->Capacity() == 0)
            return;
        bytes_->Resize(std::min(claimed_.load(std::memory_order_relaxed), bytes_->Capacity()));
        bytes_->ShrinkToFit();
    }

private:
    // Where the threads that fill the store take every core, a thread that faults its pages in ahead only takes
    // turns with them: they fault in their own pages as fast.
    [[nodiscard]] std::size_t ProvisioningThreads() const
    {
        const std::size_t cores = CoreCount();
        return cores > parts_ ? std::min(cores - parts_, kProvisioningThreads) : 0;
    }

    std::size_t parts_;
    std::shared_ptr<ByteBuffer> bytes_ = std::make_shared<ByteBuffer>();
    std::atomic<std::size_t> claimed_{0};
    std::uint64_t round_ = 0;
    std::size_t read_ = 0;             // the bytes of the rounds so far
    std::vector<std::uint64_t> order_; // of each block
    std::optional<PageProvisioner> provisioner_;
};

// The store of the last load's values. The next load fills it again where the table was all that held it: a store
// that is let go of goes back to the system, whose fresh pages cost their first touch.
std::weak_ptr<ByteBuffer> lastValues;

// Fills the empty rows of AttributeTable from ini's keys, read in rounds on up to parts threads, into reused where
// given; false where the file reads as empty. Each thread copies the values it walks into the store as it walks
// them, and gives them to their entries; the first key of a number wins by the store's order.
bool FillAttributeTable(TIniFile& ini, std::size_t count, const TIniFile::Rounds& rounds,
                        std::shared_ptr<ByteBuffer> reused)
{
    // In the order of AttributeRow.
    constexpr std::array<std::string_view, 3> kSections = {"associations", "parameters", "values"};
    struct Key {
        TextRow* row = nullptr;
        std::size_t index = 0;
        std::string_view value;
    };
    ValueStore store(rounds.parts, std::move(reused));
    lastValues = store.Bytes();
    // Of each part: the keys whose entry a later part of the same round took first (rare, but a file may repeat
    // every key), given once the threads have ended.
    struct Contended {
        TextRow* row;
        std::size_t index;
        std::size_t offset;
        std::size_t length;
    };
    std::vector<std::vector<Contended>> contended(rounds.parts);
    const auto take = [&](NumberedKeyPart& run, std::size_t part) {
        const char* const base = store.Bytes()->Data();
        const auto give = [&](const Key& key) {
            std::uint32_t held = 0;
            if (!key.row || key.row->Claim(key.index, key.value, held))
                return;
            const auto offset = static_cast<std::size_t>(key.value.data() - base);
            if (store.OrderOf(held) > store.OrderOf(offset))
                contended[part].push_back({key.row, key.index, offset, key.value.size()});
        };
        // The keys come in the file's order, which scatters them over the table: each entry is given a few keys
        // after its line is read, so that the entry is in the cache by then rather than waited for.
        constexpr std::size_t kAhead = 16;
        std::array<Key, kAhead> pending{};
        std::size_t read = 0;
        ValueStore::Cursor cursor;
        run.walk.Walk(run.lines, [&](std::size_t row, std::size_t index, std::string_view value) {
            Key& slot = pending[read++ % kAhead];
            if (part == 0 && read % kRepaintStride == 0) // part 0 runs on the calling thread
                KeepWindowPainted();
            give(slot);
            slot = {&AttributeTable[row], index, store.Add(cursor, part, value)};
            slot.row->Prefetch(index);
        });
        for (std::size_t k = 0; k < kAhead; ++k)
            give(pending[(read + k) % kAhead]);
    };
    if (!ini.ReadNumberedKeys(
            kSections, "item", count, rounds,
            [&](std::size_t bytes, std::uint64_t left) { store.StartRound(bytes, left); }, take))
        return false;
    for (const std::vector<Contended>& keys : contended) {
        for (const Contended& key : keys) {
            if (store.OrderOf(key.row->OffsetOf(key.index)) > store.OrderOf(key.offset))
                key.row->Give(key.index, key.offset, key.length);
        }
    }
    store.Close();
    return true;
}

} // namespace

void ReadAttributeTable(TIniFile& ini, std::size_t parts, std::size_t pieceBytes)
{
    // Every entry is written below: dropping the old texts first keeps one table in memory, not two. The last
    // load's store of values is filled again when the new table has no more entries: they then take no more room
    // than the old ones leave, so that a load that would fit with the old store let go of fits alike.
    const auto count = static_cast<std::size_t>(NodeCount);
    std::shared_ptr<ByteBuffer> values = lastValues.lock();
    const std::size_t lastCount = AttributeTable.empty() ? 0 : AttributeTable.front().Count();
    ResizeAttributeTable(0);
    if (values.use_count() != 1 || count > lastCount)
        values.reset();
    ResizeAttributeTable(count);
    if (count == 0)
        return;
    const std::size_t threads = parts == 0 ? std::min(CoreCount(), kMaxAttributeThreads) : parts;
    TIniFile::Rounds rounds{threads, pieceBytes == 0 ? std::max<std::size_t>(kRoundBytes / threads, 1) : pieceBytes};
    bool whole = false;
    try {
        whole = FillAttributeTable(ini, count, rounds, std::move(values));
    } catch (const std::bad_alloc&) {
        if (rounds.parts == 1)
            throw;
        // What the threads take beyond one walk (their threads, the keys contended between them) did not fit:
        // one walk then, so that a shortage of memory ends the load only where it would end it on one thread.
        ResizeAttributeTable(0);
        ResizeAttributeTable(count);
        rounds.parts = 1;
        whole = FillAttributeTable(ini, count, rounds, nullptr);
    }
    if (!whole) {
        // No entry of a file that could not be read whole is used.
        ResizeAttributeTable(0);
        ResizeAttributeTable(count);
    }
}
