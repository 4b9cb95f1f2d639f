/*
 * Checks the node store on its own, without a window: the bounds of its index, parent and child
 * places, edited texts and the notices sent to an observer. Nodes are numbered from 0 in outline
 * order, whatever their depth, and kNoNode stands in as the parent of the top nodes. The outlines
 * go through the loader, so the tests cover the store as a load leaves it and then change it
 * directly.
 */
#include "OutlineText.h"
#include "knowledge/OutlineLoader.h"
#include "platform/Exceptions.h"
#include "platform/TTreeNodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the notices in the order they arrive: "about" before a reset, "changed" after it.
class RecordingObserver : public StoreObserver {
public:
    void AboutToReset() override { events.push_back("about"); }
    void Reset() override { events.push_back("changed"); }
    std::vector<std::string> events;
};

TEST(TreeNodes, ItemOutsideTheCountIsAnInvalidIndex)
{
    TTreeNodes items;
    EXPECT_THROW((void)items.Item(0), ETreeViewError);
    LoadOutlineText(items, "A\n\tB\nC\n");
    // With three nodes the valid indexes are 0 to 2, so these are the nearest ones outside on
    // either side.
    for (const std::int32_t bad : {-1, 3}) {
        try {
            (void)items.Item(bad);
            ADD_FAILURE() << bad;
        } catch (const ETreeViewError& e) {
            EXPECT_EQ(e.Message(), "Invalid index");
        }
    }
    // Repeated and neighbouring requests give the same nodes as fresh ones.
    const std::vector<std::int32_t> order{0, 1, 2, 1, 1, 0, 2};
    for (const std::int32_t i : order)
        EXPECT_TRUE(items.Item(i) == TTreeNode(&items, i)) << i;
    EXPECT_EQ(items.Item(1).Text(), "B");
}

TEST(TreeNodes, ChildIndexFollowsOutlineOrder)
{
    TTreeNodes items;
    LoadOutlineText(items, "A\n\tB\n\t\tC\n\tD\nE\n\tF\n");
    // The numbers run A 0, B 1, C 2, D 3, E 4, F 5. A's second child is therefore 3, since C lies
    // between as a child of B.
    EXPECT_EQ(items.ChildCount(TTreeNodes::kNoNode), 2);
    EXPECT_EQ(items.Child(TTreeNodes::kNoNode, 0), 0);
    EXPECT_EQ(items.Child(TTreeNodes::kNoNode, 1), 4);
    EXPECT_EQ(items.ChildCount(0), 2);
    EXPECT_EQ(items.Child(0, 0), 1);
    EXPECT_EQ(items.Child(0, 1), 3);
    EXPECT_EQ(items.Child(1, 0), 2);
    EXPECT_EQ(items.ChildCount(2), 0);
    EXPECT_EQ(items.Child(4, 0), 5);
    // Parent and Row together must lead back to the same node through Child, for top nodes as
    // well.
    for (std::int32_t i = 0; i < items.Count(); ++i)
        EXPECT_EQ(items.Child(items.Parent(i), items.Row(i)), i);
}

TEST(TreeNodes, ClearRemovesEverythingAndTellsTheViewOnce)
{
    TTreeNodes items;
    RecordingObserver observer;
    items.SetObserver(&observer);
    // The outer update spans both loads and the clear, so the observer hears of a single reset for
    // all three.
    items.BeginUpdate();
    LoadOutlineText(items, "A\n\tB\n");
    items.Clear();
    LoadOutlineText(items, "X\n");
    items.EndUpdate();
    EXPECT_EQ(observer.events, (std::vector<std::string>{"about", "changed"}));
    EXPECT_EQ(items.Count(), 1);
    EXPECT_EQ(items.ChildCount(TTreeNodes::kNoNode), 1);
    items.Clear();
    items.Clear();
    EXPECT_EQ(items.Count(), 0);
    EXPECT_EQ(items.ChildCount(TTreeNodes::kNoNode), 0);
    // The observer is declared after the store and so destroyed before it; detaching it leaves the
    // store no pointer to a dead object.
    items.SetObserver(nullptr);
}

TEST(TreeNodes, EditedTextReplacesTheOldOne)
{
    TTreeNodes items;
    LoadOutlineText(items, "A\n\tB\nC\n");
    items.SetText(1, "a much longer text than before");
    items.SetText(2, "");
    EXPECT_EQ(items.Item(1).Text(), "a much longer text than before");
    EXPECT_EQ(items.Item(2).Text(), "");
    items.SetText(1, "B2");
    EXPECT_EQ(items.Item(1).Text(), "B2");
    EXPECT_EQ(items.Item(0).Text(), "A");
    // Texts that are edited texts themselves: a shorter one written over its own bytes, a longer one copied
    // while the edited texts grow.
    items.SetText(1, items.Text(1).substr(1));
    EXPECT_EQ(items.Item(1).Text(), "2");
    items.SetText(2, items.Text(0));
    items.SetText(0, std::string(5000, 'x'));
    // Text(0) is now itself an edited text of 5000 bytes. Storing the copy can move the memory it
    // sits in, so the source has to stay readable until its bytes are copied.
    items.SetText(2, items.Text(0));
    EXPECT_EQ(items.Item(2).Text(), std::string(5000, 'x'));
    EXPECT_EQ(items.Item(1).Text(), "2");
}

// Texts and places of many nodes, each node with a text of its own.
TEST(TreeNodes, ManyNodesKeepTheirTextsAndPlaces)
{
    std::string outline;
    std::vector<std::string> texts;
    // Depth cycles through 0, 1 and 2, so no line is more than one level deeper than the line
    // before. Node 8, for example, is "x8" at level 2: 8 % 7 gives one x and 8 % 3 gives the
    // depth.
    for (int i = 0; i < 20'000; ++i) {
        texts.push_back(std::string(static_cast<std::size_t>(i % 7), 'x') + std::to_string(i));
        outline += std::string(i == 0 ? 0 : static_cast<std::size_t>(i % 3), '\t') + texts.back() + "\n";
    }
    TTreeNodes items;
    LoadOutlineText(items, outline);
    ASSERT_EQ(items.Count(), 20'000);
    for (std::int32_t i = 0; i < items.Count(); ++i) {
        ASSERT_EQ(items.Text(i), texts[static_cast<std::size_t>(i)]) << i;
        ASSERT_EQ(items.Child(items.Parent(i), items.Row(i)), i);
    }
}

// A text too long for a node's record (16 MiB and more) is held aside, between texts that are not.
TEST(TreeNodes, TextsLongerThanTheRecordHoldsKeepEveryByte)
{
    const std::string longText = "L" + std::string(std::size_t{16} << 20, 'x') + "M";
    // The longest text that the record holds, and the shortest two that it does not.
    for (const std::size_t length : {(std::size_t{16} << 20) - 3, (std::size_t{16} << 20) - 2, std::size_t{16} << 20}) {
        // The lengths come to 16,777,213, 16,777,214 and 16,777,216 bytes. The short B stands
        // between two such texts, so a wrong length or place for the first would show in the nodes
        // after it.
        const std::string text = longText.substr(0, length);
        TTreeNodes items;
        LoadOutlineText(items, "A\n\t" + text + "\n\t\tB\n" + text + "\n");
        ASSERT_EQ(items.Count(), 4) << length;
        EXPECT_EQ(items.Text(1), text) << length;
        EXPECT_EQ(items.Text(2), "B");
        EXPECT_EQ(items.Text(3), text) << length;
        EXPECT_EQ(items.Level(2), 2);
        EXPECT_EQ(items.Row(3), 1);
        // Replacing one long text with a short one must leave the equally long text of node 1
        // untouched.
        items.SetText(3, "edited");
        EXPECT_EQ(items.Text(3), "edited");
        EXPECT_EQ(items.Text(1), text);
    }
}

} // namespace
