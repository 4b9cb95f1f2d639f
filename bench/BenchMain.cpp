// kbexplain-bench: generates knowledge bases of 10^4, 10^5 and 10^6 nodes (or --nodes N) and times the real code
// paths on them; see --help.
#include "BenchCase.h"
#include "CoreMeasures.h"
#include "FirstLoad.h"
#include "FreshMemory.h"
#include "KnowledgeBaseGenerator.h"
#include "Report.h"
#include "SampleInChild.h"
#include "TestFiles.h"
#include "WindowMeasures.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the command line asks for. An empty only list means every measure; sizes is never empty
// once Parse has returned, because the three default sizes fill it.
struct Options {
    std::vector<std::size_t> sizes;
    int runs = 7;
    bool json = false;
    bool memory = false;
    std::vector<std::string> only;
};

struct Measure {
    const char* name;
    Sample (*run)(const BenchCase&);
};

// The order here is the order in which measures run and print for each size. The name is what
// --only matches and what the main loop compares to find the floor and the two trail measures, so
// renaming an entry means changing those comparisons too.
constexpr Measure kMeasures[] = {
    {"floor", MeasureFloor},
    {"outline", MeasureOutline},
    {"attributes", MeasureAttributes},
    {"load", MeasureLoad},
    {"fresh", MeasureFresh},
    {"ini-flood", MeasureIniFlood},
    {"find-miss", MeasureFindMiss},
    {"value-miss", MeasureValueMiss},
    {"trail", MeasureTrail},
    {"window", MeasureWindow},
    {"value-search", MeasureValueSearch},
    {"trail-flood", MeasureTrailFlood},
    {"first-count", MeasureFirstCount},
    {"first-ready", MeasureFirstReady},
    {"first-count-2c", MeasureFirstCountTwoCores},
    {"first-ready-2c", MeasureFirstReadyTwoCores},
};

// A fixed seed is passed for every size, so that runs of the benchmark ask the generator for the
// same data and their times can be compared.
constexpr std::uint64_t kSeed = 20240601;

void Usage()
{
    std::printf("usage: kbexplain-bench [--nodes N] [--runs R] [--only MEASURE[,MEASURE...]] [--json] [--memory]\n"
                "  Times each measure as the median of R runs (default 7) on generated knowledge bases of\n"
                "  10^4, 10^5 and 10^6 nodes, or of N nodes. Measures:");
    for (const Measure& measure : kMeasures)
        std::printf(" %s", measure.name);
    std::printf("\n  Without --json a table and the targets; with it one JSON object per measure per line.\n"
                "  --memory: after the measures of each size, where a first load's memory goes.\n");
}

// Throws on a bad argument; the number conversions throw standard exceptions as well, and main
// turns them all into the message, the usage text and exit status 2.
Options Parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the argument after the current one and advances i past it, so the loop does not
        // read a value as an option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(std::string(arg) + " needs a value");
            return argv[++i];
        };
        if (arg == "--json") {
            options.json = true;
        } else if (arg == "--memory") {
            options.memory = true;
        } else if (arg == "--nodes") {
            options.sizes.push_back(std::stoul(value()));
        } else if (arg == "--runs") {
            // Zero or a negative count becomes one run, since a median needs at least one time.
            options.runs = std::max(1, std::stoi(value()));
        } else if (arg == "--only") {
            const std::string list = value();
            // Splits at commas; the last name ends at the end of the list. For "load,trail" the
            // first comma is at 4, giving "load" and start 5; then no comma is found, the end is
            // 10, giving "trail" and start 11, which ends the loop.
            for (std::size_t start = 0; start <= list.size();) {
                const std::size_t comma = std::min(list.find(',', start), list.size());
                options.only.push_back(list.substr(start, comma - start));
                start = comma + 1;
            }
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            std::exit(0);
        } else {
            throw std::invalid_argument("unknown argument " + std::string(arg));
        }
    }
    if (options.sizes.empty())
        options.sizes = {10'000, 100'000, 1'000'000};
    // The upper bound also catches negative input: stoul turns "-1" into the largest unsigned
    // value instead of throwing. It keeps node counts within the 32-bit integers that the measures
    // cast them to.
    for (const std::size_t size : options.sizes) {
        if (size == 0 || size > 50'000'000)
            throw std::invalid_argument("--nodes takes 1 to 50000000");
    }
    return options;
}

bool Wanted(const Options& options, std::string_view measure)
{
    if (options.only.empty())
        return true;
    for (const std::string& name : options.only) {
        if (name == measure)
            return true;
    }
    return false;
}

// The generated files for one size, both in a fresh temporary folder that goes at the end of the scope.
class GeneratedFiles {
public:
    // The folder member is complete before this body runs, so an exception from any step here
    // still destroys it. The windows' processes inherit the environment variable, which each size
    // points at its own new folder.
    GeneratedFiles(std::size_t nodes, int runs)
    {
        bench.nodes = nodes;
        bench.runs = runs;
        bench.directory = directory_.Path();
        bench.outlinePath = directory_.File("bd.txt");
        bench.attributePath = directory_.File("bd.ini");
        // The offscreen windows' runtime folder, of their own and gone with the files: without one Qt says that
        // it is not set on every run, and makes one in /tmp.
        const std::string runtime = directory_.File("runtime");
        // Mode 0700 because a runtime folder must be accessible to its owner alone.
        if (mkdir(runtime.c_str(), 0700) != 0 || setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1) != 0)
            throw std::runtime_error("cannot make the runtime folder " + runtime);
        const GeneratedKnowledgeBase files = GenerateKnowledgeBase(nodes, kSeed);
        WriteSynced(bench.outlinePath, files.outline);
        WriteSynced(bench.attributePath, files.attributes);
        bytes = files.outline.size() + files.attributes.size();
    }
    GeneratedFiles(const GeneratedFiles&) = delete;
    GeneratedFiles& operator=(const GeneratedFiles&) = delete;

private:
    TempDir directory_;

public:
    BenchCase bench;
    std::uint64_t bytes = 0;
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        options = Parse(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kbexplain-bench: %s\n", e.what());
        Usage();
        return 2;
    }
    // A reader that goes away, such as head, ends the run through the check below, so that the generated files
    // are still removed.
    std::signal(SIGPIPE, SIG_IGN);
    if (!options.json)
        PrintTableHeader();
    std::vector<Row> rows;
    bool failed = false;
    for (const std::size_t nodes : options.sizes) {
        const GeneratedFiles files(nodes, options.runs);
        // The generator's many small blocks go back to the system, so that no measure starts with them resident.
        malloc_trim(0);
        // Every ratio to the floor uses the floor of the same size in the same run.
        const Sample floor = SampleInChild([&] { return MeasureFloor(files.bench); });
        // The floor has already been sampled above even when --only leaves it out, because every
        // row carries its time.
        for (const Measure& measure : kMeasures) {
            if (!Wanted(options, measure.name))
                continue;
            Row row{measure.name, nodes, 0, files.bytes, floor.seconds, {}};
            const bool isFloor = std::string_view(measure.name) == "floor";
            // The floor row reuses that sample, so its time and the time that the other rows are
            // compared with are the same number. Every other measure gets a child process, which
            // keeps its memory peak and its changes to global state away from the next one.
            row.sample = isFloor ? floor : SampleInChild([&] { return measure.run(files.bench); });
            if (std::string_view(measure.name) == "trail")
                row.levels = TrailLevels(nodes);
            if (std::string_view(measure.name) == "trail-flood")
                row.levels = FloodLevels(nodes);
            // A measure that fails does not stop the run: its row carries the error, the rest
            // still run, and the exit status becomes 1 at the end.
            failed = failed || !row.sample.error.empty();
            if (options.json)
                PrintJsonRow(row);
            else
                PrintTableRow(row);
            rows.push_back(row);
            // Returning, rather than calling exit, destroys the generated files on the way out.
            if (std::ferror(stdout))
                return 1;
        }
        if (options.memory)
            std::printf("%s", FreshMemoryReport(files.bench).c_str());
    }
    if (!options.json) {
        std::printf("\nFiles: ");
        for (const Row& row : rows) {
            // Picks one row per size by taking those of the first measure that ran. With --only
            // load,trail and three sizes, rows holds six entries and the three load rows are
            // printed. With no rows the loop body never runs, so front is not called on an empty
            // vector.
            if (row.measure == rows.front().measure)
                std::printf("N = %zu: %.1f MiB; ", row.nodes, static_cast<double>(row.fileBytes) / (1 << 20));
        }
        std::printf("x floor: against the floor run between the measure's own runs (outline, attributes, load, "
                    "window), else the floor row; peak = the measuring process's peak resident memory; rise = the "
                    "largest rise of one run over what was resident before it.\n");
        PrintTargets(rows);
    }
    return failed ? 1 : 0;
}
