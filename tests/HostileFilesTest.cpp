// Outline and attribute files that no one would write on purpose, each loaded through the window's load
// button: the load gives its result or a clear error, never a crash or a hang, changes no file, and the
// window goes on to load a good file and search it.
#include "HostileFiles.h"
#include "WindowFixture.h"

#include "platform/TTreeNodes.h"
#include "widgets/LocalText.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;

// What a case leaves in place for its load; destroyed afterwards, such as a process holding a lock.
using Holder = std::shared_ptr<void>;

// One row of the tables below: how to make the files, and what the window must show after loading
// them. A member left out keeps its default, so a row without an error expects no error box and a
// row without messages expects none.
struct HostileCase {
    // Also becomes part of the test's name through TestName, so two rows of one suite need names
    // that still differ after that conversion.
    const char* name = "";
    // Makes the outline file and the attribute file, given their paths; none of them exists before.
    std::function<Holder(const std::string& outline, const std::string& attributes)> make = {};
    std::vector<std::string> messages = {}; // the count message, when the load gets that far
    std::string error = {};                 // the error box's text, "$BD" standing for the outline's full path
    // Nodes in the tree after the load. A failed load does not have to leave zero: the outline
    // that is too deep at its end keeps the 1000 nodes placed before the bad line.
    std::int32_t nodes = 0;
    // Runs after the common expectations and before the good files are loaded, while the table and
    // the tree still hold the case's result.
    std::function<void()> check = {}; // more about the state the load left
};

// 10000 levels take 50 MB: the indentation of level k is k bytes.
constexpr std::int32_t kDeepLevels = 10'000;

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HostileCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

// Two nodes, A at level 0 and its child B at level 1. The keys count nodes from 0 in outline
// order, so item1 is B.
constexpr std::string_view kGoodOutline = "A\n\tB\n";
constexpr std::string_view kGoodAttributes = "[associations]\nitem1=B\n[values]\nitem1=vB\n";

// Replaces each occurrence of the placeholder and returns the changed copy. The placeholder must
// not be empty, since an empty one is found at every position and the loop would not end.
std::string Replaced(std::string text, std::string_view placeholder, const std::string& by)
{
    // The search goes on behind the inserted text, so a path that itself contains the placeholder
    // is not replaced again.
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + by.size()))
        text.replace(at, placeholder.size(), by);
    return text;
}

// Writes an ordinary file and returns an empty holder, as nothing has to stay alive for it. This
// lets a maker do its last step and return in one statement.
Holder Outline(const std::string& path, std::string_view content)
{
    WriteFile(path, content);
    return {};
}

// Runs each case in a window of its own fixture, with no attribute file at the start, so that a
// case sees one only if its maker puts it there.
class HostileFilesTest : public WindowFixture, public testing::WithParamInterface<HostileCase> {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The makers need the name to be free: creating a FIFO or a directory where a file already
        // stands fails.
        RemoveAttributeFile();
        // The window is visible during the load, so that processing events can also paint the
        // loaded tree, where very long or very deep content costs most.
        form->show();
    }
    void TearDown() override
    {
        // Goes before the base's tear-down, while the fixture's folder is still in use.
        RemoveAttributeFile();
        WindowFixture::TearDown();
    }

    // Whatever a case left under the attribute file's name, file, folder or FIFO.
    void RemoveAttributeFile() const { fs::remove_all(dir.File("bd.ini")); }
};

// Makes the case's files, loads them with a click on the load button and compares messages, error
// boxes and node count with the row. The same window then has to load the good pair and find a
// value in it, which shows that the odd load left no lasting damage.
TEST_P(HostileFilesTest, AnswersThenWorksOn)
{
    const HostileCase& c = GetParam();
    const std::string outline = dir.File("bd.txt");
    const std::string attributes = dir.File("bd.ini");
    {
        // The inner block sets how long the holder lives. A lock or a FIFO's writer has to last
        // through the load, and has to be gone before the good files are put under the same names.
        const Holder holder = c.make(outline, attributes);
        // Taken after the maker has run, so a difference can come only from what happens during
        // the load. It compares names, kinds, sizes and modification times, not contents.
        const std::string before = FileSnapshot({dir.Path(), attributes});
        form->Button1->click();
        // Lets work that the click queued run before the second snapshot and the comparisons.
        QCoreApplication::processEvents();
        EXPECT_EQ(FileSnapshot({dir.Path(), attributes}), before) << "a load changes no file";
    }
    EXPECT_EQ(messages, c.messages);
    // The expected list has no entry or exactly one, so a second box for the same failure fails
    // the test as well.
    const std::vector<std::string> expectedErrors =
        c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{Replaced(c.error, "$BD", outline)};
    EXPECT_EQ(errors, expectedErrors);
    EXPECT_EQ(form->TreeView1->Items()->Count(), c.nodes);
    // Calling an empty std::function throws, and many rows have no check.
    if (c.check)
        c.check();

    // The names may still belong to a directory, a FIFO, a device or a link. Writing the good
    // files there could fail, wait for a reader or go through the link, so both names are freed
    // first; remove_all deletes a link itself, not its target.
    RemoveAttributeFile();
    fs::remove_all(outline);
    // Cleared so that the comparison below sees only what the good load and the search report.
    messages.clear();
    errors.clear();
    Load(kGoodOutline, kGoodAttributes);
    Search("vB");
    // The first message is the count of the good load, the second comes from the search for the
    // value of node 1.
    EXPECT_EQ(messages, (std::vector<std::string>{"2", "A -> B    "}));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ListLines().size(), 6u);
}

// Reads one node's entry of an attribute, the index counting nodes from 0 in outline order, and
// copies it into a string of its own.
std::string EntryText(AttributeRow::Index row, std::size_t index) { return std::string(AttributeTable[row][index]); }

// Every entry of the two-node table empty, as after a load without an attribute file.
void EntriesEmpty()
{
    // A failed ASSERT only returns from this function, which therefore has to return void; the
    // test body goes on after it.
    ASSERT_EQ(AttributeTable.size(), 3u);
    for (const TextRow& row : AttributeTable) {
        // Checked before the entries are read, since a shorter row has no entry 1.
        ASSERT_EQ(row.Count(), 2u);
        EXPECT_EQ(row[0], "");
        EXPECT_EQ(row[1], "");
    }
}

// The folder is made by the fixture, after these rows are built, so the path stays a placeholder
// until the test body fills it in.
const std::string kOpenError = "Cannot open file \"$BD\". ";

// Odd outlines, with no attribute file beside them. A load that fails shows one error box and no
// count message; a load that succeeds shows its node count and no box.
INSTANTIATE_TEST_SUITE_P(
    Outlines, HostileFilesTest,
    testing::Values(HostileCase{.name = "directory",
                                .make =
                                    [](const std::string& outline, const std::string&) {
                                        // On Linux a directory can be opened for reading and fails
                                        // only when it is read, yet the user has to get the same
                                        // kind of message as for a failed open.
                                        fs::create_directory(outline);
                                        return Holder();
                                    },
                                .error = kOpenError + "Is a directory.",
                                .nodes = 0},
                    HostileCase{.name = "fifo",
                                .make =
                                    [](const std::string& outline, const std::string&) {
                                        // An ordinary blocking open of a FIFO for reading waits
                                        // until a writer comes, which here would hang the window.
                                        // The next case has a writer with data waiting, so that
                                        // neither the open nor the first read would block, and the
                                        // answer must be the same.
                                        MakeFifo(outline);
                                        return Holder();
                                    },
                                .error = kOpenError + "Not a regular file.",
                                .nodes = 0},
                    HostileCase{
                        .name = "fifo with a writer",
                        .make = [](const std::string& outline, const std::string&) { return WriterOfFifo(outline); },
                        .error = kOpenError + "Not a regular file.",
                        .nodes = 0},
                    HostileCase{.name = "device",
                                .make =
                                    [](const std::string& outline, const std::string&) {
                                        // Reading /dev/null gives an end of file at once, so
                                        // without a look at the file's kind this would pass for an
                                        // empty outline with the message "0".
                                        MakeNullDevice(outline);
                                        return Holder();
                                    },
                                .error = kOpenError + "Not a regular file.",
                                .nodes = 0},
                    HostileCase{.name = "dangling link",
                                .make =
                                    [](const std::string& outline, const std::string&) {
                                        // The link itself exists, and its relative target is
                                        // looked up in the link's own folder, where there is no
                                        // such file.
                                        fs::create_symlink("nowhere.txt", outline);
                                        return Holder();
                                    },
                                .error = kOpenError + "No such file or directory.",
                                .nodes = 0},
                    HostileCase{.name = "link loop",
                                .make =
                                    [](const std::string& outline, const std::string&) {
                                        // bd.txt leads to loop.txt and that leads back to bd.txt,
                                        // so resolving the name never reaches a file and the
                                        // system gives up with this error.
                                        fs::create_symlink("loop.txt", outline);
                                        fs::create_symlink("bd.txt", fs::path(outline).parent_path() / "loop.txt");
                                        return Holder();
                                    },
                                .error = kOpenError + "Too many levels of symbolic links.",
                                .nodes = 0},
                    HostileCase{.name = "locked by another process",
                                .make =
                                    [](const std::string& outline, const std::string&) {
                                        // The content is good and is written before the lock is
                                        // taken, so the lock alone can cause the error. The
                                        // returned holder keeps the locking process alive during
                                        // the load.
                                        WriteFile(outline, kGoodOutline);
                                        return LockHolder(outline);
                                    },
                                .error = kOpenError + "The file is in use by another process.",
                                .nodes = 0},
                    HostileCase{
                        .name = "empty",
                        .make = [](const std::string& outline, const std::string&) { return Outline(outline, ""); },
                        .messages = {"0"},
                        .nodes = 0},
                    HostileCase{.name = "one line of 100 MB",
                                .make =
                                    [](const std::string& outline, const std::string&) {
                                        // 100 << 20 is 104857600 times "x", closed by a single
                                        // newline, so the whole file is one node.
                                        WriteRepeated(outline, "", "x", 100 << 20, "\n");
                                        return Holder();
                                    },
                                .messages = {"1"},
                                .nodes = 1,
                                .check =
                                    [] {
                                        // The node keeps the full line without the newline; only
                                        // the text handed to the view is shortened.
                                        EXPECT_EQ(Form1->TreeView1->Items()->Item(0).Text().size(),
                                                  std::size_t{100} << 20);
                                        // Drawn cut, else every repaint of the row takes seconds.
                                        const QString shown = Form1->TreeView1->model()->index(0, 0).data().toString();
                                        // Each "x" is one byte and one QChar, so the limit in
                                        // bytes counts characters here, and the shortened text is
                                        // one character longer than the limit.
                                        EXPECT_EQ(shown.size(), kMaxShownBytes + 1);
                                    }},
                    HostileCase{.name = "deep outline",
                                .make =
                                    [](const std::string& outline, const std::string&) {
                                        // Every node but the last has exactly one child. Code that
                                        // recurses once per level would need 10000 nested calls
                                        // here.
                                        WriteDeepOutline(outline, kDeepLevels);
                                        return Holder();
                                    },
                                .messages = {std::to_string(kDeepLevels)},
                                .nodes = kDeepLevels,
                                .check =
                                    [] {
                                        // Nodes count from 0 in outline order and each line goes
                                        // one level deeper, so the last node has number 9999 and
                                        // level 9999.
                                        const TTreeNode deepest = Form1->TreeView1->Items()->Item(kDeepLevels - 1);
                                        EXPECT_EQ(deepest.Level(), kDeepLevels - 1);
                                        EXPECT_EQ(deepest.Text(), "deepest");
                                    }},
                    HostileCase{.name = "deep outline too deep at its end",
                                .make =
                                    [](const std::string& outline, const std::string&) {
                                        // The last of the 1000 levels is 999, so the next line may
                                        // be at most at level 1000. The appended line has 1001
                                        // tabs, one too many. The error names the item, the nodes
                                        // before it stay, and no count message follows.
                                        WriteDeepOutline(outline, 1000);
                                        WriteRepeated(outline, "", "\t", 1001, "too deep\n", true);
                                        return Holder();
                                    },
                                .error = "Invalid level (1001) for item \"too deep\"",
                                .nodes = 1000},
                    HostileCase{.name = "a million empty lines",
                                .make =
                                    [](const std::string& outline, const std::string&) {
                                        // Each newline ends an empty line, and an empty line still
                                        // makes a node with empty text at level 0.
                                        WriteRepeated(outline, "", "\n", 1'000'000, "");
                                        return Holder();
                                    },
                                .messages = {"1000000"},
                                .nodes = 1'000'000,
                                .check =
                                    [] {
                                        const TTreeNodes& items = *Form1->TreeView1->Items();
                                        // With kNoNode as the parent this counts the top-level
                                        // nodes, so none of the million has become a child of
                                        // another.
                                        EXPECT_EQ(items.ChildCount(TTreeNodes::kNoNode), 1'000'000);
                                        EXPECT_EQ(items.Item(999'999).Text(), "");
                                        // The row has an entry for each node even though there is
                                        // no attribute file to fill it.
                                        EXPECT_EQ(AttributeTable[AttributeRow::values].Count(), 1'000'000u);
                                    }},
                    HostileCase{.name = "UTF-16 little-endian",
                                .make =
                                    [](const std::string& outline, const std::string&) {
                                        using namespace std::string_literals;
                                        // The literal is split because "A" is a hexadecimal digit
                                        // and would otherwise join the escape before it. The s
                                        // suffix keeps the NUL bytes, at which a plain C string
                                        // would end. In this byte order the first NUL follows "A",
                                        // and the text is taken only up to there: one node, and no
                                        // B.
                                        return Outline(outline, "\xFF\xFE"
                                                                "A\0\n\0\t\0B\0\n\0"s);
                                    },
                                .messages = {"1"},
                                .nodes = 1,
                                .check =
                                    [] {
                                        // The byte order mark is not removed; its two bytes stay
                                        // in front of the node's text.
                                        EXPECT_EQ(Form1->TreeView1->Items()->Item(0).Text(), "\xFF\xFE"
                                                                                             "A");
                                    }},
                    HostileCase{.name = "UTF-16 big-endian",
                                .make =
                                    [](const std::string& outline, const std::string&) {
                                        using namespace std::string_literals;
                                        // Here the high byte comes first, so a NUL follows the
                                        // mark directly and the one node holds nothing but the
                                        // mark.
                                        return Outline(outline, "\xFE\xFF\0A\0\n"s);
                                    },
                                .messages = {"1"},
                                .nodes = 1,
                                .check = [] { EXPECT_EQ(Form1->TreeView1->Items()->Item(0).Text(), "\xFE\xFF"); }},
                    HostileCase{.name = "NUL bytes",
                                .make =
                                    [](const std::string& outline, const std::string&) {
                                        using namespace std::string_literals;
                                        // The NUL ends the whole outline, not just its line.
                                        // Otherwise D, at level 3 below a node of level 1, would
                                        // give an invalid level error instead of the count 2.
                                        return Outline(outline, "A\n\tB\0C\n\t\t\tD\n"s);
                                    },
                                .messages = {"2"},
                                .nodes = 2,
                                .check = [] { EXPECT_EQ(Form1->TreeView1->Items()->Item(1).Text(), "B"); }},
                    HostileCase{.name = "NUL first",
                                .make =
                                    [](const std::string& outline, const std::string&) {
                                        using namespace std::string_literals;
                                        // With the NUL in front nothing is left to read, so the
                                        // result equals that of an empty file: the count 0 and no
                                        // error.
                                        return Outline(outline, "\0A\n"s);
                                    },
                                .messages = {"0"},
                                .nodes = 0}),
    [](const testing::TestParamInfo<HostileCase>& param) { return TestName(param.param.name); });

// Odd attribute files beside the good outline. Unlike an outline that cannot be read, such a file
// raises no error box: the load still reports its two nodes, and entries it gets no value for stay
// empty.
INSTANTIATE_TEST_SUITE_P(
    AttributeFiles, HostileFilesTest,
    testing::Values(HostileCase{.name = "directory",
                                .make =
                                    [](const std::string& outline, const std::string& attributes) {
                                        fs::create_directory(attributes);
                                        return Outline(outline, kGoodOutline);
                                    },
                                .messages = {"2"},
                                .nodes = 2,
                                .check = EntriesEmpty},
                    HostileCase{.name = "fifo",
                                .make =
                                    [](const std::string& outline, const std::string& attributes) {
                                        // Nobody writes to this FIFO, so a load that waited for
                                        // its data would not return from the click.
                                        MakeFifo(attributes);
                                        return Outline(outline, kGoodOutline);
                                    },
                                .messages = {"2"},
                                .nodes = 2,
                                .check = EntriesEmpty},
                    HostileCase{.name = "fifo with a writer",
                                .make =
                                    [](const std::string& outline, const std::string& attributes) {
                                        // The outline's holder is empty and can be dropped; the
                                        // writer's process is the one that has to outlast the
                                        // load.
                                        Outline(outline, kGoodOutline);
                                        return WriterOfFifo(attributes);
                                    },
                                .messages = {"2"},
                                .nodes = 2,
                                .check = EntriesEmpty},
                    HostileCase{.name = "device",
                                .make =
                                    [](const std::string& outline, const std::string& attributes) {
                                        // Whether the device is passed over or read as an empty
                                        // file, the entries come out empty.
                                        MakeNullDevice(attributes);
                                        return Outline(outline, kGoodOutline);
                                    },
                                .messages = {"2"},
                                .nodes = 2,
                                .check = EntriesEmpty},
                    HostileCase{.name = "a million sections",
                                .make =
                                    [](const std::string& outline, const std::string& attributes) {
                                        // About 20 MB of sections, 20 bytes each, stand between
                                        // the two that matter. They use the same key names, so a
                                        // reader that ignored section borders would pick up x or
                                        // y.
                                        WriteRepeated(attributes, "[associations]\nitem1=B\n",
                                                      "[s]\nitem0=x\nitem1=y\n", 1'000'000, "[values]\nitem1=vB\n");
                                        return Outline(outline, kGoodOutline);
                                    },
                                .messages = {"2"},
                                .nodes = 2,
                                .check =
                                    [] {
                                        // One entry comes from before the million sections and one
                                        // from after them. Entry 0 of the values shows that
                                        // item0=x did not leak out of its own section.
                                        EXPECT_EQ(EntryText(AttributeRow::associations, 1), "B");
                                        EXPECT_EQ(EntryText(AttributeRow::values, 1), "vB");
                                        EXPECT_EQ(EntryText(AttributeRow::values, 0), "");
                                    }},
                    HostileCase{.name = "a value of a megabyte",
                                .make =
                                    [](const std::string& outline, const std::string& attributes) {
                                        // One line with 1048576 times "v", followed by a short one
                                        // that has to be read as a key of its own.
                                        WriteRepeated(attributes, "[values]\nitem0=", "v", 1 << 20, "\nitem1=vB\n");
                                        return Outline(outline, kGoodOutline);
                                    },
                                .messages = {"2"},
                                .nodes = 2,
                                .check =
                                    [] {
                                        // The value is cut to its first 2047 bytes. The rest of
                                        // the line is dropped and does not disturb item1 behind
                                        // it.
                                        EXPECT_EQ(EntryText(AttributeRow::values, 0), std::string(2047, 'v'));
                                        EXPECT_EQ(EntryText(AttributeRow::values, 1), "vB");
                                    }},
                    HostileCase{.name = "keys and sections given twice",
                                .make =
                                    [](const std::string& outline, const std::string& attributes) {
                                        // item0 stands twice in one section, and the section
                                        // itself comes again after another one, this time with a
                                        // key the first did not have.
                                        WriteFile(attributes, "[values]\nitem0=first\nitem0=second\n"
                                                              "[parameters]\nitem1=p\n[values]\nitem1=later section\n");
                                        return Outline(outline, kGoodOutline);
                                    },
                                .messages = {"2"},
                                .nodes = 2,
                                .check =
                                    [] {
                                        // The first of two equal keys counts.
                                        EXPECT_EQ(EntryText(AttributeRow::values, 0), "first");
                                        // A repeated section is not merged into the first: item1
                                        // stands only in the second [values], so its entry stays
                                        // empty. The section between the two is read as usual.
                                        EXPECT_EQ(EntryText(AttributeRow::values, 1), "");
                                        EXPECT_EQ(EntryText(AttributeRow::parameters, 1), "p");
                                    }}),
    [](const testing::TestParamInfo<HostileCase>& param) { return TestName(param.param.name); });

} // namespace
