#include "TestFiles.h"

#include "knowledge/AttributeTable.h"
#include "knowledge/LoadCommand.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/TTreeNodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Answers every message box at once and remembers what it showed and what the table held at that moment.
class LoadCommandTest : public testing::Test {
protected:
    void SetUp() override
    {
        DialogPresenter answering;
        answering.messageBox = [this](std::string_view text) {
            messages.emplace_back(text);
            tableSizeAtMessage = AttributeTable.empty() ? -1 : static_cast<int>(AttributeTable[0].size());
            nodeCountAtMessage = NodeCount;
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

    std::vector<std::string> messages;
    int tableSizeAtMessage = -2;
    int nodeCountAtMessage = -2;
    TempDir dir;
    TTreeNodes items;

private:
    DialogPresenter previous_;
};

TEST_F(LoadCommandTest, LoadsTreeCountsThenReadsTheTable)
{
    const AttributeFileBesideProgram ini("[associations]\nitem0=A\nitem1=C\nitem3=D\nitem4=beyond\n"
                                         "[parameters]\nitem0=pA\nitem1=pC\n"
                                         "[values]\nitem0=vA\nitem1=vC\nitem05=five\n");
    dir.Write("bd.txt", "A\n\tB\n\t\tC\nD\n");
    const WorkingDirectory cwd(dir.Path());
    ResizeAttributeTable(0);

    LoadKnowledgeBase(items);

    EXPECT_EQ(items.Count(), 4);
    EXPECT_EQ(NodeCount, 4);
    EXPECT_EQ(messages, std::vector<std::string>{"4"});
    EXPECT_EQ(nodeCountAtMessage, 4);
    EXPECT_EQ(tableSizeAtMessage, 0) << "the count is shown before the table is filled";
    ASSERT_EQ(AttributeTable.size(), 3u);
    for (const TextRow& row : AttributeTable)
        EXPECT_EQ(row.size(), 4u);
    EXPECT_EQ(Entry(0), "A|pA|vA");
    EXPECT_EQ(Entry(1), "C|pC|vC");
    EXPECT_EQ(Entry(2), "||");
    EXPECT_EQ(Entry(3), "D||");

    // Again with the same files: the same state, nothing doubled, the count shown again.
    LoadKnowledgeBase(items);
    EXPECT_EQ(items.Count(), 4);
    EXPECT_EQ(messages, (std::vector<std::string>{"4", "4"}));
    EXPECT_EQ(AttributeTable[0].size(), 4u);
    EXPECT_EQ(Entry(1), "C|pC|vC");
}

TEST_F(LoadCommandTest, EmptyOutlineAndNoAttributeFile)
{
    const AttributeFileBesideProgram noIni;
    dir.Write("bd.txt", "");
    const WorkingDirectory cwd(dir.Path());
    LoadKnowledgeBase(items);
    EXPECT_EQ(messages, std::vector<std::string>{"0"});
    EXPECT_EQ(NodeCount, 0);
    ASSERT_EQ(AttributeTable.size(), 3u);
    for (const TextRow& row : AttributeTable)
        EXPECT_EQ(row.size(), 0u);

    dir.Write("bd.txt", "A\nB\n");
    LoadKnowledgeBase(items);
    EXPECT_EQ(messages.back(), "2");
    EXPECT_EQ(Entry(0), "||");
    EXPECT_EQ(Entry(1), "||");
}

TEST_F(LoadCommandTest, FailedLoadsLeaveCountZeroAndTheTableUnreachable)
{
    const AttributeFileBesideProgram ini("[associations]\nitem0=A\n[values]\nitem0=vA\n");
    dir.Write("bd.txt", "A\nB\n");
    const WorkingDirectory cwd(dir.Path());
    LoadKnowledgeBase(items);
    ASSERT_EQ(NodeCount, 2);

    // A level error: the nodes before the offending line stay.
    dir.Write("bd.txt", "X\n\tY\n\t\t\tZ\n");
    try {
        LoadKnowledgeBase(items);
        ADD_FAILURE() << "no level error";
    } catch (const ETreeViewError& e) {
        EXPECT_EQ(e.Message(), "Invalid level (3) for item \"Z\"");
    }
    EXPECT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Item(1).Text(), "Y");
    EXPECT_EQ(NodeCount, 0);
    EXPECT_EQ(Entry(0), "A||vA") << "the earlier table stays, out of reach of the bound";

    // A missing file: the tree is empty.
    std::remove("bd.txt");
    try {
        LoadKnowledgeBase(items);
        ADD_FAILURE() << "no open error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + dir.Path() + "/bd.txt\". No such file or directory");
    }
    EXPECT_EQ(items.Count(), 0);
    EXPECT_EQ(NodeCount, 0);
    EXPECT_EQ(messages, std::vector<std::string>{"2"}) << "no count message after a failure";

    dir.Write("bd.txt", "A\n");
    LoadKnowledgeBase(items);
    EXPECT_EQ(NodeCount, 1);
    EXPECT_EQ(Entry(0), "A||vA");
}

TEST_F(LoadCommandTest, AttributeFileIsBesideTheProgramNotInTheWorkingDirectory)
{
    EXPECT_EQ(AttributeFilePath(), ProgramDirectory() + "/bd.ini");
    const AttributeFileBesideProgram ini("[associations]\nitem0=from program folder\n");
    dir.Write("bd.ini", "[associations]\nitem0=from working directory\n");
    dir.Write("bd.txt", "A\n");
    const WorkingDirectory cwd(dir.Path());
    LoadKnowledgeBase(items);
    EXPECT_EQ(Entry(0), "from program folder||");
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
    const AttributeFileBesideProgram ini("[values]\nitem0=v\n");
    const WorkingDirectory cwd(dir.Path());

    dir.Write("bd.txt", "A\n");
    LoadKnowledgeBase(items);
    EXPECT_EQ(events, (std::vector<std::string>{"busy", "normal", "message 1", "busy", "normal"}));

    events.clear();
    dir.Write("bd.txt", "A\n\t\tB\n");
    EXPECT_THROW(LoadKnowledgeBase(items), ETreeViewError);
    EXPECT_EQ(events, (std::vector<std::string>{"busy", "normal"}));
    SetDialogPresenter(previous);
}

TEST_F(LoadCommandTest, LongValueIsCut)
{
    const AttributeFileBesideProgram ini("[values]\nitem0=" + std::string(3000, 'v') + "\n");
    dir.Write("bd.txt", "A\n");
    const WorkingDirectory cwd(dir.Path());
    LoadKnowledgeBase(items);
    EXPECT_EQ(AttributeTable[values][0], std::string(2047, 'v'));
}

} // namespace
