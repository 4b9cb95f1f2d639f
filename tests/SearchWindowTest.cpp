#include "WindowFixture.h"

#include "widgets/TreeNodesModel.h"

#include <QAbstractItemModel>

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

// A session with no locale set runs in the C locale, whose character set is ASCII: the files' texts are still
// read and shown as UTF-8, and what is typed goes back to the same bytes, in the search box and the label editor.
TEST_F(SearchWindowTest, Utf8FilesAreShownAndSearchedInTheCLocale)
{
    const LocaleScope c("C");
    ASSERT_TRUE(c.Valid());
    Load("Caf\u00e9\n\tNa\u00efve \u00a0x\n",
         "[associations]\nitem0=Caf\u00e9\nitem1=Na\u00efve \u00a0x\n[parameters]\nitem1=\u00e9t\u00e9\n"
         "[values]\nitem1=\u00fcber\n");
    ASSERT_EQ(messages, std::vector<std::string>{"2"});
    TreeNodesModel* model = form->TreeView1->NodesModel();
    const QModelIndex top = model->index(0, 0);
    EXPECT_EQ(top.data().toString(), QString::fromUtf8("Caf\u00e9"));
    EXPECT_EQ(model->index(0, 0, top).data().toString(), QString::fromUtf8("Na\u00efve \u00a0x"));

    Search(QString::fromUtf8("Na\u00efve \u00a0x"));
    EXPECT_EQ(messages.back(), "Caf\u00e9 -> Na\u00efve \u00a0x    ");
    EXPECT_EQ(ListLines()[3], "Na\u00efve \u00a0x");
    EXPECT_EQ(ListLines()[4], ">> \u00e9t\u00e9 : \u00fcber");
    EXPECT_EQ(form->ListBox1->model()->index(4, 0).data().toString(),
              QString::fromUtf8(">> \u00e9t\u00e9 : \u00fcber"));

    ASSERT_TRUE(model->setData(top, QString::fromUtf8("Cr\u00e8me")));
    EXPECT_EQ(form->TreeView1->Items()->Item(0).Text(), "Cr\u00e8me");
    Search(QString::fromUtf8("Cr\u00e8me"));
    EXPECT_EQ(messages.back(), "Cr\u00e8me    ");
}

} // namespace
