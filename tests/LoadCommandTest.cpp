#include "ChildProcess.h"
#include "HostileFiles.h"
#include "Sanitizers.h"
#include "TestFiles.h"

#include "knowledge/AttributeTable.h"
#include "knowledge/LoadCommand.h"
#include "knowledge/ValueStore.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Memory.h"
#include "platform/TTreeNodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using AttributeRow::associations;
using AttributeRow::parameters;
using AttributeRow::values;

// Answers every message box at once and remembers what it showed and what the table held at that moment.
class LoadCommandTest : public testing::Test {
protected:
    void SetUp() override
    {
        DialogPresenter answering;
        answering.messageBox = [this](std::string_view text) {
            messages.emplace_back(text);
            tableSizeAtMessage = AttributeTable.empty() ? -1 : static_cast<int>(AttributeTable[0].Count());
            nodeCountAtMessage = NodeCount;
            if (underMessage)
                underMessage();
        };
        previous_ = SetDialogPresenter(answering);
    }
    void TearDown() override { SetDialogPresenter(previous_); }

    // The three entries of index i, joined by '|'.
    static std::string Entry(std::size_t i)
    {
        return std::string(AttributeTable[associations][i]) + "|" + std::string(AttributeTable[parameters][i]) + "|" +
               std::string(AttributeTable[values][i]);
    }

    void Load() { LoadKnowledgeBase(items, files); }

    std::vector<std::string> messages;
    int tableSizeAtMessage = -2;
    int nodeCountAtMessage = -2;
    std::function<void()> underMessage; // runs while the count message is open
    TempDir dir;
    const KnowledgeBaseFiles files{dir.File("bd.txt"), dir.File("bd.ini")};
    TTreeNodes items;

private:
    DialogPresenter previous_;
};

TEST_F(LoadCommandTest, LoadsTreeCountsThenReadsTheTable)
{
    dir.Write("bd.ini", "[associations]\nitem0=A\nitem1=C\nitem3=D\nitem4=beyond\n"
                        "[parameters]\nitem0=pA\nitem1=pC\n"
                        "[values]\nitem0=vA\nitem1=vC\nitem05=five\n");
    dir.Write("bd.txt", "A\n\tB\n\t\tC\nD\n");
    ResizeAttributeTable(0);

    Load();

    EXPECT_EQ(items.Count(), 4);
    EXPECT_EQ(NodeCount, 4);
    EXPECT_EQ(messages, std::vector<std::string>{"4"});
    EXPECT_EQ(nodeCountAtMessage, 4);
    EXPECT_EQ(tableSizeAtMessage, 0) << "the count is shown before the table is filled";
    ASSERT_EQ(AttributeTable.size(), 3u);
    for (const TextRow& row : AttributeTable)
        EXPECT_EQ(row.Count(), 4u);
    EXPECT_EQ(Entry(0), "A|pA|vA");
    EXPECT_EQ(Entry(1), "C|pC|vC");
    EXPECT_EQ(Entry(2), "||");
    EXPECT_EQ(Entry(3), "D||");

    // Again with the same files: the same state, nothing doubled, the count shown again.
    Load();
    EXPECT_EQ(items.Count(), 4);
    EXPECT_EQ(messages, (std::vector<std::string>{"4", "4"}));
    EXPECT_EQ(AttributeTable[0].Count(), 4u);
    EXPECT_EQ(Entry(1), "C|pC|vC");
}

TEST_F(LoadCommandTest, EmptyOutlineDoesNotOpenTheAttributeFile)
{
    dir.Write("bd.ini", "[associations]\nitem0=A\n");
    dir.Write("bd.txt", "");
    OpenWatch watch(files.attributes);
    Load();
    EXPECT_FALSE(watch.Opened());
    EXPECT_EQ(messages, std::vector<std::string>{"0"});
    EXPECT_EQ(NodeCount, 0);
    ASSERT_EQ(AttributeTable.size(), 3u);
    for (const TextRow& row : AttributeTable)
        EXPECT_EQ(row.Count(), 0u);

    std::filesystem::remove(files.attributes);
    dir.Write("bd.txt", "A\nB\n");
    Load();
    EXPECT_EQ(messages.back(), "2");
    EXPECT_EQ(Entry(0), "||");
    EXPECT_EQ(Entry(1), "||");
}

TEST_F(LoadCommandTest, FailedLoadsLeaveCountZeroAndTheTableUnreachable)
{
    dir.Write("bd.ini", "[associations]\nitem0=A\n[values]\nitem0=vA\n");
    dir.Write("bd.txt", "A\nB\n");
    Load();
    ASSERT_EQ(NodeCount, 2);

    // A level error: the nodes before the offending line stay.
    dir.Write("bd.txt", "X\n\tY\n\t\t\tZ\n");
    try {
        Load();
        ADD_FAILURE() << "no level error";
    } catch (const ETreeViewError& e) {
        EXPECT_EQ(e.Message(), "Invalid level (3) for item \"Z\"");
    }
    EXPECT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Item(1).Text(), "Y");
    EXPECT_EQ(NodeCount, 0);
    EXPECT_EQ(Entry(0), "A||vA") << "the earlier table stays, out of reach of the bound";

    // A missing file: the tree is empty.
    std::filesystem::remove(files.outline);
    try {
        Load();
        ADD_FAILURE() << "no open error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + dir.Path() + "/bd.txt\". No such file or directory");
    }
    EXPECT_EQ(items.Count(), 0);
    EXPECT_EQ(NodeCount, 0);
    EXPECT_EQ(messages, std::vector<std::string>{"2"}) << "no count message after a failure";

    dir.Write("bd.txt", "A\n");
    Load();
    EXPECT_EQ(NodeCount, 1);
    EXPECT_EQ(Entry(0), "A||vA");
}

// Loads that fill the room of the values of the load before, as the window's do: tables that change, shrink and
// grow, each entry the file's own or empty, never a value of a load before.
TEST_F(LoadCommandTest, LoadsInTheRoomOfTheLoadBeforeShowNoValueOfIt)
{
    const struct {
        const char* name;
        const char* outline;
        const char* attributes;
        std::vector<std::string> entries;
    } loads[] = {
        {"first",
         "A\nB\nC\n",
         "[values]\nitem0=one\nitem1=two\nitem2=three\n[associations]\nitem1=B\n",
         {"||one", "B||two", "||three"}},
        {"changed", "A\nB\nC\n", "[values]\nitem1=second\n[parameters]\nitem2=p\n", {"||", "||second", "|p|"}},
        {"shrunk", "A\n", "[associations]\nitem0=A\n", {"A||"}},
        {"grown", "A\nB\nC\nD\n", "[values]\nitem3=last\n", {"||", "||", "||", "||last"}},
        {"unreadable", "A\nB\n", nullptr, {"||", "||"}},
        {"after it", "A\nB\n", "[values]\nitem0=x\n", {"||x", "||"}},
    };
    ValueRoom room;
    for (const auto& load : loads) {
        dir.Write("bd.txt", load.outline);
        if (load.attributes)
            dir.Write("bd.ini", load.attributes);
        else
            std::filesystem::remove(files.attributes);
        LoadKnowledgeBase(items, files, &room);
        std::vector<std::string> entries;
        for (std::size_t i = 0; i < static_cast<std::size_t>(NodeCount); ++i)
            entries.push_back(Entry(i));
        EXPECT_EQ(entries, load.entries) << load.name;
    }
}

// The room is kept for a table of as many entries or fewer, and only where nothing else holds it.
TEST(ValueRoomTest, FilledAgainOnlyWhereNothingHoldsItForNoMoreEntries)
{
    ValueRoom room;
    EXPECT_EQ(room.Take(1), nullptr);
    auto bytes = std::make_shared<ByteBuffer>();
    bytes->Reserve(4096);
    room.Keep(bytes, 10);
    EXPECT_EQ(room.Take(10), nullptr) << "held elsewhere";
    room.Keep(bytes, 10);
    const ByteBuffer* kept = bytes.get();
    bytes.reset();
    EXPECT_EQ(room.Take(10).get(), kept);
    EXPECT_EQ(room.Take(10), nullptr) << "taken once";
    room.Keep(std::make_shared<ByteBuffer>(), 10);
    EXPECT_EQ(room.Take(11), nullptr) << "more entries than its load had";
}

TEST(KnowledgeBaseFilesTest, OutlineInTheWorkingDirectoryAttributesBesideTheProgram)
{
    const KnowledgeBaseFiles files = DefaultKnowledgeBaseFiles();
    EXPECT_EQ(files.outline, "bd.txt");
    EXPECT_EQ(files.attributes, ProgramDirectory() + "/bd.ini");
    EXPECT_EQ(AttributeFilePathFor("/opt/kb/kbexplain"), "/opt/kb/bd.ini");
    EXPECT_EQ(AttributeFilePathFor("/kbexplain"), "/bd.ini");
    // Where the system cannot tell (a path longer than it reports), no file is read, not "bd.ini" of the
    // working directory.
    EXPECT_EQ(AttributeFilePathFor(""), "");
}

TEST_F(LoadCommandTest, NoAttributePathGivesEmptyEntries)
{
    dir.Write("bd.txt", "A\n");
    const WorkingDirectory cwd(dir.Path());
    dir.Write("bd.ini", "[associations]\nitem0=from the working directory\n");
    LoadKnowledgeBase(items, {"bd.txt", ""});
    EXPECT_EQ(NodeCount, 1);
    EXPECT_EQ(Entry(0), "||");
}

// The pointer is busy while the outline loads and while the table fills, but not while the count message waits
// for the user, and a failed load leaves it normal.
TEST_F(LoadCommandTest, BusyCursorDuringTheLoadButNotUnderTheCountMessage)
{
    std::vector<std::string> events;
    DialogPresenter watching;
    watching.messageBox = [&](std::string_view text) { events.push_back("message " + std::string(text)); };
    watching.busyCursor = [&](bool busy) { events.push_back(busy ? "busy" : "normal"); };
    const DialogPresenter previous = SetDialogPresenter(watching);
    dir.Write("bd.ini", "[values]\nitem0=v\n");

    dir.Write("bd.txt", "A\n");
    Load();
    EXPECT_EQ(events, (std::vector<std::string>{"busy", "normal", "message 1", "busy", "normal"}));

    events.clear();
    dir.Write("bd.txt", "A\n\t\tB\n");
    EXPECT_THROW(Load(), ETreeViewError);
    EXPECT_EQ(events, (std::vector<std::string>{"busy", "normal"}));
    SetDialogPresenter(previous);
}

TEST_F(LoadCommandTest, LongValueIsCut)
{
    dir.Write("bd.ini", "[values]\nitem0=" + std::string(3000, 'v') + "\n");
    dir.Write("bd.txt", "A\n");
    Load();
    EXPECT_EQ(AttributeTable[values][0], std::string(2047, 'v'));
}

// What another program does to the attribute file while the count message is open: the file as it stands when
// the box closes is the one read.
struct ChangeCase {
    const char* name;
    std::function<void(const std::string& path)> change;
    std::vector<std::string> entries;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class AttributeFileChangedTest : public LoadCommandTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(AttributeFileChangedTest, UnderTheCountMessage)
{
    dir.Write("bd.txt", "A\nB\n");
    dir.Write("bd.ini", "[values]\nitem0=first value\nitem1=second value\n");
    underMessage = [&] { GetParam().change(files.attributes); };
    Load();
    EXPECT_EQ(NodeCount, 2);
    EXPECT_EQ((std::vector<std::string>{Entry(0), Entry(1)}), GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, AttributeFileChangedTest,
    testing::Values(
        ChangeCase{"replaced",
                   [](const std::string& path) {
                       WriteFile(path + ".new", "[values]\nitem1=replaced\n");
                       std::filesystem::rename(path + ".new", path);
                   },
                   {"||", "||replaced"}},
        ChangeCase{"rewritten in place",
                   [](const std::string& path) { WriteFile(path, "[values]\nitem0=new\n"); },
                   {"||new", "||"}},
        ChangeCase{"truncated within a line",
                   [](const std::string& path) { std::filesystem::resize_file(path, 20); },
                   {"||first", "||"}},
        ChangeCase{"emptied", [](const std::string& path) { std::filesystem::resize_file(path, 0); }, {"||", "||"}},
        ChangeCase{"deleted", [](const std::string& path) { std::filesystem::remove(path); }, {"||", "||"}}),
    [](const testing::TestParamInfo<ChangeCase>& param) { return TestName(param.param.name); });

// Another program truncates and rewrites the attribute file over and over while it is read: every entry is the
// file's text for it, cut or empty, never anything else.
TEST_F(LoadCommandTest, AttributeFileChangingWhileItIsRead)
{
    constexpr int kEntries = 20'000;
    std::string outline;
    std::string content = "[values]\n";
    std::vector<std::string> expected;
    for (int i = 0; i < kEntries; ++i) {
        outline += "n\n";
        expected.push_back("value number " + std::to_string(i));
        content += "item" + std::to_string(i) + "=" + expected.back() + "\n";
    }
    dir.Write("bd.txt", outline);
    dir.Write("bd.ini", content);
    std::atomic<bool> done = false;
    std::thread changer;
    underMessage = [&] {
        if (changer.joinable())
            return;
        changer = std::thread([&] {
            const int fd = open(files.attributes.c_str(), O_WRONLY | O_CLOEXEC);
            while (fd >= 0 && !done) {
                if (ftruncate(fd, 0) != 0 || pwrite(fd, content.data(), content.size(), 0) < 0)
                    break;
            }
            close(fd);
        });
    };
    for (int round = 0; round < 20; ++round)
        Load();
    done = true;
    changer.join();
    ASSERT_EQ(NodeCount, kEntries);
    for (int i = 0; i < kEntries; ++i)
        ASSERT_TRUE(expected[i].starts_with(AttributeTable[values][i])) << i << ": " << AttributeTable[values][i];
}

// A figure of /proc/self/status in bytes: "VmRSS" (resident now) or "VmHWM" (the most resident so far).
std::size_t StatusBytes(std::string_view field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::stoull(line.substr(field.size() + 1)) << 10;
    }
    return 0;
}

// Where the values are a small part of a large attribute file, the table keeps copies of them, not the file: a
// file of comments is never held whole and is let go after the load, and a sparse file's holes are never read in.
// The load holds a chunk of the file (8 MiB) and its values at most.
TEST_F(LoadCommandTest, AFileMuchLargerThanItsValuesIsNotKept)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "the sanitizer's memory would be counted as the load's";
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    dir.Write("bd.txt", "A\n\tB\n");
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* figure;
        std::size_t most; // what the figure may rise by over the load
    };
    const Case cases[] = {
        {.name = "comments",
         .make = [&] { WriteRepeated(files.attributes, "[values]\nitem1=vB\n", "; a comment\n", 3 * kMiB, ""); },
         .figure = "VmRSS",
         .most = 8 * kMiB},
        // 168 MiB; the peak rose by 10 MiB.
        {.name = "comments, at the peak",
         .make = [&] { WriteRepeated(files.attributes, "[values]\nitem1=vB\n", "; a comment\n", 14 * kMiB, ""); },
         .figure = "VmHWM",
         .most = 24 * kMiB},
        {.name = "sparse",
         .make =
             [&] {
                 dir.Write("bd.ini", "[associations]\nitem1=B\n[values]\nitem1=vB\n");
                 std::filesystem::resize_file(files.attributes, std::size_t{1} << 30);
             },
         .figure = "VmHWM",
         .most = 24 * kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const ChildResult child = RunInChild([&]() -> std::string {
            const std::size_t before = StatusBytes(c.figure);
            Load();
            const std::size_t after = StatusBytes(c.figure);
            std::string report;
            if (messages != std::vector<std::string>{"2"} || Entry(1).substr(Entry(1).size() - 2) != "vB")
                report += "the load did not give entry 1 its value\n";
            if (after > before + c.most)
                report += std::string(c.figure) + " rose by " + std::to_string((after - before) / kMiB) + " MiB\n";
            return report;
        });
        EXPECT_EQ(child.output, "");
        EXPECT_TRUE(child.Succeeded()) << child.Describe();
    }
}

// A sparse outline of a gigabyte reads as zeros: the load ends at its first byte, a NUL, and touches no more of the
// outline's room than a block ahead of its reads.
TEST_F(LoadCommandTest, ASparseOutlineTouchesABlockOfItsRoom)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "the sanitizer's memory would be counted as the load's";
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    dir.Write("bd.txt", "");
    std::filesystem::resize_file(files.outline, std::size_t{1} << 30);
    dir.Write("bd.ini", "");
    const ChildResult child = RunInChild([&]() -> std::string {
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak from here on
        const std::size_t before = StatusBytes("VmHWM");
        Load();
        const std::size_t rise = StatusBytes("VmHWM") - before;
        std::string report;
        if (messages != std::vector<std::string>{"0"})
            report += "the load did not count 0 nodes\n";
        if (rise > kFaultInFrom + 16 * kMiB)
            report += "VmHWM rose by " + std::to_string(rise / kMiB) + " MiB\n";
        return report;
    });
    EXPECT_EQ(child.output, "");
    EXPECT_TRUE(child.Succeeded()) << child.Describe();
}

// An attribute file of values between long comments: the load holds the values and a chunk of the file at most,
// never the whole file, and keeps the values only.
TEST_F(LoadCommandTest, TheLoadKeepsTheValuesOfAFileNotTheFile)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "the sanitizer's memory would be counted as the load's";
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    constexpr std::size_t kEntries = 3000;
    const std::string comment = "; " + std::string(25000, 'c') + "\n";
    std::string outline;
    std::string content = "[values]\n";
    for (std::size_t i = 0; i < kEntries; ++i) {
        outline += "n\n";
        content +=
            "item" + std::to_string(i) + "=" + std::string(2000, static_cast<char>('a' + i % 26)) + "\n" + comment;
    }
    dir.Write("bd.txt", outline);
    dir.Write("bd.ini", content);
    const ChildResult child = RunInChild([&]() -> std::string {
        const std::size_t peakBefore = StatusBytes("VmHWM");
        const std::size_t residentBefore = StatusBytes("VmRSS");
        Load();
        const std::size_t peakRise = StatusBytes("VmHWM") - peakBefore;
        const std::size_t residentRise = StatusBytes("VmRSS") - residentBefore;
        std::string report;
        for (std::size_t i = 0; i < kEntries; ++i) {
            if (Entry(i) != "||" + std::string(2000, static_cast<char>('a' + i % 26)))
                report += "entry " + std::to_string(i) + " is not its value\n";
        }
        // 6 MiB of values in a file of 81 MiB, read in chunks of 8 MiB: the peak rose by 16 MiB.
        if (peakRise > 32 * kMiB)
            report += "VmHWM rose by " + std::to_string(peakRise / kMiB) + " MiB\n";
        // The values and the slack of their blocks (7 MiB): the file is 81 MiB.
        if (residentRise > 16 * kMiB)
            report += "VmRSS rose by " + std::to_string(residentRise / kMiB) + " MiB\n";
        return report;
    });
    EXPECT_EQ(child.output, "");
    EXPECT_TRUE(child.Succeeded()) << child.Describe();
}

} // namespace
