// Files that need more memory than the process may use, loaded through the window in a child process whose
// address space is limited: the load ends with a clear error, and the window goes on to load and search.
#include "HostileFiles.h"
#include "Sanitizers.h"
#include "WindowFixture.h"

#include "knowledge/AttributeTable.h"
#include "platform/Memory.h"
#include "platform/SystemFiles.h"
#include "platform/TTreeNodes.h"

#include <filesystem>
#include <functional>
#include <sstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// What the process may still take on top of what it has when the limit is set.
constexpr std::size_t kHeadroom = std::size_t{512} << 20;

// A file of size bytes that takes no room on disk: every byte reads as NUL.
void WriteSparse(const std::string& path, std::size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    close(fd);
}

struct MemoryCase {
    const char* name;
    // Makes the files once the limit is known.
    std::function<void(const std::string& outline, const std::string& attributes, std::size_t limit)> make;
    std::vector<std::string> messages;
    std::string error;                       // "$BD" stands for the outline's full path
    std::function<std::string()> check = {}; // what is wrong with the state the load left, if anything
    std::size_t headroom = kHeadroom;
};

// Shows the window and lets the tree view lay out what the load left: it shows every top-level node, or none
// with a clear error.
std::string ShowTheTree()
{
    std::vector<std::string> errors;
    DialogPresenter recording;
    recording.errorBox = [&errors](std::string_view text) { errors.emplace_back(text); };
    const DialogPresenter previous = SetDialogPresenter(recording);
    Form1->show();
    QCoreApplication::processEvents();
    Form1->TreeView1->repaint();
    QCoreApplication::processEvents();
    SetDialogPresenter(previous);
    const int rows = Form1->TreeView1->model()->rowCount();
    const int nodes = Form1->TreeView1->Items()->ChildCount(TTreeNodes::kNoNode);
    // No box of the view's own where the load's box has told of the shortage already.
    if ((rows == nodes && errors.empty()) ||
        (rows == 0 && (errors.empty() || errors == std::vector<std::string>{"Not enough memory to show the tree."})))
        return {};
    std::string report = "the view shows " + std::to_string(rows) + " of " + std::to_string(nodes) + " rows\n";
    for (const std::string& text : errors)
        report += "error box: " + text + "\n";
    return report;
}

// Opens the one top-level node, whose children are more than the view has the memory to lay out, in each way
// the user can: each opens nothing and says why, and leaves the view as it was.
std::string OpenTheWideNode()
{
    std::vector<std::string> errors;
    DialogPresenter recording;
    recording.errorBox = [&errors](std::string_view text) { errors.emplace_back(text); };
    const DialogPresenter previous = SetDialogPresenter(recording);
    TTreeView* tree = Form1->TreeView1;
    Form1->show();
    QCoreApplication::processEvents();
    const QModelIndex top = tree->model()->index(0, 0);
    const QRect label = tree->visualRect(top);
    const QPoint button(label.left() - tree->indentation() / 2, label.center().y());
    const struct {
        const char* name;
        std::function<void()> open;
    } ways[] = {
        {"Right", [tree] { QTest::keyClick(tree, Qt::Key_Right); }},
        {"+", [tree] { QTest::keyClick(tree, Qt::Key_Plus); }},
        {"*", [tree] { QTest::keyClick(tree, Qt::Key_Asterisk); }},
        {"a click on its button", [tree, button] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, button); }},
        {"a double click on its label",
         [tree, label] { QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, label.center()); }},
    };
    std::string report;
    for (const auto& way : ways) {
        tree->setFocus();
        tree->setCurrentIndex(top);
        errors.clear();
        way.open();
        QCoreApplication::processEvents();
        tree->repaint();
        if (tree->isExpanded(top)) {
            report += std::string(way.name) + " opened it\n";
            tree->collapse(top);
        }
        if (errors != std::vector<std::string>{"Not enough memory to show the tree."})
            report += std::string(way.name) + " gave " + std::to_string(errors.size()) + " error boxes\n";
    }
    SetDialogPresenter(previous);
    if (tree->model()->rowCount() != 1)
        report += "the view shows " + std::to_string(tree->model()->rowCount()) + " rows\n";
    return report;
}

void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.name; }

// A failed load leaves no table for a search to reach: NodeCount 0, the rows alike, and a search goes through.
std::string CountZeroAndSearchWorks()
{
    std::string report;
    if (NodeCount != 0)
        report += "NodeCount is " + std::to_string(NodeCount) + " after a failed load\n";
    for (const TextRow& row : AttributeTable) {
        if (row.Count() != AttributeTable.front().Count())
            report += "the rows differ in length\n";
    }
    Form1->Edit1->setText("x");
    Form1->Button2->click();
    return report;
}

// Whether the load left the entries of an attribute file that gives B of A, B the value.
std::string EntriesAreTheFiles(const std::string& value = "vB")
{
    if (NodeCount != 2 || AttributeTable[AttributeRow::associations][1] != "B" ||
        AttributeTable[AttributeRow::values][1] != value)
        return "the entries are not the file's\n";
    return {};
}

// Lines of an outline whose tree fits in kHeadroom, but whose table does not fit beside the tree.
constexpr std::size_t kTableLines = 10'000'000;

// Children of one node: 400 MB of rows in the view, more than the headroom leaves after the load.
constexpr std::size_t kWideChildren = 10'000'000;

class HostileMemoryTest : public WindowFixture, public testing::WithParamInterface<MemoryCase> {
protected:
    // Runs the case in a forked child under the limit; gives what went wrong there, or nothing.
    std::string RunLimited(const MemoryCase& c);
};

// Within the child a failed check is text for the parent: the child leaves by _exit, which reports nothing.
template <typename T>
void Compare(std::ostringstream& report, const char* what, const T& actual, const T& expected)
{
    if (actual != expected)
        report << what << " differs\n";
}

std::string HostileMemoryTest::RunLimited(const MemoryCase& c)
{
    const std::string outline = dir.File("bd.txt");
    const std::string attributes = dir.File("bd.ini");
    const ChildResult child = RunInChild([&] {
        std::ostringstream report;
        // Painting runs on a pool of threads that a forked child starts afresh; start them before the limit, or
        // a thread that cannot start leaves the paint waiting for it forever.
        form->show();
        form->repaint();
        QCoreApplication::processEvents();
        const std::size_t limit = AddressSpaceInUse() + c.headroom;
        const rlimit bound{limit, limit};
        c.make(outline, attributes, limit);
        if (setrlimit(RLIMIT_AS, &bound) != 0)
            report << "setrlimit failed\n";
        form->Button1->click();
        std::string error = c.error;
        if (const std::size_t at = error.find("$BD"); at != std::string::npos)
            error.replace(at, 3, outline);
        Compare(report, "count message", messages, c.messages);
        const std::vector<std::string> expected = error.empty() ? std::vector<std::string>{} : std::vector{error};
        if (errors != expected) {
            for (const std::string& text : errors)
                report << "error box: " << text << "\n";
            report << "expected: " << error << "\n";
        }
        if (c.check)
            report << c.check();

        std::filesystem::remove(outline);
        std::filesystem::remove(attributes);
        messages.clear();
        errors.clear();
        Load("A\n\tB\n", "[associations]\nitem1=B\n[values]\nitem1=vB\n");
        Search("vB");
        Compare(report, "messages of the load and search after", messages, std::vector<std::string>{"2", "A -> B    "});
        Compare(report, "errors after", errors, std::vector<std::string>{});
        return report.str();
    });
    std::filesystem::remove(attributes);
    std::string report = child.output;
    if (!child.Succeeded())
        report += "the child " + child.Describe() + "\n";
    return report;
}

TEST_P(HostileMemoryTest, ClearErrorAndTheWindowGoesOn)
{
    // The sanitizer reserves terabytes of address space for its shadow memory, so no limit leaves it room.
    if (kAddressSanitizer)
        GTEST_SKIP() << "an address space limit and AddressSanitizer do not go together";
    EXPECT_EQ(RunLimited(GetParam()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Limits, HostileMemoryTest,
    testing::Values(
        // Real text that does not fit; a small limit, so that the file need not be large.
        MemoryCase{"outline larger than memory",
                   [](const std::string& outline, const std::string&, std::size_t) {
                       WriteRepeated(outline, "", "x\n", std::size_t{48} << 20, "");
                   },
                   {},
                   "Not enough memory to read file \"$BD\"",
                   {},
                   std::size_t{64} << 20},
        // The content ends at the first NUL, so gigabytes of zeros need no memory.
        MemoryCase{"sparse outline larger than memory",
                   [](const std::string& outline, const std::string&, std::size_t limit) {
                       WriteSparse(outline, limit + (std::size_t{1} << 30));
                   },
                   {"0"},
                   ""},
        // The content fits, but not a node for each of its lines.
        MemoryCase{"more lines than memory holds nodes",
                   [](const std::string& outline, const std::string&, std::size_t) {
                       WriteRepeated(outline, "", "\n", kHeadroom / 8, "");
                   },
                   {},
                   "Unable to insert an item.",
                   []() -> std::string {
                       const std::int32_t count = Form1->TreeView1->Items()->Count();
                       if (count > 0 && count < static_cast<std::int32_t>(kHeadroom / 8))
                           return ShowTheTree();
                       return "the tree holds " + std::to_string(count) + " nodes, not those placed before\n";
                   }},
        // The tree takes the nodes but not the attribute table, and the view has no room left to lay them out.
        MemoryCase{"more top-level nodes than the view can lay out",
                   [](const std::string& outline, const std::string&, std::size_t) {
                       WriteRepeated(outline, "", "\n", 20'000'000, "");
                   },
                   {"20000000"},
                   "Out of memory.",
                   ShowTheTree,
                   std::size_t{1000} << 20},
        // The tree and the table fit, but not a layout of the node's children.
        MemoryCase{"node with more children than the view can lay out",
                   [](const std::string& outline, const std::string&, std::size_t) {
                       WriteRepeated(outline, "A\n", "\tb\n", kWideChildren, "");
                   },
                   {std::to_string(kWideChildren + 1)},
                   "",
                   OpenTheWideNode,
                   std::size_t{1000} << 20},
        // Read a round at a time, the file needs memory only for the values that the entries take.
        MemoryCase{"attribute file larger than memory",
                   [](const std::string& outline, const std::string& attributes, std::size_t limit) {
                       WriteFile(outline, "A\n\tB\n");
                       WriteFile(attributes, "[associations]\nitem1=B\n[values]\nitem1=vB\n");
                       std::filesystem::resize_file(attributes, limit + (std::size_t{1} << 30));
                   },
                   {"2"},
                   "",
                   [] { return EntriesAreTheFiles(); }},
        // Dense: every byte is read, a chunk at a time, and only the values are kept.
        MemoryCase{"attribute file of comments larger than memory",
                   [](const std::string& outline, const std::string& attributes, std::size_t) {
                       WriteFile(outline, "A\n\tB\n");
                       WriteRepeated(attributes, "[associations]\nitem1=B\n", "; " + std::string(60, 'c') + "\n",
                                     (kHeadroom + (std::size_t{64} << 20)) / 63, "[values]\nitem1=vB\n");
                   },
                   {"2"},
                   "",
                   [] { return EntriesAreTheFiles(); }},
        // A line is kept as a chunk and what its value keeps, however long it is.
        MemoryCase{"attribute line longer than memory",
                   [](const std::string& outline, const std::string& attributes, std::size_t) {
                       WriteFile(outline, "A\n\tB\n");
                       WriteRepeated(attributes, "[associations]\nitem1=B\n[values]\nitem1=vB", "v",
                                     kHeadroom + (std::size_t{64} << 20), "\n");
                   },
                   {"2"},
                   "",
                   [] { return EntriesAreTheFiles("vB" + std::string(2045, 'v')); }},
        // The tree fits, but not the table beside it.
        MemoryCase{"table larger than memory",
                   [](const std::string& outline, const std::string&, std::size_t) {
                       WriteRepeated(outline, "", "\n", kTableLines, "");
                   },
                   {std::to_string(kTableLines)},
                   "Out of memory.",
                   CountZeroAndSearchWorks}),
    [](const testing::TestParamInfo<MemoryCase>& param) { return TestName(param.param.name); });

} // namespace
