#include "knowledge/OutlineLoader.h"

#include "platform/Exceptions.h"
#include "platform/SystemFiles.h"
#include "platform/TTreeNodes.h"
#include "platform/TextLines.h"
#include "platform/WorkerThreads.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The level rule over the lines of an outline in order: a line's level and the parent of its node, from its
// indentation and the nodes placed before it.
class LevelChain {
public:
    // Whether a line of indentation indent may come next: not two or more levels deeper than the line before it.
    [[nodiscard]] bool Allows(std::size_t indent) const { return indent <= depth_; }
    // The level of the next line's node: the first line is top-level whatever its indentation.
    [[nodiscard]] std::size_t LevelOf(std::size_t indent) const { return lastAtLevel_.empty() ? 0 : indent; }
    // A node at level hangs under the node placed last at the level above it.
    [[nodiscard]] std::int32_t ParentAt(std::size_t level) const
    {
        return level == 0 ? TTreeNodes::kNoNode : lastAtLevel_[level - 1];
    }
    // node, at level, is the node placed last.
    void Placed(std::size_t level, std::int32_t node)
    {
        if (level == lastAtLevel_.size()) {
            try {
                lastAtLevel_.push_back(node);
            } catch (const std::bad_alloc&) {
                throw EOutOfResources("Unable to insert an item");
            }
        } else {
            lastAtLevel_[level] = node;
        }
        depth_ = level + 1;
    }

private:
    // The node placed last at each level: those up to the last node's level are its ancestors and itself.
    std::vector<std::int32_t> lastAtLevel_;
    std::size_t depth_ = SIZE_MAX; // the last node's level + 1; any indentation for the first line
};

// The nodes of the lines of text, on the calling thread, into items, which hold the nodes of the lines before
// text.
void PlaceLines(TTreeNodes& items, std::string_view text)
{
    const char* const buffer = items.Buffer().data();
    LevelChain chain;
    ForEachLine(text, [&](std::string_view line) {
        const std::size_t indent = IndentOf(line);
        const std::string_view nodeText = line.substr(indent);
        if (!chain.Allows(indent))
            throw LevelError(indent, nodeText);
        const std::size_t level = chain.LevelOf(indent);
        chain.Placed(level, items.Append(chain.ParentAt(level), static_cast<std::size_t>(nodeText.data() - buffer),
                                         nodeText.size()));
    });
}

// Each part of the parallel placing holds at least this much of the outline (the first-count row).
constexpr std::size_t kMinPartBytes = std::size_t{1} << 20;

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

// The nodes of the lines of text, the buffer of the empty items, placed on worker threads, one run each: each
// writes the texts and indentations of its run's lines into their records, then the calling thread links them
// in outline order by the rule that PlaceLines follows, so that the tree, the first faulty line and the nodes
// before it are the same. False, with nothing placed, where the room reserved does not hold every line, or where
// a run holds more lines than its count (a lone CR ends a line): PlaceLines then places them as it would have.
bool PlaceLinesInParallel(TTreeNodes& items, std::string_view text, const std::vector<LineRun>& runs)
{
    const std::size_t count = runs.back().first + runs.back().count;
    if (!items.HasRoomFor(count) || !TTreeNodes::PlacesEveryText(text.size()))
        return false;
    try {
        std::vector<unsigned char> exact(runs.size());
        items.Extend(count);
        RunInParallel(runs.size(), [&](std::size_t part) {
            const LineRun& run = runs[part];
            const std::size_t end = run.first + run.count;
            std::size_t node = run.first;
            bool more = false;
            ForEachLine(run.lines, [&](std::string_view line) {
                more = node == end;
                if (more)
                    return false;
                const std::size_t indent = IndentOf(line);
                items.Place(static_cast<std::int32_t>(node++),
                            static_cast<std::size_t>(line.data() - text.data()) + indent, line.size() - indent,
                            static_cast<std::int32_t>(indent));
                return true;
            });
            exact[part] = !more && node == end;
            items.FaultInChildIndex(part, runs.size());
        });
        if (std::find(exact.begin(), exact.end(), 0) != exact.end()) {
            items.Truncate(0);
            return false;
        }
    } catch (const std::bad_alloc&) {
        // No room to start the threads: one thread places the lines, as where there is no room for the nodes.
        items.Truncate(0);
        return false;
    }
    // However the links stop, the nodes linked so far stay, and only those.
    struct Linked {
        TTreeNodes& items;
        std::size_t count = 0;
        ~Linked() { items.Truncate(count); }
    } linked{items};
    LevelChain chain;
    for (std::int32_t node = 0; static_cast<std::size_t>(node) < count; ++node) {
        const auto indent = static_cast<std::size_t>(items.Level(node));
        if (!chain.Allows(indent))
            throw LevelError(indent, items.Text(node));
        const std::size_t level = chain.LevelOf(indent);
        items.Link(node, chain.ParentAt(level));
        linked.count = static_cast<std::size_t>(node) + 1;
        chain.Placed(level, node);
    }
    return true;
}

// The nodes of the lines of content, which holds no NUL, into the empty items.
void PlaceNodes(TTreeNodes& items, ByteBuffer content, std::size_t parts)
{
    const std::string_view view = content.View();
    if (parts == 0)
        parts = std::min(WorkerThreadCount(), std::max<std::size_t>(view.size() / kMinPartBytes, 1));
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
    // Before any thread starts, whose stack and heap take address space: the room for the nodes is what a load on
    // one thread finds.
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
    const FileDescriptor file = OpenExclusive(fileName);
    // Before the read, so that the old tree's memory is given back first; a file that cannot be opened keeps it.
    const UpdateScope update(items);
    items.Clear();
    ByteBuffer content;
    try {
        // The content ends at its first NUL: a sparse file of gigabytes of zeros is read no further than that.
        // Memory is the only limit of an outline's size.
        content = *ReadWholeFile(file.Get(), NulByte::EndsContent, SIZE_MAX);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Not enough memory to read file \"" + FullPathName(fileName) + "\"");
    } catch (const std::system_error& error) {
        throw EStreamError("Cannot read file \"" + FullPathName(fileName) + "\". " +
                           TrimmedErrorText(SystemErrorText(error.code().value())));
    }
    PlaceNodes(items, std::move(content), parts);
}
