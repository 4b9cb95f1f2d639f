#include "knowledge/OutlineLoader.h"

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/SystemFiles.h"
#include "platform/TTreeNodes.h"
#include "platform/TextLines.h"
#include "platform/WorkerThreads.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/file.h>

namespace {

// The system's text without the control characters, blanks and full stops at its end.
std::string TrimmedErrorText(std::string text)
{
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.back());
        if (c > ' ' && c != '.' && c != 0x7F)
            break;
        text.pop_back();
    }
    return text;
}

[[noreturn]] void ThrowOpenError(const std::string& fileName, const std::string& reason)
{
    throw EFOpenError("Cannot open file \"" + FullPathName(fileName) + "\". " + TrimmedErrorText(reason));
}

// Opens an existing regular file for reading and takes an exclusive lock on it for the descriptor's lifetime.
// Anything but a regular file is refused before it is opened.
FileDescriptor OpenExclusive(const std::string& fileName)
{
    OpenedFile opened = OpenRegularFile(fileName);
    if (opened.notRegular)
        ThrowOpenError(fileName, "Not a regular file");
    if (!opened.file.IsOpen())
        ThrowOpenError(fileName, SystemErrorText(opened.error));
    if (flock(opened.file.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            ThrowOpenError(fileName, "The file is in use by another process");
        ThrowOpenError(fileName, SystemErrorText(errno));
    }
    return std::move(opened.file);
}

class UpdateScope {
public:
    explicit UpdateScope(TTreeNodes& items) : items_(items) { items_.BeginUpdate(); }
    ~UpdateScope() { items_.EndUpdate(); }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

private:
    TTreeNodes& items_;
};

// The level error of a line of indentation indent and text text.
ETreeViewError LevelError(std::size_t indent, std::string_view text)
{
    return ETreeViewError("Invalid level (" + std::to_string(indent) + ") for item \"" + std::string(text) + "\"");
}

// The level rule over lines in order, from the outline's first line or from a line further on: a line's level and
// the parent of its node, from its indentation and the nodes placed before it.
class LevelChain {
public:
    static constexpr std::int32_t kBefore = -2; // the parent was placed before the chain's first line

    enum class Start { Outline, Later };
    // Room for levels levels, so that a chain on a worker thread allocates nothing up to that depth.
    LevelChain(Start start, std::size_t levels) : start_(start) { path_.reserve(levels); }

    // Whether a line of indentation indent may come next: at most one level deeper than the line before, if any.
    [[nodiscard]] bool Allows(std::size_t indent) const { return path_.empty() || indent <= Depth(); }
    // The level of the next line's node: the outline's first line is top-level whatever its indentation.
    [[nodiscard]] std::size_t LevelOf(std::size_t indent) const
    {
        return path_.empty() && start_ == Start::Outline ? 0 : indent;
    }
    // A node at level hangs under the node placed last at the level above: kNoNode at level 0, kBefore where the
    // chain holds none there.
    [[nodiscard]] std::int32_t ParentAt(std::size_t level) const
    {
        if (level == 0)
            return TTreeNodes::kNoNode;
        return level - 1 >= low_ && level - 1 - low_ < path_.size() ? path_[level - 1 - low_] : kBefore;
    }
    // node, at level, is the node placed last. Throws EOutOfResources where the chain cannot grow.
    void Placed(std::size_t level, std::int32_t node)
    {
        if (path_.empty() || level < low_) {
            path_.clear();
            low_ = level;
        }
        Resize(level - low_ + 1);
        path_[level - low_] = node;
    }
    // The chain after the lines of later, which followed the lines of this one; this one starts at level 0.
    void Follow(const LevelChain& later)
    {
        if (later.path_.empty())
            return;
        Resize(later.low_ + later.path_.size());
        std::copy(later.path_.begin(), later.path_.end(), path_.begin() + static_cast<std::ptrdiff_t>(later.low_));
    }

private:
    // The last node's level + 1.
    [[nodiscard]] std::size_t Depth() const { return low_ + path_.size(); }
    void Resize(std::size_t size)
    {
        try {
            path_.resize(size);
        } catch (const std::bad_alloc&) {
            throw EOutOfResources("Unable to insert an item");
        }
    }

    Start start_;
    // The node placed last at each level from low_ up to the last node's: its ancestors from there, and itself.
    std::vector<std::int32_t> path_;
    std::size_t low_ = 0;
};

// The nodes of the lines of text, the buffer of the empty items, on the calling thread.
void PlaceLines(TTreeNodes& items, std::string_view text)
{
    const char* const buffer = items.Buffer().data();
    LevelChain chain(LevelChain::Start::Outline, 0);
    ForEachLine(text, [&](std::string_view line) {
        const std::size_t indent = IndentOf(line);
        const std::string_view nodeText = line.substr(indent);
        if (!chain.Allows(indent))
            throw LevelError(indent, nodeText);
        const std::size_t level = chain.LevelOf(indent);
        const std::int32_t node =
            items.Append(chain.ParentAt(level), static_cast<std::size_t>(nodeText.data() - buffer), nodeText.size());
        chain.Placed(level, node);
        if (static_cast<std::size_t>(node) % kRepaintStride == 0)
            KeepWindowPainted();
    });
}

// The lines are placed on as many threads as the process has cores, at most kMaxPlacingThreads, each taking
// kMinPartBytes at least: on one thread, first-count at 10^6 took 1.53 x as long; at most 4 threads, 1.11 x; 12 no
// shorter. Parts of 1 MiB at least made the outline row at 10^5 1.2 x as long.
constexpr std::size_t kMaxPlacingThreads = 8;
constexpr std::size_t kMinPartBytes = std::size_t{64} << 10;

// A run of whole lines of the outline, which ends after a LF or at the end, and the index of its first node.
struct LineRun {
    std::string_view lines;
    std::size_t first = 0;
    std::size_t count = 0; // of its lines, were every line end a LF or a CR LF
};

// Splits text into parts runs, each but the last ending after a LF, with their counts.
std::vector<LineRun> SplitAtLineFeeds(std::string_view text, std::size_t parts)
{
    std::vector<LineRun> runs(parts);
    std::size_t begin = 0;
    for (std::size_t part = 0; part < parts; ++part) {
        std::size_t end = text.size();
        if (part + 1 < parts && begin < text.size()) {
            const std::size_t at = std::max(begin, text.size() / parts * (part + 1));
            const std::size_t feed = text.find('\n', at);
            end = feed == std::string_view::npos ? text.size() : feed + 1;
        }
        LineRun& run = runs[part];
        run.lines = text.substr(begin, end - begin);
        run.first = part == 0 ? 0 : runs[part - 1].first + runs[part - 1].count;
        run.count = CountLineFeeds(run.lines);
        begin = end;
    }
    if (!text.empty() && text.back() != '\n')
        ++runs.back().count; // the last line, which no LF ends
    return runs;
}

// What a worker thread placed of one run.
struct PlacedRun {
    // A worker thread that allocates takes a heap of its own, tens of MiB of address space: room for the levels
    // of an ordinary outline is taken before it starts.
    static constexpr std::size_t kLevels = 256;
    explicit PlacedRun(LevelChain::Start start) : chain(start, kLevels) {}

    LevelChain chain;
    // Its first node whose parent was placed before the run; the parent of each such node holds the next one until
    // the parents are given, and that of the last kNoNode, so that even a run of such nodes takes only their records.
    std::int32_t firstBefore = TTreeNodes::kNoNode;
    std::size_t end = 0; // the index after its last node placed
    bool more = false;   // it holds more lines than its count
    // The first line of the run that the level rule refuses after the run's lines before it, if any: its node
    // index, indentation and text.
    std::size_t faulty = SIZE_MAX;
    std::size_t faultyIndent = 0;
    std::string_view faultyText;
};

// Places the lines of run as nodes, without the parents that lie before it, up to its first faulty line.
void PlaceRun(TTreeNodes::Builder& nodes, std::string_view text, const LineRun& run, PlacedRun& placed)
{
    const std::size_t end = run.first + run.count;
    std::size_t node = run.first;
    std::int32_t lastBefore = TTreeNodes::kNoNode;
    ForEachLine(run.lines, [&](std::string_view line) {
        placed.more = node == end;
        const std::size_t indent = IndentOf(line);
        if (placed.more || !placed.chain.Allows(indent)) {
            if (!placed.more) {
                placed.faulty = node;
                placed.faultyIndent = indent;
                placed.faultyText = line.substr(indent);
            }
            return false;
        }
        const std::size_t level = placed.chain.LevelOf(indent);
        const std::int32_t parent = placed.chain.ParentAt(level);
        const auto index = static_cast<std::int32_t>(node++);
        const bool before = parent == LevelChain::kBefore;
        nodes.Place(index, static_cast<std::size_t>(line.data() - text.data()) + indent, line.size() - indent,
                    before ? TTreeNodes::kNoNode : parent, static_cast<std::int32_t>(level));
        if (before) {
            if (lastBefore == TTreeNodes::kNoNode)
                placed.firstBefore = index;
            else
                nodes.SetParent(lastBefore, index);
            lastBefore = index;
        }
        placed.chain.Placed(level, index);
        if (static_cast<std::size_t>(index) % kRepaintStride == 0)
            KeepWindowPainted(); // the run that the calling thread takes; nothing on a worker thread
        return true;
    });
    placed.end = node;
}

// The nodes of the lines of text, the buffer of the empty items, placed on worker threads, one run each: each
// places its run's lines by the level rule from the run's first line on, and the calling thread then gives the
// nodes whose parents lie in earlier runs their parents, run by run, and checks each run's first line against the
// line before it. So the tree, the first faulty line, its message and the nodes before it are those of
// PlaceLines. False, with nothing placed, where the room reserved does not hold every line, where a run holds
// more lines than its count (a lone CR ends a line), or where memory runs short: PlaceLines then places them as
// it would have.
bool PlaceLinesInParallel(TTreeNodes& items, std::string_view text, const std::vector<LineRun>& runs)
{
    try {
        TTreeNodes::Builder nodes = items.Build(runs.back().first + runs.back().count);
        if (!nodes)
            return false;
        std::vector<PlacedRun> placed;
        placed.reserve(runs.size());
        for (std::size_t part = 0; part < runs.size(); ++part)
            placed.emplace_back(part == 0 ? LevelChain::Start::Outline : LevelChain::Start::Later);
        WorkerTeam(runs.size()).Run(runs.size(), [&](std::size_t part) {
            PlaceRun(nodes, text, runs[part], placed[part]);
            nodes.FaultInChildIndex(part, runs.size());
        });
        LevelChain chain(LevelChain::Start::Outline, 0);
        for (std::size_t part = 0; part < runs.size(); ++part) {
            const LineRun& run = runs[part];
            const PlacedRun& done = placed[part];
            const bool faulty = done.faulty != SIZE_MAX;
            if (done.more || (!faulty && done.end != run.first + run.count))
                return false;
            // A run's first line is placed whatever its indentation; here it meets the line before it.
            const auto first = static_cast<std::int32_t>(run.first);
            if (run.first < done.end && !chain.Allows(static_cast<std::size_t>(items.Level(first)))) {
                const ETreeViewError error =
                    LevelError(static_cast<std::size_t>(items.Level(first)), items.Text(first));
                nodes.Commit(run.first);
                throw error;
            }
            for (std::int32_t node = done.firstBefore; node != TTreeNodes::kNoNode;) {
                const std::int32_t next = items.Parent(node);
                nodes.SetParent(node, chain.ParentAt(static_cast<std::size_t>(items.Level(node))));
                node = next;
            }
            if (faulty) {
                nodes.Commit(done.faulty);
                throw LevelError(done.faultyIndent, done.faultyText);
            }
            chain.Follow(done.chain);
        }
        nodes.Commit(runs.back().first + runs.back().count);
    } catch (const EOutOfResources&) {
        // A run's chain could not grow, or the threads found no room: one thread places the lines, telling a shortage.
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The nodes of the lines of content, which holds no NUL, into the empty items.
void PlaceNodes(TTreeNodes& items, ByteBuffer content, std::size_t parts)
{
    const std::string_view view = content.View();
    if (parts == 0)
        parts = std::min({CoreCount(), kMaxPlacingThreads, std::max<std::size_t>(view.size() / kMinPartBytes, 1)});
    std::vector<LineRun> runs;
    if (parts > 1) {
        try {
            runs = SplitAtLineFeeds(view, parts);
        } catch (const std::bad_alloc&) {
            // No room for the runs: the lines are placed on this thread.
        }
    }
    const bool unended = !view.empty() && view.back() != '\n';
    const std::size_t lineFeeds = runs.empty() ? CountLineFeeds(view) : runs.back().first + runs.back().count - unended;
    // Before a placing thread takes address space for its stack and heap: the room a load on one thread finds.
    items.Reserve(lineFeeds + 1);
    items.SetBuffer(std::move(content));
    const std::string_view text = items.Buffer();
    if (!runs.empty() && PlaceLinesInParallel(items, text, runs))
        return;
    PlaceLines(items, text);
}

} // namespace

void LoadOutlineFile(TTreeNodes& items, const std::string& fileName, std::size_t parts)
{
    if (items.Count() != 0)
        throw std::logic_error("An outline is loaded into an empty tree");
    const FileDescriptor file = OpenExclusive(fileName);
    const UpdateScope update(items);
    ByteBuffer content;
    try {
        // The content ends at its first NUL: a sparse file of gigabytes of zeros is read no further than that.
        // Memory is the only limit of an outline's size.
        content = ReadUpToNul(file.Get());
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Not enough memory to read file \"" + FullPathName(fileName) + "\"");
    } catch (const std::system_error& error) {
        throw EStreamError("Cannot read file \"" + FullPathName(fileName) + "\". " +
                           TrimmedErrorText(SystemErrorText(error.code().value())));
    }
    PlaceNodes(items, std::move(content), parts);
}
