/*
 * Times the loading and searching of the core and sets each time beside a yardstick: the
 * line-counting floor, wc, a flat scan or random keys. A measure builds its data first, then hands
 * closures that each return the seconds of one run to TimedRuns, or to SampleInChildren where
 * every run needs a new process. Loads fill the global NodeCount and AttributeTable, which the
 * checks and later lookups read, so a measure has to load before it looks anything up. Results are
 * checked as well as timed, so a run that did the wrong work throws instead of giving a figure.
 */
#include "CoreMeasures.h"

#include "AttributeEntries.h"
#include "FlatScan.h"
#include "KnowledgeBaseGenerator.h"
#include "SampleInChild.h"
#include "TimedRuns.h"
#include "TrailFlood.h"

#include "knowledge/AttributeLoad.h"
#include "knowledge/AttributeTable.h"
#include "knowledge/LoadCommand.h"
#include "knowledge/OutlineLoader.h"
#include "knowledge/ValueStore.h"
#include "platform/Dialogs.h"
#include "platform/TIniFile.h"
#include "platform/TTreeNodes.h"
#include "platform/TextLines.h"
#include "search/Lookups.h"
#include "search/SearchCommand.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads the file to its end through one buffer of the size wc uses and counts its line feeds, as wc -l does.
std::size_t CountLines(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot read " + path);
    // Static, so the 256 KiB stay off the stack; two threads must therefore not count at the same
    // time.
    static char buffer[256 * 1024];
    std::size_t lines = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        lines += CountLineFeeds(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    close(fd);
    return lines;
}

// Answers message boxes at once while it lives and puts the former presenter back when it goes. It
// cannot be copied, since each copy would restore the presenter again.
class QuietMessages {
public:
    QuietMessages()
    {
        DialogPresenter quiet;
        quiet.messageBox = [](std::string_view) {};
        previous_ = SetDialogPresenter(quiet);
    }
    ~QuietMessages() { SetDialogPresenter(previous_); }
    QuietMessages(const QuietMessages&) = delete;
    QuietMessages& operator=(const QuietMessages&) = delete;

private:
    DialogPresenter previous_;
};

// The room may be null; a caller that passes one has to keep it alive between its loads. The
// presenter is swapped in here, so timed callers include that small cost.
void LoadQuietly(const BenchCase& bench, TTreeNodes& items, ValueRoom* room = nullptr)
{
    const QuietMessages quiet;
    LoadKnowledgeBase(items, {bench.outlinePath, bench.attributePath}, room);
}

// So many calls of a lookup per run that even the smallest sizes take long enough to time.
int CallsPerRun(std::size_t nodes) { return static_cast<int>(std::max<std::size_t>(1, 2'000'000 / nodes)); }

// The lookup's runs alternate with the scan's, so that a drift in the machine's speed moves both alike.
template <typename Lookup, typename Scan>
Sample LookupAgainstScan(const BenchCase& bench, Lookup&& lookup, Scan&& scan)
{
    // Calls times nodes stays near two million: 100,000 nodes give 20 calls, while 3,000,000 give
    // 0, which is raised to 1. The node count is a divisor and must not be zero.
    const int calls = CallsPerRun(bench.nodes);
    // Times the whole loop and divides by the number of calls, so that one short call need not be
    // resolved by the clock and both sides come out in seconds per call.
    auto perCall = [calls](auto& call) {
        return Seconds([&] {
                   for (int k = 0; k < calls; ++k)
                       call();
               }) /
               calls;
    };
    std::vector<double> scans;
    Sample sample = TimedRuns(bench.runs, [&] {
        scans.push_back(perCall(scan));
        return perCall(lookup);
    });
    // TimedRuns sees just the lookup's times, which the closure returns; the scan's were collected
    // on the side and are added here.
    sample.scanSeconds = Median(scans);
    return sample;
}

} // namespace

double WcSeconds(const BenchCase& bench)
{
    const char* argv[] = {"wc", "-l", bench.outlinePath.c_str(), bench.attributePath.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 of the child becomes /dev/null, so that wc's counts do not mix with the
    // benchmark's own output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    const double seconds = Seconds([&] {
        if (posix_spawnp(&pid, "wc", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
            throw std::runtime_error("cannot run wc");
        // Waiting belongs to the timed part: the spawn returns while wc is still running.
        waitpid(pid, &status, 0);
    });
    posix_spawn_file_actions_destroy(&actions);
    // A wc that could not read a file may finish early, and its time must not pass for a
    // measurement.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("wc -l failed");
    return seconds;
}

void Check(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

void CheckTable(std::size_t nodes)
{
    Check(NodeCount == static_cast<std::int32_t>(nodes), "wrong node count");
    for (const TextRow& row : AttributeTable) {
        // The size is checked before the entries, which keeps row[i] in range below.
        Check(row.Count() == nodes, "wrong table size");
        for (std::size_t i = 0; i < nodes; ++i)
            Check(!row[i].empty(), "an entry was not read");
    }
}

double FloorSeconds(const BenchCase& bench)
{
    std::size_t lines = 0;
    const double seconds = Seconds([&] { lines = CountLines(bench.outlinePath) + CountLines(bench.attributePath); });
    // One outline line per node and one attribute line per node in each of three sections make
    // four, and the section headers push the total above that: 1,000 nodes give more than 4,000
    // lines.
    Check(lines > bench.nodes * 4, "too few lines");
    return seconds;
}

Sample MeasureFloor(const BenchCase& bench)
{
    std::vector<double> wc;
    Sample sample = TimedRuns(bench.runs, [&] {
        // Each run pairs one wc with one count, so a slow spell of the machine falls on both.
        wc.push_back(WcSeconds(bench));
        return FloorSeconds(bench);
    });
    sample.scanSeconds = Median(wc);
    return sample;
}

Sample MeasureOutline(const BenchCase& bench)
{
    TTreeNodes items;
    return TimedRuns(
        bench.runs,
        [&] {
            // Emptied before the clock starts, so that freeing the previous run's tree is not
            // counted as loading.
            items.Clear();
            const double seconds = Seconds([&] { LoadOutlineFile(items, bench.outlinePath); });
            Check(items.Count() == static_cast<std::int32_t>(bench.nodes), "wrong node count");
            return seconds;
        },
        [&] { return FloorSeconds(bench); });
}

// Loads in one process, each in the room of the values of the one before, as the window's loads are.
Sample MeasureAttributes(const BenchCase& bench)
{
    // No outline is loaded here, so the number of entries to read has to be set by hand.
    NodeCount = static_cast<std::int32_t>(bench.nodes);
    ValueRoom room;
    return TimedRuns(
        bench.runs,
        [&] {
            const double seconds = Seconds([&] {
                // Built inside the timed part, so that opening the profile and destroying it count
                // towards the load.
                TIniFile ini(bench.attributePath);
                ReadAttributeTable(ini, &room);
            });
            CheckTable(bench.nodes);
            return seconds;
        },
        [&] { return FloorSeconds(bench); });
}

// The tree and the room are kept from run to run, so later runs replace a knowledge base already
// loaded. The node count check holds only if a load discards the former nodes.
Sample MeasureLoad(const BenchCase& bench)
{
    TTreeNodes items;
    ValueRoom room;
    return TimedRuns(
        bench.runs,
        [&] {
            const double seconds = Seconds([&] { LoadQuietly(bench, items, &room); });
            Check(items.Count() == static_cast<std::int32_t>(bench.nodes), "wrong node count");
            CheckTable(bench.nodes);
            return seconds;
        },
        [&] { return FloorSeconds(bench); });
}

Sample MeasureFresh(const BenchCase& bench)
{
    const ChildRuns runs = SampleInChildren(
        bench.runs, [&] { return FloorSeconds(bench); },
        [&] {
            // Made before the probe, so that the empty tree is not part of the measured growth.
            TTreeNodes items;
            const MemoryProbe probe;
            Sample one;
            one.seconds = Seconds([&] { LoadQuietly(bench, items, nullptr); });
            // Both memory figures are taken before the checks, which walk the whole table and
            // could disturb them.
            one.peakKiB = probe.PeakKiB();
            one.growthKiB = probe.GrowthKiB();
            Check(items.Count() == static_cast<std::int32_t>(bench.nodes), "wrong node count");
            CheckTable(bench.nodes);
            return one;
        });
    Sample sample = runs.sample;
    // The runs made beside the children were floor runs, so their time goes into floorSeconds and
    // not scanSeconds.
    sample.floorSeconds = runs.besideSeconds;
    return sample;
}

// The size is kFloodKeys whatever the bench's node count; the bench supplies just the folder and
// the number of runs.
Sample MeasureIniFlood(const BenchCase& bench)
{
    const std::string flood = bench.directory + "/flood.ini";
    const std::string random = bench.directory + "/random.ini";
    WriteSynced(flood, HashFloodAttributes(kFloodKeys));
    WriteSynced(random, RandomKeyAttributes(kFloodKeys));
    auto fill = [&](const std::string& path) {
        // Holds the path by reference, so the two path strings above must outlive the closure.
        return [&path] {
            NodeCount = static_cast<std::int32_t>(kFloodKeys);
            return Seconds([&] {
                TIniFile ini(path);
                ReadAttributeTable(ini);
            });
        };
    };
    Sample sample = TimedRuns(bench.runs, fill(flood));
    sample.scanSeconds = TimedRuns(bench.runs, fill(random)).seconds;
    return sample;
}

Sample MeasureFindMiss(const BenchCase& bench)
{
    TTreeNodes items;
    LoadQuietly(bench, items);
    // Copies of the texts in outline order, so that the scan walks plain strings and does not go
    // through the tree.
    std::vector<std::string> flat;
    flat.reserve(bench.nodes);
    for (std::int32_t i = 0; i < items.Count(); ++i)
        flat.emplace_back(items.Text(i));
    const std::string missing = MissingText();
    // A miss is the scan's longest case, as it has to pass every text. The checks sit inside the
    // timed calls and use each result.
    return LookupAgainstScan(
        bench, [&] { Check(!FindNodeByText(&items, missing), "found a missing text"); },
        [&] { Check(FlatFind(flat, missing) == nullptr, "found a missing text"); });
}

Sample MeasureValueMiss(const BenchCase& bench)
{
    TTreeNodes items;
    LoadQuietly(bench, items);
    std::vector<std::string> flat;
    flat.reserve(bench.nodes);
    for (std::size_t i = 0; i < bench.nodes; ++i)
        flat.emplace_back(AttributeTable[AttributeRow::values][i]);
    const std::string missing = MissingText();
    // Shared by all calls; it starts empty and must be empty after each one, which is how a miss
    // shows.
    std::string association;
    return LookupAgainstScan(
        bench,
        [&] {
            AssociationOfValue(missing, association);
            Check(association.empty(), "found a missing value");
        },
        [&] { Check(FlatFind(flat, missing) == nullptr, "found a missing value"); });
}

Sample MeasureValueSearch(const BenchCase& bench)
{
    TTreeNodes items;
    LoadQuietly(bench, items);
    FlatKnowledgeBase flat;
    for (std::int32_t i = 0; i < items.Count(); ++i) {
        flat.texts.emplace_back(items.Text(i));
        flat.parents.push_back(items.Parent(i));
    }
    for (std::size_t i = 0; i < bench.nodes; ++i) {
        flat.associations.emplace_back(AttributeTable[AttributeRow::associations][i]);
        flat.parameters.emplace_back(AttributeTable[AttributeRow::parameters][i]);
        flat.values.emplace_back(AttributeTable[AttributeRow::values][i]);
    }
    // The value of the last node's entry: the search misses by name, then scans the values up to that entry
    // and the tree to its end, and describes the last node's ancestors.
    const std::int32_t last = items.Count() - 1;
    const std::string* association = FlatFind(flat.associations, items.Text(last));
    Check(association != nullptr, "the last node has no entry");
    // The distance from the start of the array is the entry's index: a pointer to the third
    // association gives 2, and values[2] belongs to it. This needs flat.associations to stay
    // unchanged after the find.
    const std::string value = flat.values[static_cast<std::size_t>(association - flat.associations.data())];
    // Three lines for each node of the trail, the found node included; levels start at 0, so a
    // node at level 12 gives 39.
    const std::size_t lines = 3 * static_cast<std::size_t>(items.Level(last) + 1);

    std::string message;
    DialogPresenter remembering;
    // The box writes into a local string, so this presenter must not stay installed beyond this
    // function.
    remembering.messageBox = [&message](std::string_view text) { message = text; };
    const DialogPresenter previous = SetDialogPresenter(remembering);
    TStrings list;
    Sample sample = LookupAgainstScan(
        bench,
        [&] {
            SearchKnowledgeBase(items, value, list);
            // Only the count is compared while the clock runs; the lines themselves are compared
            // once, after the timing.
            Check(list.Count() == lines, "wrong number of lines");
        },
        [&] { Check(FlatSearch(flat, value).lines.size() == lines, "wrong number of lines in the flat search"); });
    SetDialogPresenter(previous);
    const FlatTrail plain = FlatSearch(flat, value);
    Check(plain.lines == list.Lines(), "the flat search gives other lines");
    // The message has the length of the flat path, with its last four bytes replaced by blanks.
    Check(message == plain.path.substr(0, plain.path.size() - 4) + "    ", "wrong path message");
    return sample;
}

// 10,000 nodes give 3,000 levels, 1,000 give 500, and a single node gives 1 instead of 0, so the
// trail is never empty.
std::size_t FloodLevels(std::size_t nodes) { return std::min<std::size_t>(3000, std::max<std::size_t>(1, nodes / 2)); }

Sample MeasureTrailFlood(const BenchCase& bench)
{
    const std::size_t levels = FloodLevels(bench.nodes);
    TTreeNodes items;
    TStrings list;
    // Lasts for the whole function, because each search shows its path in a message box.
    const QuietMessages quiet;
    // The trail as a chain of levels nodes, the rest of the tree top-level nodes with empty texts, and the
    // entries as the associations; a search for the deepest node describes the trail against every entry.
    auto install = [&](const TrailFlood& flood) {
        std::string buffer;
        for (const std::string& text : flood.trail)
            buffer += text;
        items.BeginUpdate();
        items.Clear();
        items.SetBuffer(TextBuffer(buffer));
        for (std::size_t i = 0; i < bench.nodes; ++i) {
            const bool chain = i < levels;
            const auto parent = chain ? static_cast<std::int32_t>(i) - 1 : TTreeNodes::kNoNode;
            // The start is computed from the first text's length, so all trail texts must be
            // equally long: at 8 bytes, node 5 starts at 40. Node 0 gets parent -1, the top level,
            // and every later chain node hangs under the one before it.
            items.Append(parent, chain ? i * flood.trail[0].size() : 0, chain ? flood.trail[i].size() : 0);
        }
        items.EndUpdate();
        std::vector<AttributeEntry> entries(bench.nodes);
        for (std::size_t i = 0; i < bench.nodes; ++i)
            entries[i].association = flood.entries[i];
        LoadAttributeEntries(entries);
        // The deepest node's text is the search key, so that the search has to describe the whole
        // chain.
        return flood.trail.back();
    };
    auto search = [&](const std::string& deepest) {
        // The key is copied into the closure, while the tree and the list are shared with every
        // other run.
        return [&, deepest] { return Seconds([&] { SearchKnowledgeBase(items, deepest, list); }); };
    };
    const std::string crafted = install(CraftedTrailFlood(levels, bench.nodes));
    Sample sample = TimedRuns(bench.runs, search(crafted));
    Check(list.Count() == 3 * levels, "wrong number of lines");
    // Replaces both the tree and the table, so it may run only after the crafted searches are
    // timed and checked.
    const std::string random = install(RandomTrailFlood(levels, bench.nodes, bench.nodes));
    sample.scanSeconds = TimedRuns(bench.runs, search(random)).seconds;
    Check(list.Count() == 3 * levels, "wrong number of lines");
    return sample;
}
