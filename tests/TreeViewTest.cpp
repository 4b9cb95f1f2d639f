// The tree view under the keyboard: the label editor's keys, and keys that expand.
#include "WindowFixture.h"

#include <QLineEdit>
#include <QPointer>

namespace {

class TreeViewTest : public WindowFixture {
protected:
    void ShowAndActivate()
    {
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Opens the label editor on the node of row `row` at the top level with F2, as the user does.
    QLineEdit* EditWithF2(int row)
    {
        TTreeView* tree = form->TreeView1;
        tree->setFocus();
        tree->setCurrentIndex(tree->model()->index(row, 0));
        QTest::keyClick(tree, Qt::Key_F2);
        return qobject_cast<QLineEdit*>(QApplication::focusWidget());
    }

    [[nodiscard]] std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        const TTreeNodes* items = form->TreeView1->Items();
        for (std::int32_t i = 0; i < items->Count(); ++i)
            texts.emplace_back(items->Item(i).Text());
        return texts;
    }

    [[nodiscard]] bool Editing() const
    {
        for (const QLineEdit* editor : form->TreeView1->findChildren<QLineEdit*>())
            if (editor->isVisible())
                return true;
        return false;
    }
};

TEST_F(TreeViewTest, TabInTheLabelEditorConfirmsAndMovesTheFocusAlongTheWindow)
{
    ShowAndActivate();
    Load("A\nB\nC\n");
    const struct {
        const char* name;
        int row;
        Qt::Key key;
        QWidget* focusAfter;
        std::vector<std::string> texts;
    } cases[] = {
        {"Tab", 0, Qt::Key_Tab, form->Button1, {"Az", "B", "C"}},
        {"Shift+Tab", 1, Qt::Key_Backtab, form->ListBox1, {"Az", "Bz", "C"}},
    };
    for (const auto& c : cases) {
        QLineEdit* editor = EditWithF2(c.row);
        ASSERT_NE(editor, nullptr) << c.name;
        editor->end(false);
        QTest::keyClicks(editor, "z");
        QTest::keyClick(editor, c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !Editing(); })) << c.name << ": the editor stays open";
        EXPECT_EQ(QApplication::focusWidget(), c.focusAfter) << c.name;
        // Whatever is typed next goes to that control, not into an editor on another node.
        QTest::keyClicks(QApplication::focusWidget(), "q");
        EXPECT_EQ(Texts(), c.texts) << c.name;
        EXPECT_FALSE(Editing()) << c.name;
    }
}

} // namespace
