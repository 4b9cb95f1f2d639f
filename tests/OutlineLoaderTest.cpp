#include "ChildProcess.h"
#include "HostileFiles.h"
#include "OutlineText.h"
#include "Sanitizers.h"
#include "TestFiles.h"

#include "knowledge/OutlineLoader.h"
#include "platform/Exceptions.h"
#include "platform/Memory.h"
#include "platform/SystemFiles.h"
#include "platform/TTreeNodes.h"
#include "platform/WorkerThreads.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A node as "text/level/parent index", parent -1 for a top-level node.
std::vector<std::string> Describe(const TTreeNodes& items)
{
    std::vector<std::string> nodes;
    for (std::int32_t i = 0; i < items.Count(); ++i) {
        const TTreeNode node = items.Item(i);
        nodes.push_back(std::string(node.Text()) + "/" + std::to_string(node.Level()) + "/" +
                        std::to_string(items.Parent(i)));
    }
    return nodes;
}

// Loads content into items in parts runs; the message of the error that ends the load, or "" when it loads whole.
std::string LoadError(TTreeNodes& items, std::string_view content, std::size_t parts)
{
    try {
        LoadOutlineText(items, content, parts);
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

// The nodes of content and the message of the error that ends its load.
std::pair<std::vector<std::string>, std::string> LoadedInRuns(std::string_view content, std::size_t parts)
{
    TTreeNodes items;
    std::string error = LoadError(items, content, parts);
    return {Describe(items), std::move(error)};
}

struct OutlineCase {
    const char* name;
    std::string content;
    std::vector<std::string> nodes;
    std::string error; // the level error's message, or empty
};

class OutlineFileTest : public testing::TestWithParam<OutlineCase> {};

TEST_P(OutlineFileTest, LoadsNodesInLineOrder)
{
    const OutlineCase& c = GetParam();
    const TempDir dir;
    TTreeNodes items;
    std::string error;
    try {
        LoadOutlineFile(items, dir.Write("bd.txt", c.content));
    } catch (const ETreeViewError& e) {
        error = e.Message();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Describe(items), c.nodes);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Outlines, OutlineFileTest,
    testing::Values(
        OutlineCase{"nested", "A\n\tB\n\t\tC\n\tD\nE\n", {"A/0/-1", "B/1/0", "C/2/1", "D/1/0", "E/0/-1"}, ""},
        OutlineCase{"blanks and tabs alike", "A\n B\n\t C\n", {"A/0/-1", "B/1/0", "C/2/1"}, ""},
        OutlineCase{"indented first line", "\tA\n\tB\n", {"A/0/-1", "B/1/0"}, ""},
        OutlineCase{"first line two deep", "\t\tA\n\t\tB\n", {"A/0/-1"}, "Invalid level (2) for item \"B\""},
        OutlineCase{"two levels deeper", "A\n\t\tB\nC\n", {"A/0/-1"}, "Invalid level (2) for item \"B\""},
        OutlineCase{"back up several levels",
                    "A\n\tB\n\t\tC\n\t\t\tD\n\tE\n",
                    {"A/0/-1", "B/1/0", "C/2/1", "D/3/2", "E/1/0"},
                    ""},
        OutlineCase{"empty line is top level", "A\n\tB\n\n\tC\n", {"A/0/-1", "B/1/0", "/0/-1", "C/1/2"}, ""},
        OutlineCase{
            "two deeper after empty line", "A\n\n\t\tC\n", {"A/0/-1", "/0/-1"}, "Invalid level (2) for item \"C\""},
        OutlineCase{"blanks only under level 2", "A\n\tB\n\t\tC\n   \n", {"A/0/-1", "B/1/0", "C/2/1", "/3/2"}, ""},
        OutlineCase{"blanks only after top level", "A\n   \n", {"A/0/-1"}, "Invalid level (3) for item \"\""},
        OutlineCase{"trailing blanks stay", "A  \n", {"A  /0/-1"}, ""},
        OutlineCase{"CR LF", "A\r\nB\r\n", {"A/0/-1", "B/0/-1"}, ""},
        OutlineCase{"no line end at the end", "A\r\nB", {"A/0/-1", "B/0/-1"}, ""},
        OutlineCase{"LF CR ends two lines", "A\n\rB", {"A/0/-1", "/0/-1", "B/0/-1"}, ""},
        OutlineCase{"lone CR", "A\rB\r", {"A/0/-1", "B/0/-1"}, ""},
        OutlineCase{"CR CR LF", "A\r\r\nB", {"A/0/-1", "/0/-1", "B/0/-1"}, ""},
        OutlineCase{"CR LF CR LF", "A\r\n\r\n", {"A/0/-1", "/0/-1"}, ""},
        OutlineCase{"NUL ends the content", "A\r\nB\0C\r\nD"s, {"A/0/-1", "B/0/-1"}, ""},
        OutlineCase{"NUL at the start", "\0A\n"s, {}, ""},
        OutlineCase{"byte-order mark stays",
                    "\xEF\xBB\xBF"
                    "A\n",
                    {"\xEF\xBB\xBF"
                     "A/0/-1"},
                    ""},
        OutlineCase{"UTF-16 stops at its first NUL",
                    "\xFF\xFE"
                    "A\0\n\0"s,
                    {"\xFF\xFE"
                     "A/0/-1"},
                    ""},
        OutlineCase{"Ctrl-Z is text", "A\n\x1A\n", {"A/0/-1", "\x1A/0/-1"}, ""}, OutlineCase{"empty file", "", {}, ""},
        OutlineCase{"repeated texts", "A\nA\n", {"A/0/-1", "A/0/-1"}, ""},
        OutlineCase{"level error keeps earlier lines",
                    "A\n\tB\n\t\t\t\tX\n\tC\n",
                    {"A/0/-1", "B/1/0"},
                    "Invalid level (4) for item \"X\""}),
    [](const testing::TestParamInfo<OutlineCase>& param) { return TestName(param.param.name); });

// Lines placed in runs on worker threads give what one thread gives, for every way the runs may fall.
TEST_P(OutlineFileTest, LoadsTheSameInRuns)
{
    const OutlineCase& c = GetParam();
    for (std::size_t parts = 2; parts <= 6; ++parts)
        EXPECT_EQ(LoadedInRuns(c.content, parts), std::pair(c.nodes, c.error)) << parts << " runs";
}

// The open error of a load into items, which must be empty.
std::string OpenErrorOf(TTreeNodes& items, const std::string& fileName)
{
    try {
        LoadOutlineFile(items, fileName);
    } catch (const EFOpenError& e) {
        return e.Message();
    }
    return "no error";
}

TEST(OutlineOpenError, MissingFileNamesTheFullPath)
{
    const TempDir dir;
    const WorkingDirectory cwd(dir.Path());
    TTreeNodes items;
    EXPECT_EQ(OpenErrorOf(items, "bd.txt"),
              "Cannot open file \"" + dir.Path() + "/bd.txt\". No such file or directory");
    EXPECT_EQ(OpenErrorOf(items, "./sub/../bd.txt"),
              "Cannot open file \"" + dir.Path() + "/bd.txt\". No such file or directory");
}

// Opening a FIFO or a device can act on it (a writer waiting for a reader goes on), so what is not a regular
// file is refused from its stat, before any open.
TEST(OutlineOpenError, RefusesWhatIsNotARegularFileWithoutOpeningIt)
{
    const TempDir dir;
    TTreeNodes items;
    std::filesystem::create_directory(dir.File("folder"));
    MakeFifo(dir.File("fifo"));
    MakeNullDevice(dir.File("device"));
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {{dir.File("folder"), "Is a directory"},
                 {dir.File("fifo"), "Not a regular file"},
                 {dir.File("device"), "Not a regular file"},
                 {"/dev/zero", "Not a regular file"}};
    for (const auto& [path, reason] : cases) {
        // Where no device could be made, "device" links to /dev/null, which others open all the time.
        const bool watchable = path != "/dev/zero" && !std::filesystem::is_symlink(path);
        std::optional<OpenWatch> watch;
        if (watchable)
            watch.emplace(path);
        EXPECT_EQ(OpenErrorOf(items, path), "Cannot open file \"" + path + "\". " + reason);
        if (watch) {
            EXPECT_FALSE(watch->Opened()) << path << " was opened";
        }
    }
}

// Another process swaps bd.txt between a regular file and a FIFO as fast as it can while the loader opens it, and
// a writer waits to open the FIFO: no load may open the FIFO, which would let the writer go on.
TEST(OutlineOpenError, FileSwappedForAFifoDuringTheOpenIsNeverOpened)
{
    const TempDir dir;
    const std::string outline = dir.File("bd.txt");
    const std::string regular = dir.Write("regular", "A\n");
    const std::string fifo = dir.File("fifo");
    const std::string swap = dir.File("swap");
    MakeFifo(fifo);
    std::filesystem::copy_file(regular, outline);
    int released[2];
    ASSERT_EQ(pipe2(released, O_CLOEXEC | O_NONBLOCK), 0);
    // Each child tells that it runs, then goes on until the test ends.
    auto started = [](int ready) { (void)!write(ready, "", 1), close(ready); };
    const auto writer = StartChild([&](int ready) {
        started(ready);
        if (open(fifo.c_str(), O_WRONLY | O_CLOEXEC) >= 0)
            (void)!write(released[1], "x", 1);
    });
    const auto swapper = StartChild([&](int ready) {
        started(ready);
        for (;;) {
            for (const std::string* name : {&fifo, &regular}) {
                if (link(name->c_str(), swap.c_str()) != 0 || rename(swap.c_str(), outline.c_str()) != 0)
                    _exit(1);
            }
        }
    });
    int refused = 0;
    TTreeNodes items;
    for (int round = 0; round < 20'000; ++round) {
        try {
            items.Clear();
            LoadOutlineFile(items, outline);
        } catch (const EFOpenError& e) {
            ASSERT_EQ(e.Message(), "Cannot open file \"" + outline + "\". Not a regular file");
            ++refused;
        }
    }
    char byte = 0;
    EXPECT_EQ(read(released[0], &byte, 1), -1) << "the writer of the FIFO was let go";
    EXPECT_GT(refused, 0) << "the FIFO never stood in the file's place";
    close(released[0]);
    close(released[1]);
}

// The open error names the working folder even when it has been removed, and getcwd cannot tell it.
TEST(OutlineOpenError, RemovedWorkingFolderIsStillNamed)
{
    const TempDir dir;
    const std::string gone = dir.File("gone");
    std::filesystem::create_directory(gone);
    TTreeNodes items;
    const WorkingDirectory cwd(gone);
    std::filesystem::remove(gone);
    const std::string expected = "Cannot open file \"" + gone + "/bd.txt\". No such file or directory";
    EXPECT_EQ(OpenErrorOf(items, "bd.txt"), expected);
    // PWD is taken only where it names the same folder as ".".
    const char* pwd = std::getenv("PWD");
    const std::string previous = pwd ? pwd : "";
    setenv("PWD", dir.Path().c_str(), 1);
    EXPECT_EQ(OpenErrorOf(items, "bd.txt"), expected);
    if (pwd)
        setenv("PWD", previous.c_str(), 1);
    else
        unsetenv("PWD");
}

TEST(OutlineOpenError, FileLockedByAnotherOpenIsRefused)
{
    const TempDir dir;
    const std::string path = dir.Write("bd.txt", "A\n");
    const int holder = open(path.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    TTreeNodes items;
    EXPECT_EQ(OpenErrorOf(items, path), "Cannot open file \"" + path + "\". The file is in use by another process");
    close(holder);
    EXPECT_EQ(OpenErrorOf(items, path), "no error");
    EXPECT_EQ(items.Count(), 1);
}

// A chroot or a container may have no /proc: the file is opened all the same.
TEST(OutlineOpenError, FileIsOpenedWithoutProc)
{
    const TempDir dir;
    const std::string path = dir.Write("bd.txt", "A\n\tB\n");
    const ChildResult child = RunInChild([&]() -> std::string {
        // A mount namespace of the child's own, in which /proc is gone.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            umount2("/proc", MNT_DETACH) != 0)
            return "skip";
        if (access("/proc/self/fd", F_OK) == 0)
            return "skip";
        TTreeNodes items;
        const std::string error = OpenErrorOf(items, path);
        return error == "no error" && items.Count() == 2 ? "" : error;
    });
    if (child.output == "skip")
        GTEST_SKIP() << "no mount namespace to take /proc away in (needs root)";
    EXPECT_EQ(child.output, "");
    EXPECT_TRUE(child.Succeeded()) << child.Describe();
}

TEST(OutlineOpenError, UnreadableFileGivesTheSystemsText)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const TempDir dir;
    const std::string path = dir.Write("bd.txt", "A\n");
    chmod(path.c_str(), 0);
    TTreeNodes items;
    EXPECT_EQ(OpenErrorOf(items, path), "Cannot open file \"" + path + "\". Permission denied");
}

TEST(OutlineLoad, LevelErrorOnAHugeIndentNamesItInDecimal)
{
    const TempDir dir;
    TTreeNodes items;
    const std::string content = "A\n" + std::string(70000, ' ') + "B";
    EXPECT_THROW(
        {
            try {
                LoadOutlineFile(items, dir.Write("bd.txt", content));
            } catch (const ETreeViewError& e) {
                EXPECT_STREQ(e.what(), "Invalid level (70000) for item \"B\"");
                throw;
            }
        },
        ETreeViewError);
}

TEST(OutlineLoad, DeepOutlineLoadsWithoutRecursion)
{
    std::string content;
    constexpr int kDepth = 4000;
    for (int level = 0; level < kDepth; ++level)
        content += std::string(level, ' ') + "n\n";
    TTreeNodes items;
    LoadOutlineText(items, content);
    ASSERT_EQ(items.Count(), kDepth);
    EXPECT_EQ(items.Item(kDepth - 1).Level(), kDepth - 1);
    EXPECT_TRUE(items.Item(kDepth - 1).Parent() == items.Item(kDepth - 2));
}

// A random outline of lines, mostly LF and some CR LF ends, with a level error (two levels deeper than the line
// before, a text of its own) at each of the given lines.
std::string RandomOutline(std::size_t lines, const std::vector<std::size_t>& faulty, unsigned seed)
{
    std::string content;
    std::size_t level = 0;
    for (std::size_t line = 0; line < lines; ++line) {
        seed = seed * 1103515245 + 12345;
        const unsigned step = (seed >> 16) % 8;
        level = step < 3 ? level + 1 : step < 5 ? level : step < 7 ? level / 2 : 0;
        const bool fault = std::find(faulty.begin(), faulty.end(), line) != faulty.end();
        content += std::string(fault ? level + 2 : level, (seed >> 8) % 2 ? '\t' : ' ');
        content += (fault ? "faulty " : "n") + std::to_string(line);
        content += (seed >> 12) % 4 == 0 ? "\r\n" : "\n";
        if (fault)
            level += 2;
    }
    return content;
}

// Whatever the runs, the same tree, and the level error of the first faulty line with the nodes before it, also
// where that line begins a later run, where a later run holds another faulty line, where a run would split a
// CR LF, and where runs begin hundreds of levels deep.
TEST(OutlineLoad, RunsGiveTheTreeAndTheFirstFaultyLineOfOneThread)
{
    std::vector<std::string> contents = {RandomOutline(3000, {}, 1), RandomOutline(3000, {2400, 2900}, 2)};
    for (std::size_t at = 0; at < 48; ++at)
        contents.push_back(RandomOutline(48, {at, 47}, static_cast<unsigned>(at)));
    contents.push_back(std::string(200, 'x') + "\r\n" + std::string(200, 'y') + "\r\n");
    // Down 600 levels and up again, so that runs begin deep and climb past where they began.
    std::string mountain;
    for (int line = 0; line < 1200; ++line)
        mountain += std::string(static_cast<std::size_t>(line < 600 ? line : 1199 - line), ' ') + "m\n";
    contents.push_back(mountain);
    for (const std::string& content : contents) {
        const auto oneThread = LoadedInRuns(content, 1);
        for (std::size_t parts = 2; parts <= 9; ++parts)
            ASSERT_EQ(LoadedInRuns(content, parts), oneThread) << parts << " runs of:\n" << content;
    }
    const auto [nodes, error] = LoadedInRuns(RandomOutline(3000, {2400, 2900}, 2), 8);
    EXPECT_EQ(nodes.size(), 2400U);
    EXPECT_TRUE(error.starts_with("Invalid level (") && error.ends_with(" for item \"faulty 2400\"")) << error;
}

// Without room for a node of each line the runs are not used: the load stops where one thread's stops, with the
// nodes placed before.
TEST(OutlineLoad, ShortageOfMemoryEndsRunsWhereItEndsOneThread)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "an address space limit and AddressSanitizer do not go together";
    std::string content;
    for (int line = 0; line < 2'000'000; ++line)
        content += line % 3 == 0 ? "a\n" : "\tb\n";
    const auto placed = [&](std::size_t parts) {
        const ChildResult child = RunInChild([&] {
            const std::size_t limit = AddressSpaceInUse() + content.size() + (std::size_t{24} << 20);
            const rlimit bound{limit, limit};
            if (setrlimit(RLIMIT_AS, &bound) != 0)
                return std::string("setrlimit failed");
            TTreeNodes items;
            const std::string error = LoadError(items, content, parts);
            return error + " " + std::to_string(items.Count()) + " " +
                   std::string(items.Item(items.Count() - 1).Text());
        });
        EXPECT_TRUE(child.Succeeded()) << child.Describe();
        return child.output;
    };
    const std::string oneThread = placed(1);
    EXPECT_TRUE(oneThread.starts_with("Unable to insert an item ")) << oneThread;
    EXPECT_EQ(placed(4), oneThread);
    EXPECT_EQ(placed(8), oneThread);
}

// Files in /proc report no size: the room for the content grows as it is read, and what was read before must
// survive each growth. Only the processors' clock rates change from one read to the next.
TEST(OutlineLoad, FileThatReportsNoSizeIsReadWhole)
{
    const std::string path = "/proc/cpuinfo";
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    std::size_t bytes = 0;
    for (const std::string& line : lines)
        bytes += line.size() + 1;
    if (bytes < 3 * 4096)
        GTEST_SKIP() << path << " is too short to make the room grow";
    TTreeNodes items;
    LoadOutlineFile(items, path);
    ASSERT_EQ(items.Count(), static_cast<std::int32_t>(lines.size()));
    for (std::int32_t i = 0; i < items.Count(); ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i)];
        if (!line.starts_with("cpu MHz")) {
            EXPECT_EQ(items.Item(i).Text(), line) << "line " << i + 1;
        }
    }
}

// A large file read up to its first NUL, wherever that lies: the content is the file's bytes before it.
TEST(ReadUpToNul, GivesTheFilesBytesBeforeItsFirstNul)
{
    const TempDir folder;
    std::string bytes(std::size_t{40} << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 4099) % 26);
    for (const std::size_t nul : {bytes.size(), std::size_t{30} << 20, std::size_t{3}}) {
        std::string content = bytes;
        if (nul < content.size())
            content[nul] = '\0';
        const OpenedFile opened = OpenRegularFile(folder.Write("file", content));
        ASSERT_TRUE(opened.file.IsOpen());
        const ByteBuffer read = ReadUpToNul(opened.file.Get());
        EXPECT_TRUE(read.View() == std::string_view(content).substr(0, nul)) << nul;
    }
}

// A file read in pieces on a team: the bytes from the offset up to its end, told as ended, whatever the room; and
// a read that fails tells its error, from whichever thread met it.
TEST(ReadInPieces, GivesTheBytesUpToTheEndAndAFailedReadsError)
{
    const TempDir folder;
    std::string bytes(std::size_t{3} << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 4099) % 26);
    const std::string path = folder.Write("file", bytes);
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    WorkerTeam team(4);
    for (const std::size_t offset : {std::size_t{0}, std::size_t{1} << 20, bytes.size() - 5, bytes.size()}) {
        std::vector<char> room(std::size_t{4} << 20);
        bool ended = false;
        const std::size_t got = ReadInPieces(file.Get(), offset, room, ended, &team);
        EXPECT_EQ(std::string_view(room.data(), got), std::string_view(bytes).substr(offset)) << offset;
        EXPECT_TRUE(ended) << offset;
    }
    std::vector<char> room(bytes.size());
    bool ended = false;
    EXPECT_EQ(ReadInPieces(file.Get(), 0, room, ended, &team), bytes.size());
    EXPECT_FALSE(ended) << "a full room tells no end";

    const FileDescriptor writeOnly(open(path.c_str(), O_WRONLY | O_CLOEXEC));
    try {
        (void)ReadInPieces(writeOnly.Get(), 0, room, ended, &team);
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EBADF);
    }
}

// Another program appends to a large outline while it is read, so the room taken for the size that fstat gave
// must grow: a large room is backed by huge pages, and growing it must not fail for that.
TEST(OutlineLoad, FileThatGrowsWhileItIsReadIsReadWhole)
{
    const TempDir dir;
    const std::string line = std::string(1023, 'x') + "\n";
    std::string content;
    for (int i = 0; i < 8192; ++i)
        content += line;
    const std::string path = dir.Write("bd.txt", content);
    std::atomic<bool> done = false;
    std::thread appender([&] {
        const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        const std::string piece = line + line + line + line;
        // At most 64 MiB more, so that the tree stays small.
        for (std::size_t written = 0; fd >= 0 && !done && written < (std::size_t{64} << 20); written += piece.size()) {
            if (write(fd, piece.data(), piece.size()) < 0)
                break;
        }
        close(fd);
    });
    TTreeNodes items;
    for (int round = 0; round < 10; ++round) {
        items.Clear();
        EXPECT_NO_THROW(LoadOutlineFile(items, path)) << "round " << round;
        EXPECT_GE(items.Count(), 8192) << "round " << round;
    }
    done = true;
    appender.join();
}

} // namespace
