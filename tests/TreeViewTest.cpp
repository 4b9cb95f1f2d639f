// The tree view under the keyboard: the label editor's keys, keys that expand, and what the selection highlights.
#include "AttributeEntries.h"
#include "ChildProcess.h"
#include "WindowFixture.h"

#include "widgets/LabelDelegate.h"
#include "widgets/LocalText.h"

#include <QImage>
#include <QLineEdit>
#include <QPointer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace {

class TreeViewTest : public WindowFixture {
protected:
    // Opens the label editor on the node of row `row` at the top level with F2, as the user does.
    QLineEdit* EditWithF2(int row)
    {
        TTreeView* tree = form->TreeView1;
        tree->setFocus();
        tree->setCurrentIndex(tree->model()->index(row, 0));
        QTest::keyClick(tree, Qt::Key_F2);
        // The editor takes its text once it has the focus, from a queued call.
        QCoreApplication::processEvents();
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

    // A chain of `levels` nodes, each the only child of the one before, placed in the store directly: a file
    // for 50,000 levels would hold more than a gigabyte of indentation.
    void LoadChain(std::int32_t levels)
    {
        TTreeNodes& items = *form->TreeView1->Items();
        items.Clear();
        items.BeginUpdate();
        items.SetBuffer(TextBuffer("n"));
        for (std::int32_t level = 0; level < levels; ++level)
            items.Append(level - 1, 0, 1);
        items.EndUpdate();
    }

    [[nodiscard]] QModelIndex IndexOf(std::int32_t node) const
    {
        return qobject_cast<const TreeNodesModel*>(form->TreeView1->model())->IndexOf(node);
    }

    [[nodiscard]] bool Expanded(std::int32_t node) const { return form->TreeView1->isExpanded(IndexOf(node)); }

    // How many levels of a chain of `levels` nodes are open, from the top, each checked; -1 when some node below
    // the first closed one is open.
    [[nodiscard]] std::int32_t OpenLevels(std::int32_t levels) const
    {
        std::int32_t open = 0;
        while (open < levels && Expanded(open))
            ++open;
        for (std::int32_t node = open; node < levels; ++node)
            if (Expanded(node))
                return -1;
        return open;
    }

    void PressOnNode(std::int32_t node, Qt::Key key)
    {
        TTreeView* tree = form->TreeView1;
        tree->setCurrentIndex(IndexOf(node));
        QTest::keyClick(tree, key);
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
    ASSERT_TRUE(ShowAndActivate());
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

TEST_F(TreeViewTest, StarExpandsAnOrdinaryOutlineFully)
{
    ASSERT_TRUE(ShowAndActivate());
    // Twenty levels with siblings and returns to the top.
    std::string outline;
    for (int round = 0; round < 3; ++round)
        for (int level = 0; level < 20; ++level)
            for (int sibling = 0; sibling < 2; ++sibling)
                outline += std::string(static_cast<std::size_t>(level), '\t') + "n\n";
    Load(outline);
    const TTreeNodes& items = *form->TreeView1->Items();
    std::vector<bool> opened(static_cast<std::size_t>(items.Count()));
    // Below the second top-level node first, then below the first: the first `*` must leave the rest closed.
    for (const std::int32_t top : {41, 1}) {
        PressOnNode(top, Qt::Key_Asterisk);
        for (std::int32_t node = top; node == top || (node < items.Count() && items.Level(node) > 0); ++node)
            opened[static_cast<std::size_t>(node)] = items.ChildCount(node) > 0;
        for (std::int32_t node = 0; node < items.Count(); ++node)
            EXPECT_EQ(Expanded(node), opened[static_cast<std::size_t>(node)]) << "node " << node << " after " << top;
    }
    // Closing a node and opening it again shows its descendants as they were, also after closing one of them.
    const std::int32_t inner = 5;
    std::int32_t innerEnd = inner + 1;
    while (items.Level(innerEnd) > items.Level(inner))
        ++innerEnd;
    ASSERT_TRUE(Expanded(inner));
    for (const std::int32_t node : {inner, std::int32_t{1}})
        PressOnNode(node, Qt::Key_Minus);
    PressOnNode(1, Qt::Key_Plus);
    for (std::int32_t node = 0; node < items.Count(); ++node) {
        const bool closed = node >= inner && node < innerEnd;
        EXPECT_EQ(Expanded(node), opened[static_cast<std::size_t>(node)] && !closed) << "node " << node;
    }
    PressOnNode(inner, Qt::Key_Plus);
    for (std::int32_t node = 0; node < items.Count(); ++node)
        EXPECT_EQ(Expanded(node), opened[static_cast<std::size_t>(node)]) << "node " << node;
}

TEST_F(TreeViewTest, StarOnADeepOutlineExpandsWithoutOverflowingTheStack)
{
    ASSERT_TRUE(ShowAndActivate());
    constexpr std::int32_t kLevels = 50'000;
    constexpr std::int32_t kHandLevels = 28'000;
    LoadChain(kLevels);
    TTreeView* tree = form->TreeView1;
    PressOnNode(0, Qt::Key_Asterisk);
    // Deeper nodes open one level at a time: `*` opens the levels that the stack holds, as many as the usual
    // stack of some MiB holds.
    const std::int32_t kDeepest = OpenLevels(kLevels);
    rlimit stack{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &stack), 0);
    if (stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur >= (rlim_t{4} << 20)) {
        EXPECT_EQ(kDeepest, TTreeView::kMaxExpandedLevel);
    }
    ASSERT_GT(kDeepest, 0);
    ASSERT_LE(kDeepest, TTreeView::kMaxExpandedLevel);
    // By hand, one level at a time, deeper than a recursive layout can go; then what lays out again.
    const std::function<void()> relayouts[] = {
        [tree] {
            QFont font = tree->font();
            font.setPointSize(font.pointSize() + 1);
            tree->setFont(font);
            tree->repaint();
        },
        [this] {
            PressOnNode(0, Qt::Key_Minus);
            PressOnNode(0, Qt::Key_Plus);
        },
    };
    for (const auto& relayout : relayouts) {
        for (std::int32_t node = kDeepest; node < kHandLevels; ++node)
            tree->expand(IndexOf(node));
        ASSERT_TRUE(Expanded(kHandLevels - 1));
        relayout();
        QCoreApplication::processEvents();
        EXPECT_TRUE(Expanded(kDeepest - 1));
        EXPECT_EQ(tree->indexBelow(IndexOf(kDeepest - 1)), IndexOf(kDeepest));
    }
}

// Qt's layout needs about 320 bytes a level: 800 levels overflow this stack. The tree opens 1 KiB a level of what
// is left after 64 KiB.
constexpr std::size_t kSmallStack = std::size_t{256} << 10;
constexpr std::int32_t kSmallStackLevels = static_cast<std::int32_t>((kSmallStack - (std::size_t{64} << 10)) >> 10);
constexpr const char* kUnderSmallStack = "KBEXPLAIN_TEST_UNDER_SMALL_STACK";

TEST_F(TreeViewTest, StarWithASmallStackExpandsNoDeeperThanTheStackHolds)
{
    if (std::getenv(kUnderSmallStack) == nullptr) {
        // The stack of this process may have grown past the limit already, and what has grown stays usable: the
        // case runs again in a fresh process of this program that starts under the limit.
        const std::string filter = std::string("--gtest_filter=") +
                                   testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
                                   testing::UnitTest::GetInstance()->current_test_info()->name();
        const ChildResult child = RunInChild([&filter] {
            const rlimit small{kSmallStack, kSmallStack};
            if (setrlimit(RLIMIT_STACK, &small) != 0 || setenv(kUnderSmallStack, "1", 1) != 0)
                return std::string("cannot set the limit");
            execl("/proc/self/exe", "tree_view_test", filter.c_str(), static_cast<char*>(nullptr));
            return std::string("cannot run the test again");
        });
        EXPECT_TRUE(child.Succeeded()) << child.Describe() << child.output;
        return;
    }
    ASSERT_TRUE(ShowAndActivate());
    constexpr std::int32_t kLevels = 2'000;
    LoadChain(kLevels);
    PressOnNode(0, Qt::Key_Asterisk);
    form->TreeView1->repaint();
    QCoreApplication::processEvents();
    const std::int32_t deepest = OpenLevels(kLevels);
    EXPECT_GT(deepest, 50);
    EXPECT_LE(deepest, kSmallStackLevels);
}

// The first and the last column in which the middle line of row is drawn otherwise in shot than in plain; -1 for
// both when it is the same.
std::pair<int, int> ChangedColumns(const QImage& shot, const QImage& plain, const QRect& row)
{
    std::pair<int, int> columns{-1, -1};
    const int y = row.center().y();
    for (int x = 0; x < shot.width(); ++x) {
        if (shot.pixel(x, y) == plain.pixel(x, y))
            continue;
        if (columns.first < 0)
            columns.first = x;
        columns.second = x;
    }
    return columns;
}

// What a selected node shows, on the tree as it is drawn: its label highlighted, not the rest of its row nor the
// branches before it, and only while the tree has the focus; the other rows are drawn as if nothing were selected.
TEST_F(TreeViewTest, OnlyTheSelectedLabelIsHighlightedWhileTheTreeHasTheFocus)
{
    ASSERT_TRUE(ShowAndActivate());
    const struct {
        const char* name;
        const char* label;
        Qt::LayoutDirection direction;
    } cases[] = {
        {"one letter", "A", Qt::LeftToRight},
        {"a longer label", "Knowledge base", Qt::LeftToRight},
        {"right to left", "A", Qt::RightToLeft},
    };
    TTreeView* tree = form->TreeView1;
    for (const auto& c : cases) {
        Load(std::string(c.label) + "\n\tchild\nB\n");
        tree->setLayoutDirection(c.direction);
        const QModelIndex selected = tree->model()->index(0, 0);
        form->Button1->setFocus();
        const QImage plain = tree->viewport()->grab().toImage();
        tree->setFocus();
        tree->setCurrentIndex(selected);
        ASSERT_TRUE(tree->selectionModel()->isSelected(selected)) << c.name;
        const QImage focused = tree->viewport()->grab().toImage();
        form->Button1->setFocus();
        const QImage unfocused = tree->viewport()->grab().toImage();

        const QRect row = tree->visualRect(selected);
        const auto [first, last] = ChangedColumns(focused, plain, row);
        const int labelWidth = QFontMetrics(tree->font()).horizontalAdvance(QString::fromUtf8(c.label));
        ASSERT_GE(first, 0) << c.name << ": nothing is highlighted";
        EXPECT_GE(last - first + 1, labelWidth) << c.name << ": the highlight covers the label";
        // A margin of a line's height at most beside the label, on its own side of the row.
        const int most = labelWidth + QFontMetrics(tree->font()).height();
        if (c.direction == Qt::LeftToRight) {
            EXPECT_GE(first, row.left()) << c.name << ": the branches are not highlighted";
            EXPECT_LT(last, row.left() + most) << c.name << ": highlighted up to x " << last << " of " << row.right();
        } else {
            EXPECT_LE(last, row.right()) << c.name << ": the branches are not highlighted";
            EXPECT_GT(first, row.right() - most) << c.name << ": highlighted from x " << first;
        }
        const QRect below(0, row.bottom() + 1, plain.width(), plain.height() - row.bottom() - 1);
        EXPECT_EQ(focused.copy(below), plain.copy(below)) << c.name << ": the rows not selected are unchanged";
        EXPECT_EQ(unfocused, plain) << c.name << ": without the focus the selection shows nothing";
    }
}

// Marks on one letter: a grapheme cluster of 1 + marks code points, 1 + 2 * marks bytes.
std::string Stacked(std::size_t marks)
{
    std::string text = "a";
    for (std::size_t i = 0; i < marks; ++i)
        text += "\u0301";
    return text;
}

TEST_F(TreeViewTest, LabelTooCostlyToEditIsKeptWithAClearError)
{
    ASSERT_TRUE(ShowAndActivate());
    const std::string tooLong = "Cannot edit a label longer than 65536 bytes.";
    const std::string tooStacked = "Cannot edit a label with more than 15 marks on one character.";
    const struct {
        const char* name;
        std::string label;
        std::string error;
    } cases[] = {
        {"one byte over the limit", std::string(LabelDelegate::kMaxEditedBytes + 1, 'x'), tooLong},
        {"10 MB", std::string(std::size_t{10} << 20, 'x'), tooLong},
        {"one mark over the cluster limit", "x" + Stacked(kMaxClusterCodePoints), tooStacked},
        {"32767 marks on one letter, within the bytes", Stacked(32767), tooStacked},
    };
    for (const auto& c : cases) {
        errors.clear();
        Load(c.label + "\nB\n");
        TTreeView* tree = form->TreeView1;
        const QRect row = tree->visualRect(tree->model()->index(0, 0));
        // F2, and a click on the label of the selected node.
        EXPECT_EQ(EditWithF2(0), nullptr) << c.name;
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row.center());
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        EXPECT_FALSE(Editing()) << c.name;
        EXPECT_EQ(QApplication::focusWidget(), tree) << c.name;
        EXPECT_EQ(errors, std::vector<std::string>(2, c.error)) << c.name;
        EXPECT_EQ(tree->Items()->Item(0).Text(), c.label) << c.name;
    }
    // Labels within both limits open as before.
    std::string stacked;
    while (stacked.size() < LabelDelegate::kMaxEditedBytes - 2 * kMaxClusterCodePoints)
        stacked += Stacked(kMaxClusterCodePoints - 1);
    Load("B\n" + stacked + "\n");
    EXPECT_NE(EditWithF2(0), nullptr);
    EXPECT_NE(EditWithF2(1), nullptr);
}

} // namespace
