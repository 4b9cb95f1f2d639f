#include "knowledge/OutlineLoader.h"
#include "platform/Exceptions.h"
#include "platform/TTreeNodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
    LoadOutline(items, "A\n\tB\nC\n");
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
    LoadOutline(items, "A\n\tB\n\t\tC\n\tD\nE\n\tF\n");
    EXPECT_EQ(items.ChildCount(TTreeNodes::kNoNode), 2);
    EXPECT_EQ(items.Child(TTreeNodes::kNoNode, 0), 0);
    EXPECT_EQ(items.Child(TTreeNodes::kNoNode, 1), 4);
    EXPECT_EQ(items.ChildCount(0), 2);
    EXPECT_EQ(items.Child(0, 0), 1);
    EXPECT_EQ(items.Child(0, 1), 3);
    EXPECT_EQ(items.Child(1, 0), 2);
    EXPECT_EQ(items.ChildCount(2), 0);
    EXPECT_EQ(items.Child(4, 0), 5);
    for (std::int32_t i = 0; i < items.Count(); ++i)
        EXPECT_EQ(items.Child(items.Parent(i), items.Row(i)), i);
}

TEST(TreeNodes, ClearRemovesEverythingAndTellsTheViewOnce)
{
    TTreeNodes items;
    RecordingObserver observer;
    items.SetObserver(&observer);
    items.BeginUpdate();
    LoadOutline(items, "A\n\tB\n");
    items.Clear();
    LoadOutline(items, "X\n");
    items.EndUpdate();
    EXPECT_EQ(observer.events, (std::vector<std::string>{"about", "changed"}));
    EXPECT_EQ(items.Count(), 1);
    EXPECT_EQ(items.ChildCount(TTreeNodes::kNoNode), 1);
    items.Clear();
    items.Clear();
    EXPECT_EQ(items.Count(), 0);
    EXPECT_EQ(items.ChildCount(TTreeNodes::kNoNode), 0);
    items.SetObserver(nullptr);
}

TEST(TreeNodes, EditedTextReplacesTheOldOne)
{
    TTreeNodes items;
    LoadOutline(items, "A\n\tB\nC\n");
    items.SetText(1, "a much longer text than before");
    items.SetText(2, "");
    EXPECT_EQ(items.Item(1).Text(), "a much longer text than before");
    EXPECT_EQ(items.Item(2).Text(), "");
    items.SetText(1, "B2");
    EXPECT_EQ(items.Item(1).Text(), "B2");
    EXPECT_EQ(items.Item(0).Text(), "A");
}

} // namespace
