// What assistive technology reads of the window: plain texts without drawing marks, a node's children, the box's
// text.
#include "WindowFixture.h"

#include "widgets/Accessibility.h"
#include "widgets/MessageDialog.h"
#include "widgets/QtDialogs.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <vector>

namespace {

TEST(AccessibleText, DropsTheCharactersThatOnlySteerDrawing)
{
    const struct {
        QString shown;
        QString read;
    } cases[] = {
        {QString::fromUtf8("\u2068\u05D0\u05D1\u2069 -> \u2066x\u2069 \u2067y\u2069"),
         QString::fromUtf8("\u05D0\u05D1 -> x y")},
        {QString::fromUtf8("a\u202Eb\u202Cc\u200Ed\u200Fe\u061Cf\u00ADg"), "abcdefg"},
        // The joiners shape letters and emoji; a character outside the first plane stays whole.
        {QString::fromUtf8("\U0001F469\u200D\U0001F52C \u0645\u200C\u0627"),
         QString::fromUtf8("\U0001F469\u200D\U0001F52C \u0645\u200C\u0627")},
        {QString::fromUtf8("\U000E0041tag"), "tag"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AccessibleText(c.shown), c.read) << c.shown.toStdString();
}

class AccessibleWindow : public WindowFixture {};

TEST_F(AccessibleWindow, ANodeIsReadWithTheNumberOfItsChildren)
{
    Load("Living\n\tAnimals\n\t\tDog\n\tPlants\n");
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(form->TreeView1);
    ASSERT_NE(tree, nullptr);
    form->TreeView1->expandAll();
    QStringList read;
    for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface* node = tree->child(i);
        if (node->role() != QAccessible::ColumnHeader)
            read << node->text(QAccessible::Name) + " / " + node->text(QAccessible::Description);
    }
    EXPECT_EQ(read, (QStringList{"Living / 2 items", "Animals / 1 item", "Dog / ", "Plants / "}));
}

// The cell that Qt gives assistive technology for the node shown with text, found as a screen reader finds it once
// the view has laid out its rows. With assistive technology on, Qt and the program drop the cells that they keep
// when the rows change; here it is off.
QAccessibleInterface* CellOf(QTreeView* view, const QString& text)
{
    QCoreApplication::processEvents();
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(view)->tableInterface();
    QAccessibleTableModelChangeEvent reset(view, QAccessibleTableModelChangeEvent::ModelReset);
    table->modelChange(&reset);
    for (int row = 0; row < table->rowCount(); ++row)
        if (QAccessibleInterface* cell = table->cellAt(row, 0); cell->text(QAccessible::Name) == text)
            return cell;
    return nullptr;
}

std::string Names(const QList<QAccessibleInterface*>& cells)
{
    QStringList names;
    for (QAccessibleInterface* cell : cells)
        names << cell->text(QAccessible::Name);
    return names.join(", ").toStdString();
}

// The names of the cells that the node's cell lists as its children's.
std::string ChildNodesOf(QTreeView* view, const QString& text)
{
    QAccessibleInterface* cell = CellOf(view, text);
    return cell ? Names(ChildNodes(cell)) : "(no cell)";
}

QModelIndex NodeIndex(QTreeView* view, const QString& path)
{
    QModelIndex index;
    for (const QString& text : path.split('/')) {
        const QAbstractItemModel* model = view->model();
        QModelIndex found;
        for (int row = 0; row < model->rowCount(index) && !found.isValid(); ++row)
            if (model->index(row, 0, index).data().toString() == text)
                found = model->index(row, 0, index);
        index = found;
    }
    return index;
}

TEST_F(AccessibleWindow, AnOpenedNodeListsTheCellsOfItsChildrenInOrder)
{
    ASSERT_TRUE(ShowAndActivate());
    // More nodes than the window shows: children below the view and above it are listed too.
    std::string outline = "Living\n\tAnimals\n\t\tDog\n\t\tCat\n\tPlants\n";
    for (int i = 0; i < 200; ++i)
        outline += "\t\tTree " + std::to_string(i) + "\n";
    outline += "Stones\n";
    Load(outline);
    TTreeView* view = form->TreeView1;
    const std::string trees = [] {
        QStringList names;
        for (int i = 0; i < 200; ++i)
            names << QString("Tree %1").arg(i);
        return names.join(", ").toStdString();
    }();
    const std::string none;
    EXPECT_EQ(ChildNodesOf(view, "Living"), none) << "a closed node";
    view->expand(NodeIndex(view, "Living"));
    EXPECT_EQ(ChildNodesOf(view, "Living"), "Animals, Plants");
    EXPECT_EQ(ChildNodesOf(view, "Animals"), none);
    // An opened child's rows come between its parent's children.
    view->expand(NodeIndex(view, "Living/Animals"));
    view->expand(NodeIndex(view, "Living/Plants"));
    EXPECT_EQ(ChildNodesOf(view, "Living"), "Animals, Plants");
    EXPECT_EQ(ChildNodesOf(view, "Animals"), "Dog, Cat");
    EXPECT_EQ(ChildNodesOf(view, "Plants"), trees);
    EXPECT_EQ(ChildNodesOf(view, "Dog"), none) << "a node without children";
    view->scrollToBottom();
    EXPECT_EQ(ChildNodesOf(view, "Living"), "Animals, Plants");
    EXPECT_EQ(ChildNodesOf(view, "Plants"), trees);
    view->collapse(NodeIndex(view, "Living/Animals"));
    EXPECT_EQ(ChildNodesOf(view, "Living"), "Animals, Plants");
    EXPECT_EQ(ChildNodesOf(view, "Animals"), none);
    // The cell of the current node, which a screen reader is told has the focus.
    view->setFocus();
    view->setCurrentIndex(NodeIndex(view, "Living"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Names(ChildNodes(QAccessible::queryAccessibleInterface(view)->focusChild())), "Animals, Plants");
}

TEST_F(AccessibleWindow, ANodeListsAllItsChildrenOrNoneAboveTheBound)
{
    ASSERT_TRUE(ShowAndActivate());
    for (const int children : {kMaxListedChildren, kMaxListedChildren + 1}) {
        std::string outline = "Living\n";
        for (int i = 0; i < children; ++i)
            outline += "\tChild\n";
        Load(outline);
        form->TreeView1->expandAll();
        QAccessibleInterface* cell = CellOf(form->TreeView1, "Living");
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(ChildNodes(cell).size(), children <= kMaxListedChildren ? children : 0) << children;
    }
}

TEST_F(AccessibleWindow, ListLinesAndNodesReadTheirTextsWithoutIsolationMarks)
{
    // A right-to-left node text, which the drawing isolates in the path and the attribute line.
    const char* outline = "\xD7\x90\xD7\x91\n\t\xD7\x92 x\n";
    Load(outline, "[associations]\nitem0=\xD7\x90\xD7\x91\n[parameters]\nitem0=p\n[values]\nitem0=\xD7\x93\n");
    Search(QString::fromUtf8("\u05D3"));
    ASSERT_FALSE(ListLines().empty());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form->ListBox1);
    ASSERT_NE(list, nullptr);
    QStringList read;
    for (int i = 0; i < list->childCount(); ++i)
        read << list->child(i)->text(QAccessible::Name);
    EXPECT_EQ(read.value(0), QString::fromUtf8("\u05D0\u05D1"));
    EXPECT_EQ(read.value(1), QString::fromUtf8(">> p : \u05D3"));
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(form->TreeView1);
    for (int i = 0; i < tree->childCount(); ++i)
        read << tree->child(i)->text(QAccessible::Name);
    for (const QString& text : read)
        for (const QChar c : text)
            EXPECT_NE(c.category(), QChar::Other_Format) << text.toStdString();
}

TEST_F(AccessibleWindow, TheResultListIsDescribedAsEmptyOnlyWhileItIs)
{
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form->ListBox1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Description), "empty list");
    Load("Living\n\tDog\n", "[associations]\nitem1=Dog\n[parameters]\nitem1=sound\n[values]\nitem1=barks\n");
    Search("barks");
    ASSERT_FALSE(ListLines().empty());
    EXPECT_EQ(list->text(QAccessible::Description), "");
}

// The text that a line edit holds when it takes the focus.
class TextAtFocus : public QObject {
public:
    std::vector<QString> texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            if (const auto* line = qobject_cast<QLineEdit*>(watched))
                texts.push_back(line->text());
        return false;
    }
};

TEST_F(AccessibleWindow, TheLabelEditorTakesTheFocusBeforeItsText)
{
    // Qt announces a widget's focus right after its focus-in event. A screen reader that hears of the editor's
    // text or caret before that takes it for the focus already, and does not announce it when the focus comes.
    ASSERT_TRUE(ShowAndActivate());
    Load("Living\n");
    TTreeView* tree = form->TreeView1;
    tree->setFocus();
    tree->setCurrentIndex(tree->model()->index(0, 0));
    TextAtFocus atFocus;
    qApp->installEventFilter(&atFocus);
    QTest::keyClick(tree, Qt::Key_F2);
    qApp->removeEventFilter(&atFocus);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(atFocus.texts, std::vector<QString>{QString()});
    // Then it has the label, selected, with the caret at its end.
    EXPECT_TRUE(QTest::qWaitFor([editor] { return editor->selectedText() == "Living"; }));
    EXPECT_EQ(editor->cursorPosition(), 6);
}

TEST(AlertText, IsOneRunOfPlainText)
{
    bool seen = false;
    WhenBoxOpens(
        [&](MessageDialog* box) {
            seen = true;
            QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(box)->textInterface();
            ASSERT_NE(text, nullptr);
            const QString read = QString::fromUtf8("\u05D0 -> b    ");
            EXPECT_EQ(text->text(0, -1), read);
            EXPECT_EQ(text->text(2, 4), "->");
            EXPECT_EQ(text->text(-5, 99), read);
            int start = -1;
            int end = -1;
            text->attributes(1, &start, &end);
            EXPECT_EQ(std::pair(start, end), std::pair(0, static_cast<int>(read.size())));
        },
        Qt::Key_Escape);
    ExecMessageBox("kbexplain", QString::fromUtf8("\u05D0 -> b    "));
    EXPECT_TRUE(seen);
}

} // namespace
