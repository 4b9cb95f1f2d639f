/*
 * Drives the tree of the real window through its model, its label editor and its tooltips. A load
 * fills the node store, the model answers the view from it, and a confirmed edit goes back through
 * the model into the store, where the tests read the bytes. Tests that type need the window
 * active, since the editor is found as the focus widget; the tooltip tests show the window and
 * send the help event to the viewport themselves, without waiting for a hover.
 */
#include "WindowFixture.h"

#include "widgets/LabelDelegate.h"

#include <QAbstractItemModelTester>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QToolTip>

namespace {

class TreeModelTest : public WindowFixture {};

// The tooltip's text, its lines joined again.
QString ToolTipText() { return QToolTip::text().remove(QStringLiteral("<br>\n")); }

TEST_F(TreeModelTest, ModelPassesTheCheckerThroughLoadsAndClears)
{
    // Made before the first load, because it checks the model at each change the model signals. In
    // Fatal mode an inconsistent answer ends the program at once.
    QAbstractItemModelTester tester(form->TreeView1->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // An empty line is a node with empty text, and a line with a lone tab is a child of it. The
    // top level is therefore A, E and the empty node, and the last has one child.
    Load("A\n\tB\n\t\tC\n\tD\nE\n\n\t\n");
    const QAbstractItemModel* model = form->TreeView1->model();
    ASSERT_EQ(model->rowCount(), 3);
    const QModelIndex a = model->index(0, 0);
    ASSERT_EQ(model->rowCount(a), 2);
    const QModelIndex d = model->index(1, 0, a);
    EXPECT_EQ(d.data().toString(), "D");
    // Indexes are equal when row, column, internal id and model agree, so the parent worked out
    // from D must match the index reached from the top.
    EXPECT_EQ(d.parent(), a);
    EXPECT_EQ(model->index(0, 0, model->index(0, 0, a)).data().toString(), "C");
    EXPECT_EQ(model->rowCount(model->index(2, 0)), 1);
    form->TreeView1->Items()->Clear();
    EXPECT_EQ(model->rowCount(), 0);
    Load("X\n");
    EXPECT_EQ(model->rowCount(), 1);
}

TEST_F(TreeModelTest, MarkupInTextsIsShownAsText)
{
    Load("<b>bold</b>\n\t<img src=x>\n\t\t&amp;\n", "[associations]\nitem0=<b>bold</b>\n[values]\nitem0=<i>v</i>\n");
    const QAbstractItemModel* model = form->TreeView1->model();
    EXPECT_EQ(model->index(0, 0).data().toString(), "<b>bold</b>");
    // The search takes the five characters as they stand; if either side decoded the entity, the
    // node would not be found.
    Search("&amp;");
    EXPECT_EQ(ListLines()[0], "<b>bold</b>");
    EXPECT_EQ(ListLines()[1], ">>  : <i>v</i>");
    EXPECT_EQ(form->ListBox1->model()->index(0, 0).data().toString(), "<b>bold</b>");
    EXPECT_EQ(messages.back(), "<b>bold</b> -> <img src=x> -> &amp;    ");
}

TEST_F(TreeModelTest, LabelEditInTheViewChangesTheNode)
{
    ASSERT_TRUE(ShowAndActivate());
    Load("A\n\tB\n");
    TTreeView* tree = form->TreeView1;
    tree->setFocus();
    const QModelIndex a = tree->model()->index(0, 0);
    tree->setCurrentIndex(a);
    // Counts over the whole test: 0 after the abandoned edit, 1 after the confirmed one, and still
    // 1 after confirming an unchanged text.
    QSignalSpy changes(tree->model(), &QAbstractItemModel::dataChanged);

    QTest::keyClick(tree, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Alpha");
    QTest::keyClick(editor, Qt::Key_Escape);
    // Lets a queued commit run, if there were one, before the checks that Escape changed nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(tree->Items()->Item(0).Text(), "A") << "Escape abandons the edit";
    EXPECT_EQ(changes.count(), 0);

    QTest::keyClick(tree, Qt::Key_F2);
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Alpha");
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor commits from a queued call.
    EXPECT_TRUE(QTest::qWaitFor([tree] { return tree->Items()->Item(0).Text() == "Alpha"; }));
    EXPECT_EQ(tree->Items()->Item(1).Text(), "B");
    // The view redraws the one row that changed.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].value<QModelIndex>(), a);
    EXPECT_EQ(changes[0][1].value<QModelIndex>(), a);
    EXPECT_TRUE(changes[0][2].value<QList<int>>().contains(Qt::DisplayRole));

    // Confirming the text as it stands changes nothing.
    QTest::keyClick(tree, Qt::Key_F2);
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // Becomes null when the view deletes the editor, so the wait below can ask whether it is gone
    // or hidden without touching a deleted object.
    const QPointer<QLineEdit> open(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&open] { return open.isNull() || !open->isVisible(); }));
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(TreeModelTest, ConfirmingALongLabelUnchangedKeepsItWhole)
{
    ASSERT_TRUE(ShowAndActivate());
    // Beyond Qt's own limit of 32767 characters, and the longest label the editor opens on.
    for (const std::size_t length : {std::size_t{40000}, LabelDelegate::kMaxEditedBytes}) {
        // One byte for each character, so the byte limit and the character limit can be tried with
        // the same number. An editor left at Qt's limit would cut the 40000 to 32767 and store the
        // rest as lost on Return.
        const std::string label(length, 'x');
        Load(label + "\n");
        TTreeView* tree = form->TreeView1;
        tree->setFocus();
        tree->setCurrentIndex(tree->model()->index(0, 0));
        QTest::keyClick(tree, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << length;
        const QPointer<QLineEdit> open(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor commits from a queued call, then closes.
        EXPECT_TRUE(QTest::qWaitFor([&open] { return open.isNull() || !open->isVisible(); }));
        EXPECT_EQ(tree->Items()->Item(0).Text().size(), label.size());
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(TreeModelTest, UnchangedEditKeepsBytesTheLocaleCannotShow)
{
    // The byte E9 followed by a line end is not valid UTF-8, so the text the model shows cannot be
    // turned back into it.
    Load("caf\xE9\nok\n");
    QAbstractItemModel* model = form->TreeView1->model();
    const QModelIndex first = model->index(0, 0);
    // Writing back the shown text must count as no change; encoding it again would replace the
    // byte E9 in the store.
    ASSERT_TRUE(model->setData(first, first.data()));
    EXPECT_EQ(form->TreeView1->Items()->Item(0).Text(), "caf\xE9");
    // This text differs from the one shown, so it is stored, and its last letter becomes the two
    // bytes C3 A9.
    ASSERT_TRUE(model->setData(first, QString::fromUtf8("café")));
    EXPECT_EQ(form->TreeView1->Items()->Item(0).Text(), "caf\xC3\xA9");
}

TEST_F(TreeModelTest, TooltipOnlyForACutLabelAndAsPlainText)
{
    form->show();
    Load("short\n<b>" + std::string(300, 'w') + "</b>\n");
    TTreeView* tree = form->TreeView1;
    const QRect shortRow = tree->visualRect(tree->model()->index(0, 0));
    const QRect longRow = tree->visualRect(tree->model()->index(1, 0));

    // The short row comes first: a tooltip still up from the long row would make the check for
    // none fail.
    QHelpEvent onShort(QEvent::ToolTip, shortRow.center(), tree->viewport()->mapToGlobal(shortRow.center()));
    QApplication::sendEvent(tree->viewport(), &onShort);
    EXPECT_FALSE(QToolTip::isVisible());

    QHelpEvent onLong(QEvent::ToolTip, longRow.center(), tree->viewport()->mapToGlobal(longRow.center()));
    QApplication::sendEvent(tree->viewport(), &onLong);
    ASSERT_TRUE(QToolTip::isVisible());
    // The tags must arrive escaped, or Qt would take them for rich text and show the label in bold
    // without them.
    EXPECT_TRUE(ToolTipText().contains("&lt;b&gt;" + QString(300, 'w') + "&lt;/b&gt;"));
    QToolTip::hideText();
}

TEST_F(TreeModelTest, LineAndParagraphSeparatorsAreDrawnOnOneLineWithATooltip)
{
    form->show();
    // Wide enough for the second row to be cut and so get a tooltip. The literals below are split
    // after an escape because b and c are hex digits: "\xA8b" would be read as a single escape.
    const std::string wide(300, 'w');
    // U+2028 and U+2029 in UTF-8, the locale's character set here.
    Load("a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c\n"
         "x\xE2\x80\xA8" +
         wide + "\nplain\n");
    TTreeView* tree = form->TreeView1;
    const QAbstractItemModel* model = tree->model();
    EXPECT_EQ(model->index(0, 0).data().toString(), "a b c");
    EXPECT_EQ(model->index(0, 0).data(Qt::EditRole).toString(), QString::fromUtf8("a\u2028b\u2029c"))
        << "an edit starts from the whole text";
    // A separator left in the drawn text would start a second line and make its row taller than
    // the plain one.
    EXPECT_EQ(tree->sizeHintForIndex(model->index(1, 0)).height(), tree->sizeHintForIndex(model->index(2, 0)).height());

    const QRect row = tree->visualRect(model->index(1, 0));
    QHelpEvent help(QEvent::ToolTip, row.center(), tree->viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(tree->viewport(), &help);
    ASSERT_TRUE(QToolTip::isVisible());
    // The tooltip has a space in place of the separator too, as the row does.
    EXPECT_TRUE(ToolTipText().contains("x " + QString::fromStdString(wide)));
    QToolTip::hideText();
}

// A tooltip is a window of its own, and stays inside the screen: a label wider than the screen is shown on as
// many lines as it needs, and one that needs more than the screen holds is cut with "…" after the last.
TEST_F(TreeModelTest, TooltipOfALongLabelStaysInsideTheScreen)
{
    form->show();
    const struct {
        const char* name;
        std::size_t length;
        bool whole;
    } cases[] = {{"wider than the screen", 3000, true}, {"more than the screen holds", 100'000, false}};
    TTreeView* tree = form->TreeView1;
    for (const auto& c : cases) {
        // A single word with no blank in it, so the line breaks of the tooltip have to fall inside
        // the word.
        Load(std::string(c.length, 'x') + "\n");
        const QModelIndex label = tree->model()->index(0, 0);
        const QRect row = tree->visualRect(label);
        QHelpEvent help(QEvent::ToolTip, row.center(), tree->viewport()->mapToGlobal(row.center()));
        QApplication::sendEvent(tree->viewport(), &help);
        ASSERT_TRUE(QToolTip::isVisible()) << c.name;
        const QString text = ToolTipText();
        // With the breaks taken out, 3000 characters must be found in one piece, while of 100,000
        // a part is missing and the text ends with the ellipsis.
        EXPECT_EQ(text.contains(label.data().toString()), c.whole) << c.name;
        EXPECT_EQ(text.endsWith(QStringLiteral("\u2026</p>")), !c.whole) << c.name;
        const QWidget* tip = nullptr;
        // QToolTip gives no access to its window, so it is looked up among the visible top-level
        // widgets by its window type.
        for (const QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->windowType() == Qt::ToolTip)
                tip = window;
        ASSERT_NE(tip, nullptr) << c.name;
        // The frame is compared with the available area, which leaves out what the desktop
        // reserves, such as a panel.
        EXPECT_TRUE(tip->screen()->availableGeometry().contains(tip->frameGeometry()))
            << c.name << ": " << tip->width() << "x" << tip->height() << " at " << tip->x() << "," << tip->y();
        QToolTip::hideText();
    }
}

} // namespace
