#include "WindowFixture.h"

#include "widgets/TreeNodesModel.h"

namespace {

// The search button of the real window: its handler passes the tree, the search box's text and the list.
class SearchWindowTest : public WindowFixture {};

TEST_F(SearchWindowTest, LabelEditedInTheViewIsFoundByItsNewTextOnly)
{
    Load("A\n\tB\n\t\tC\nD\n", "[associations]\nitem0=A\n[parameters]\nitem0=pA\n[values]\nitem0=vA\n");
    TreeNodesModel* model = form->TreeView1->NodesModel();
    const QModelIndex b = model->index(0, 0, model->index(0, 0));
    ASSERT_EQ(b.data().toString(), "B");
    ASSERT_TRUE(model->setData(b, QStringLiteral("Bee")));
    Search("B");
    EXPECT_EQ(messages.back(), "no_name");
    EXPECT_TRUE(ListLines().empty());
    Search("Bee");
    EXPECT_EQ(messages.back(), "A -> Bee    ");
    EXPECT_EQ(ListLines(),
              (std::vector<std::string>{"A", ">> pA : vA", std::string(24, '-'), "Bee", ">> ", std::string(24, '-')}));
    EXPECT_EQ(form->ListBox1->model()->rowCount(), 6) << "the list shows the lines the command wrote";
}

} // namespace
