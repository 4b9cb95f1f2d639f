#include "FreshMemory.h"

#include "AllocationLog.h"
#include "CoreMeasures.h"
#include "MemoryProbe.h"
#include "OffscreenWindow.h"
#include "Sample.h"

#include "ChildProcess.h"
#include "knowledge/AttributeTable.h"
#include "platform/Dialogs.h"
#include "platform/Memory.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1 << 20;

// RUSAGE_SELF covers all threads of the process, so faults taken by worker threads are counted
// too. These are the faults served without reading from disk.
long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Time, resident memory and page faults at a point of the load.
struct Mark {
    Clock::time_point time;
    long residentKiB;
    long faults;

    static Mark Now() { return {Clock::now(), MemoryProbe::ResidentKiB(), MinorFaults()}; }
};

// The bytes of [data, data + size) that are resident.
std::size_t ResidentBytes(const void* data, std::size_t size)
{
    const std::size_t page = PageSize();
    // mincore wants a page-aligned start, so the address is rounded down and the page count up.
    // With pages of 4096 bytes, 4096 bytes that start 100 bytes into a page give (100 + 4096 +
    // 4095) / 4096 = 2 pages.
    const auto start = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const std::size_t pages = (reinterpret_cast<std::uintptr_t>(data) + size - start + page - 1) / page;
    std::vector<unsigned char> resident(pages);
    if (mincore(reinterpret_cast<void*>(start), pages * page, resident.data()) != 0)
        return 0;
    // Bit 0 of each entry is the resident flag. Whole pages are counted, so the result can exceed
    // size when the range does not start and end on page boundaries.
    return page * static_cast<std::size_t>(std::count_if(resident.begin(), resident.end(),
                                                         [](unsigned char flags) { return (flags & 1) != 0; }));
}

// The bytes from the first value of the table to the end of its last: the store of values, but for the room after
// its last value.
std::string_view ValueStoreBytes()
{
    const char* first = nullptr;
    const char* end = nullptr;
    for (const TextRow& row : AttributeTable) {
        for (std::size_t i = 0; i < row.Count(); ++i) {
            const std::string_view value = row[i];
            first = first ? std::min(first, value.data()) : value.data();
            end = end ? std::max(end, value.data() + value.size()) : value.data() + value.size();
        }
    }
    return first ? std::string_view(first, static_cast<std::size_t>(end - first)) : std::string_view();
}

enum class Advice { hugePages, none };

// Seconds to write size bytes of fresh anonymous memory on threads threads, then to write them again.
struct Touch {
    double fresh;
    double again;
};
Touch TouchFresh(std::size_t size, Advice advice, int threads)
{
    void* const room = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED)
        throw std::runtime_error("cannot map fresh memory");
    if (advice == Advice::hugePages)
        AdvisePages(room, size, PageKind::Huge);
    auto write = [&](unsigned char byte) {
        return Seconds([&] {
            std::vector<std::jthread> workers;
            const std::size_t share = (size / static_cast<std::size_t>(threads) + 4095) & ~std::size_t{4095};
            for (int t = 0; t < threads; ++t) {
                const std::size_t begin = std::min(size, share * static_cast<std::size_t>(t));
                const std::size_t end = std::min(size, begin + share);
                workers.emplace_back([=] { std::memset(static_cast<char*>(room) + begin, byte, end - begin); });
            }
        });
    };
    Touch touch{};
    touch.fresh = write(1);
    touch.again = write(2);
    munmap(room, size);
    return touch;
}

// The median of three first touches of size bytes.
double FirstTouchSeconds(std::size_t size, Advice advice, int threads = 1)
{
    std::vector<double> times;
    for (int run = 0; run < 3; ++run)
        times.push_back(TouchFresh(size, advice, threads).fresh);
    return Median(times);
}

// Sizes are in bytes: allocated as asked for, resident as found in memory.
struct Structure {
    std::string name;
    std::size_t allocated = 0;
    std::size_t resident = 0;
    bool advised = true; // the load asks for huge pages for it
};

// Lines of 256 characters or more are cut by snprintf. The values pass through C varargs, so a
// std::string must be given as c_str() and each type must fit its conversion.
std::string Format(const char* format, auto... values)
{
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

std::string Report(const BenchCase& bench)
{
    OffscreenWindow window;
    window.form->Files = {bench.outlinePath, bench.attributePath};
    PaintCounter paints;
    window.form->TreeView1->viewport()->installEventFilter(&paints);
    const std::uint64_t fileBytes =
        std::filesystem::file_size(bench.outlinePath) + std::filesystem::file_size(bench.attributePath);

    // The phases: the click until the tree's model is reset (the outline read and placed), until the count
    // message has the tree painted behind it (Qt lays the view out), until the table is filled.
    std::vector<Mark> marks;
    Mark reset{};
    QObject::connect(window.form->TreeView1->model(), &QAbstractItemModel::modelReset, [&] { reset = Mark::Now(); });
    const DialogPresenter application = SetDialogPresenter({});
    DialogPresenter answering;
    answering.messageBox = [&](std::string_view) {
        marks.push_back(reset);
        AllocationLog::SetPhase(1);
        Check(paints.ProcessEventsUntilPainted(), "the tree did not paint");
        marks.push_back(Mark::Now());
        AllocationLog::SetPhase(2);
    };
    answering.busyCursor = application.busyCursor;
    SetDialogPresenter(answering);

    const MemoryProbe probe;
    marks.push_back(Mark::Now());
    AllocationLog::Start();
    window.form->Button1->click();
    AllocationLog::Stop();
    marks.push_back(Mark::Now());
    const long peakKiB = probe.GrowthKiB();
    Check(marks.size() == 4, "no count message");
    CheckTable(bench.nodes);

    const auto nodes = static_cast<double>(bench.nodes);
    std::string out = Format("\nFresh memory at N = %zu: both files %.1f MiB, the load's peak rise %.1f MiB (%.2f x "
                             "both files)\n",
                             bench.nodes, static_cast<double>(fileBytes) / kMiB, static_cast<double>(peakKiB) / 1024,
                             static_cast<double>(peakKiB) * 1024 / static_cast<double>(fileBytes));
    out += Format("%-34s %9s %9s %9s %12s\n", "phase", "seconds", "rise MiB", "faults", "new MiB");
    const char* phases[] = {"click to outline placed", "count box, tree painted", "table filled"};
    for (int phase = 0; phase < 3; ++phase) {
        const Mark& from = marks[static_cast<std::size_t>(phase)];
        const Mark& to = marks[static_cast<std::size_t>(phase) + 1];
        out += Format("%-34s %9.4f %9.1f %9ld %12.1f\n", phases[phase],
                      std::chrono::duration<double>(to.time - from.time).count(),
                      static_cast<double>(to.residentKiB - from.residentKiB) / 1024, to.faults - from.faults,
                      static_cast<double>(AllocationLog::Bytes(phase)) / kMiB);
    }

    // The structures: the two file buffers by their texts, the blocks of operator new by the phase they came in.
    std::vector<Structure> structures;
    const std::string_view outline = window.form->TreeView1->Items()->Buffer();
    structures.push_back({"outline buffer", outline.size(), ResidentBytes(outline.data(), outline.size())});
    const std::string_view attributes = ValueStoreBytes();
    structures.push_back({"value store", attributes.size(), ResidentBytes(attributes.data(), attributes.size())});
    std::vector<AllocationLog::LargeBlock> blocks = AllocationLog::LargeBlocks();
    std::erase_if(blocks, [](const AllocationLog::LargeBlock& block) { return block.freed; });
    std::stable_sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a.size > b.size; });
    // The node records lie on pages of their own, which operator new does not see: one record of 16 bytes for
    // each line, every one written, in room for one more.
    constexpr std::size_t kRecordBytes = 16;
    const std::size_t records = (bench.nodes + 1) * kRecordBytes;
    structures.push_back({"node records (counted)", records, records});
    // The table's entries too: eight bytes each, three rows of N, every one faulted in.
    constexpr std::size_t kEntryBytes = 8;
    const std::size_t entries = 3 * bench.nodes * kEntryBytes;
    structures.push_back({"table entries (counted)", entries, entries});
    std::size_t smallNew = 0;
    for (int phase = 0; phase < 3; ++phase)
        smallNew += AllocationLog::Bytes(phase);
    for (const AllocationLog::LargeBlock& block : blocks) {
        smallNew -= block.size;
        // The outline's blocks are the child index.
        const std::string name = block.phase == 0 ? "child index" : "other blocks >= 1 MiB";
        const auto same = std::find_if(structures.begin(), structures.end(),
                                       [&](const Structure& structure) { return structure.name == name; });
        Structure& structure = same == structures.end() ? structures.emplace_back(Structure{name}) : *same;
        structure.allocated += block.size;
        structure.resident += ResidentBytes(block.address, block.size);
    }
    std::size_t explained = 0;
    out += Format("%-34s %9s %9s %9s %12s %10s %10s\n", "structure", "MiB", "resident", "B/node", "B/file byte",
                  "touch s", "no advice");
    for (const Structure& structure : structures) {
        explained += structure.resident;
        out += Format("%-34s %9.1f %9.1f %9.2f %12.3f %10.4f %10.4f\n", structure.name.c_str(),
                      static_cast<double>(structure.allocated) / kMiB, static_cast<double>(structure.resident) / kMiB,
                      static_cast<double>(structure.allocated) / nodes,
                      static_cast<double>(structure.allocated) / static_cast<double>(fileBytes),
                      FirstTouchSeconds(structure.allocated, Advice::hugePages),
                      FirstTouchSeconds(structure.allocated, Advice::none));
    }
    out += Format("%-34s %9.1f %9s %9.2f\n", "smaller blocks of operator new", static_cast<double>(smallNew) / kMiB, "",
                  static_cast<double>(smallNew) / nodes);
    const long rest = peakKiB * 1024 - static_cast<long>(explained);
    out += Format("%-34s %9s %9.1f %9.2f %12.3f\n", "rest of the peak rise (Qt's views)", "",
                  static_cast<double>(rest) / kMiB, static_cast<double>(rest) / nodes,
                  static_cast<double>(rest) / static_cast<double>(fileBytes));

    // What a first touch costs here, against writing memory already touched.
    constexpr std::size_t kSample = std::size_t{256} << 20;
    const Touch once = TouchFresh(kSample, Advice::none, 1);
    out += Format("First touch of 256 MiB, GB/s: written again %.1f\n", kSample / once.again / 1e9);
    for (const int threads : {1, 2, 4, 8}) {
        out += Format("  fresh, %d thread%s %6.2f, with huge-page advice %6.2f\n", threads, threads == 1 ? " " : "s",
                      kSample / FirstTouchSeconds(kSample, Advice::none, threads) / 1e9,
                      kSample / FirstTouchSeconds(kSample, Advice::hugePages, threads) / 1e9);
    }
    return out;
}

} // namespace

std::string FreshMemoryReport(const BenchCase& bench)
{
    // The report is the child's output. When the child fails, what it wrote stands in for the
    // report, or its Describe() text when it wrote nothing.
    const ChildResult child = RunInChild([&] { return Report(bench); });
    if (!child.Succeeded())
        return "fresh memory: " + (child.output.empty() ? child.Describe() : child.output) + "\n";
    return child.output;
}
