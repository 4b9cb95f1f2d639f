#include "ChildProcess.h"
#include "Sanitizers.h"
#include "TestFiles.h"

#include "knowledge/AttributeLoad.h"
#include "knowledge/AttributeTable.h"
#include "knowledge/LoadCommand.h"
#include "platform/ByteBuffer.h"
#include "platform/Dialogs.h"
#include "platform/Memory.h"
#include "platform/SystemFiles.h"
#include "platform/TIniFile.h"
#include "platform/WorkerThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>

namespace {

// Every part runs once, and the exception of the lowest part that threw comes back once all have ended.
TEST(WorkerThreads, EveryPartRunsAndTheLowestFailureComesBack)
{
    std::vector<std::atomic<int>> runs(12);
    try {
        WorkerTeam(runs.size()).Run(runs.size(), [&](std::size_t part) {
            ++runs[part];
            if (part == 5 || part == 9)
                throw std::runtime_error("part " + std::to_string(part));
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "part 5");
    }
    for (const std::atomic<int>& count : runs)
        EXPECT_EQ(count, 1);
}

// A team runs job after job on the same threads, more parts than threads among them: every part of every job
// once, each job after the one before has ended, and a job that threw leaves the team able to run the next. Its
// threads start with the first job of more than one part, after jobs of one. Some jobs come after a pause longer
// than the threads spin, and some parts take longer than that, so that a job finds its threads spinning or asleep,
// and the calling thread waits for them spinning or asleep.
TEST(WorkerThreads, ATeamRunsJobAfterJob)
{
    WorkerTeam team(4);
    ASSERT_GE(team.Size(), 1u);
    std::size_t total = 0;
    for (std::size_t job = 0; job < 2000; ++job) {
        const std::size_t parts = job < 10 ? 1 : 1 + job % 9;
        std::vector<std::size_t> ran(parts);
        std::atomic<std::size_t> sum = 0;
        const auto work = [&](std::size_t part) {
            ++ran[part];
            sum += job;
            if (job % 100 == 61 && part == parts - 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (job % 500 == 7 && part == parts - 1)
                throw std::runtime_error("job " + std::to_string(job));
        };
        if (job % 100 == 37)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (job % 500 == 7) {
            EXPECT_THROW(team.Run(parts, work), std::runtime_error) << job;
        } else {
            team.Run(parts, work);
        }
        // Read here, after the job: each part's count is written by its own thread only.
        for (std::size_t part = 0; part < parts; ++part)
            ASSERT_EQ(ran[part], 1u) << "job " << job << ", part " << part;
        total += sum;
    }
    std::size_t expected = 0;
    for (std::size_t job = 0; job < 2000; ++job)
        expected += job * (job < 10 ? 1 : 1 + job % 9);
    EXPECT_EQ(total, expected);
}

// Teams whose threads start with a job of many parts after jobs of one: each runs its parts once, and the jobs
// before give the threads nothing to run.
TEST(WorkerThreads, ThreadsStartedLateRunTheirJobOnly)
{
    for (int round = 0; round < 2000; ++round) {
        WorkerTeam team(8);
        std::atomic<int> ran = 0;
        for (int job = 0; job < 3; ++job)
            team.Run(1, [&](std::size_t) { ++ran; });
        team.Run(8, [&](std::size_t) { ++ran; });
        ASSERT_EQ(ran, 11) << "round " << round;
    }
}

// While the calling thread waits for the parts on other threads, the window repaints, from the calling thread only.
TEST(WorkerThreads, TheCallingThreadRepaintsWhileItWaits)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> repainted = false;
    std::atomic<bool> elsewhere = false;
    const std::function<void()> before = SetWindowPainter([&] {
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
        repainted = true;
    });
    WorkerTeam(2).Run(2, [&](std::size_t part) {
        // Part 1 ends only once the window has repainted, or after a minute, when the test fails.
        for (int wait = 0; part == 1 && !repainted && wait < 60'000; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    SetWindowPainter(before);
    EXPECT_TRUE(repainted);
    EXPECT_FALSE(elsewhere);
}

// A fresh block of a huge page or more is faulted in whole, a large one on threads, and reads as zeros; a smaller
// one is left to its first writes.
TEST(WorkerThreads, FaultInTouchesBlocksOfHugePages)
{
    const std::size_t page = PageSize();
    const auto resident = [page](char* data, std::size_t size) {
        std::vector<unsigned char> pages(size / page);
        EXPECT_EQ(mincore(data, size, pages.data()), 0);
        return static_cast<std::size_t>(
                   std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; })) *
               page;
    };
    {
        ByteBuffer probe;
        probe.Reserve(page);
        if (madvise(probe.Data(), page, MADV_POPULATE_WRITE) != 0)
            GTEST_SKIP() << "the system faults in no pages on request (Linux 5.14 and later do)";
    }
    for (const std::size_t size :
         {kHugePage - page, kHugePage, kFaultInFrom / 2, kFaultInFrom, 3 * kFaultInFrom + page}) {
        ByteBuffer block;
        block.Reserve(size);
        FaultIn(block.Data(), size);
        EXPECT_EQ(resident(block.Data(), size), size < kHugePage ? 0 : size) << size;
        EXPECT_EQ(std::count(block.Data(), block.Data() + size, '\0'), static_cast<std::ptrdiff_t>(size)) << size;
    }
}

// Where no thread can be started (no address space for its stack), the calling thread runs every part, and the
// load gives the same table.
TEST(WorkerThreads, WithoutThreadsTheCallingThreadRunsEveryPart)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "an address space limit and AddressSanitizer do not go together";
    const TempDir folder;
    std::string content = "[values]\n";
    for (int n = 999; n >= 0; --n)
        content += "item" + std::to_string(n) + "=v" + std::to_string(n) + "\nitem" + std::to_string(n / 2) + "=x\n";
    const std::string path = folder.Write("bd.ini", content);
    const ChildResult child = RunInChild([&] {
        std::string report;
        NodeCount = 1000;
        ResizeAttributeTable(1000);
        // Room for the table, not for a thread's stack.
        const std::size_t limit = AddressSpaceInUse() + (std::size_t{2} << 20);
        const rlimit bound{limit, limit};
        if (setrlimit(RLIMIT_AS, &bound) != 0)
            report += "setrlimit failed\n";
        std::atomic<int> parts = 0;
        WorkerTeam(4).Run(4, [&](std::size_t) { ++parts; });
        if (parts != 4)
            report += std::to_string(parts) + " parts ran\n";
        TIniFile ini(path, 1024);
        ReadAttributeTable(ini, nullptr, 8); // runs for 8 threads, on the calling thread alone
        for (int n = 0; n < 1000; ++n) {
            const std::string expected = n < 500 ? "x" : "v" + std::to_string(n);
            if (AttributeTable[AttributeRow::values][static_cast<std::size_t>(n)] != expected)
                report += "item" + std::to_string(n) + " is not " + expected + "\n";
        }
        return report;
    });
    EXPECT_EQ(child.output, "");
    EXPECT_TRUE(child.Succeeded()) << child.Describe();
}

} // namespace
