/*
 * Drives the main window, its message and error boxes and its tooltip through Qt, and checks what
 * a user would see, hear or reach by keyboard. The window tests work the form through Load and
 * Search and read the outcome from messages, errors and the list, while the RealBoxes tests open
 * the modal boxes themselves. A modal box blocks its caller, so those tests register a callback
 * with WhenBoxOpens first, and a flag set inside it proves that the checks ran. Layout checks pass
 * design units through Scaled, and a ScaledFont must be in force before the window it is meant for
 * is built. The test for other pixel ratios starts this program again in child processes, and an
 * environment variable tells parent and child apart.
 */
#include "ChildProcess.h"
#include "WindowFixture.h"

#include "widgets/MessageDialog.h"
#include "widgets/QtDialogs.h"
#include "widgets/TApplication.h"
#include "widgets/TextBlock.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QClipboard>
#include <QDialog>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

class MainWindowTest : public WindowFixture {
protected:
    // Turns design units into pixels with the form's own factor, so the expected numbers below can
    // stay those of the design at whatever size the font has.
    [[nodiscard]] int Scaled(int design) const { return form->Scaled(design); }
};

TEST_F(MainWindowTest, LayoutCaptionsAndFrame)
{
    EXPECT_EQ(Form1, form.get());
    EXPECT_EQ(form->windowTitle(), "Form1");
    // One line of text is 13 design units high. With a 13-pixel line the factor is 1 and the
    // window is 600x500 pixels.
    EXPECT_EQ(form->Scaled(13), QFontMetrics(form->font()).height()) << "the layout follows the font's line height";
    EXPECT_EQ(form->size(), QSize(Scaled(600), Scaled(500)));
    // The position is compared without Scaled: the place on the screen does not grow with the
    // font, unlike the size checked just before.
    EXPECT_EQ(form->pos(), QPoint(192, 119));
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "the frame cannot be resized";
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

    EXPECT_EQ(form->Button1->text(), "[load bd]");
    EXPECT_EQ(form->Button2->text(), "[search]");
    EXPECT_EQ(form->GroupBox1->title(), "[search]");
    EXPECT_EQ(form->GroupBox2->title(), "[result of search]");
    EXPECT_TRUE(form->Edit1->text().isEmpty());
    EXPECT_EQ(form->TreeView1->indentation(), Scaled(19));
    EXPECT_EQ(form->ListBox1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form->TreeView1->Items()->Count(), 0);
}

// Sets the application font for the windows created in the scope, in proportion to the design font.
class ScaledFont {
public:
    // The present application font is saved before it is changed, and the factor applies to that
    // saved size. Windows built before this keep the layout they computed, which the proportion
    // test relies on.
    explicit ScaledFont(double factor) : saved_(QApplication::font())
    {
        QFont font = saved_;
        font.setPointSizeF(saved_.pointSizeF() * factor);
        QApplication::setFont(font);
    }
    // Declare the scope before the window that uses it: locals are destroyed in reverse order, so
    // the window is gone before the old font returns.
    ~ScaledFont() { QApplication::setFont(saved_); }
    // A copy would put the saved font back when it was destroyed, while the first scope was still
    // meant to be in force.
    ScaledFont(const ScaledFont&) = delete;
    ScaledFont& operator=(const ScaledFont&) = delete;

private:
    QFont saved_;
};

// Where a control lies in the client area of its window.
QRect InWindow(const QWidget* control) { return {control->mapTo(control->window(), QPoint()), control->size()}; }

// Gives failure messages the control's name. It is empty for widgets that have no object name, so
// it identifies only named ones.
std::string Name(const QWidget* control) { return control->objectName().toStdString(); }

// The layout of one window, as properties that hold at any font size.
void ExpectLaidOut(const TForm1& form)
{
    const QRect client = form.rect();
    const QRect tree = InWindow(form.TreeView1);
    EXPECT_EQ(tree, QRect(0, 0, form.Scaled(400), client.height())) << "the tree spans the full height at its width";

    // Each control with the parent it must have. The two search controls and the list sit inside
    // group boxes, so their positions relative to the parent differ from those in the window, and
    // InWindow brings them all to one coordinate system.
    const std::pair<const QWidget*, const QWidget*> parents[] = {
        {form.TreeView1, &form},         {form.Button1, &form},        {form.GroupBox1, &form},
        {form.GroupBox2, &form},         {form.Edit1, form.GroupBox1}, {form.Button2, form.GroupBox1},
        {form.ListBox1, form.GroupBox2},
    };
    for (const auto& [control, parent] : parents) {
        EXPECT_EQ(control->parentWidget(), parent) << Name(control);
        EXPECT_TRUE(client.contains(InWindow(control))) << Name(control) << " inside the client area";
        EXPECT_GT(InWindow(control).height(), 0) << Name(control);
        // Controls placed straight on the form need not be centred. For those in a frame the left
        // and right gaps must match: Edit1 runs from 416 to 585 in a group box from 408 to 593,
        // which leaves 8 units on both sides.
        if (parent != &form) {
            const QRect frame = InWindow(parent);
            const QRect own = InWindow(control);
            EXPECT_TRUE(frame.contains(own)) << Name(control) << " inside its frame";
            // Each edge is rounded to whole pixels on its own.
            EXPECT_LE(std::abs((own.left() - frame.left()) - (frame.right() - own.right())), 1)
                << Name(control) << " centred in it";
        }
    }

    // A column to the right of the tree, from top to bottom, each part clear of the next.
    const QWidget* column[] = {form.Button1, form.GroupBox1, form.GroupBox2};
    for (std::size_t k = 0; k < std::size(column); ++k) {
        const QRect part = InWindow(column[k]);
        // The column starts 8 units to the right of the tree, whose width is 400. Checking the
        // same left edge for the three parts also proves that they line up.
        EXPECT_EQ(part.left(), form.Scaled(408)) << Name(column[k]) << " clear of the tree, in line";
        EXPECT_EQ(part.width(), form.Scaled(185)) << Name(column[k]);
        if (k > 0) {
            // QRect::bottom() is the last row inside the rectangle, so parts that touch still pass
            // and an overlap of one pixel fails.
            EXPECT_LT(InWindow(column[k - 1]).bottom(), part.top()) << Name(column[k]) << " below the one before";
        }
    }
    EXPECT_LT(InWindow(form.Edit1).bottom(), InWindow(form.Button2).top());

    // The places the design gives in the window's own coordinates, to a pixel of rounding within a frame.
    const std::pair<const QWidget*, QRect> design[] = {
        {form.Edit1, {416, 60, 169, 21}}, {form.Button2, {416, 88, 169, 25}}, {form.ListBox1, {416, 144, 169, 345}}};
    for (const auto& [control, place] : design) {
        const QRect placed = InWindow(control);
        // A control in a frame gets its window position from two rounded numbers, the frame's and
        // its own within the frame, so it can be a pixel away from the single rounded one expected
        // here. The size is rounded once and must match exactly.
        EXPECT_LE(std::abs(placed.left() - form.Scaled(place.left())), 1) << Name(control);
        EXPECT_LE(std::abs(placed.top() - form.Scaled(place.top())), 1) << Name(control);
        EXPECT_EQ(placed.size(), QSize(form.Scaled(place.width()), form.Scaled(place.height()))) << Name(control);
    }
}

TEST(WindowLayout, HoldsAtEveryFontSizeAndScalesInProportion)
{
    // Built before any ScaledFont, so it is the fixed reference that the larger windows are
    // measured against.
    const TForm1 design;
    ExpectLaidOut(design);
    // The last one scales the window to the screen's free area, and no further.
    for (const double factor : {1.5, 2.0, 10.0}) {
        // The order matters: the font must be set before the window is constructed, since the
        // window takes its scale from it.
        const ScaledFont font(factor);
        const TForm1 scaled;
        ASSERT_GT(scaled.Scaled(1000), design.Scaled(1000)) << "the larger font scales the window";
        ExpectLaidOut(scaled);
        // Scaled gives whole pixels, so the ratio is taken from a large argument: with 1000 units,
        // a rounding error of half a pixel changes it by about a thousandth or less.
        const double ratio = scaled.Scaled(1000) / static_cast<double>(design.Scaled(1000));
        // Both windows round to whole pixels: half a pixel each, the smaller one's scaled by the ratio.
        const double slack = 0.6 + ratio / 2;
        EXPECT_NEAR(scaled.width(), design.width() * ratio, slack);
        EXPECT_NEAR(scaled.height(), design.height() * ratio, slack);
        // Only the window's direct children are compared here. Those inside the group boxes are
        // covered by ExpectLaidOut, which checks them against their frames and the design.
        for (const QWidget* control : scaled.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const auto* same = design.findChild<QWidget*>(control->objectName());
            // Widgets are paired by object name, so one without a name or without a counterpart in
            // the reference window has nothing to be measured against.
            if (!same || control->objectName().isEmpty())
                continue;
            const QRect big = InWindow(control);
            const QRect small = InWindow(same);
            EXPECT_NEAR(big.left(), small.left() * ratio, slack) << Name(control);
            EXPECT_NEAR(big.top(), small.top() * ratio, slack) << Name(control);
            EXPECT_NEAR(big.width(), small.width() * ratio, slack) << Name(control);
            EXPECT_NEAR(big.height(), small.height() * ratio, slack) << Name(control);
        }
    }
}

TEST_F(MainWindowTest, TabOrderStartsAtTheTreeAndCycles)
{
    // Keyboard focus moves between widgets only in an active window, so the key presses below
    // would prove nothing without this.
    ASSERT_TRUE(ShowAndActivate());
    EXPECT_EQ(QApplication::focusWidget(), form->TreeView1);
    // The tree comes last because it already has the focus: the fifth Tab has to bring the focus
    // back to where it started.
    const std::vector<QWidget*> order{form->Button1, form->Edit1, form->Button2, form->ListBox1, form->TreeView1};
    for (QWidget* expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
    }
    // From the tree, the first stop, going backwards must wrap round to the list, the last one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), form->ListBox1);
}

TEST_F(MainWindowTest, ButtonsRunOnClickSpaceAndEnterButNotEnterInTheSearchBox)
{
    ASSERT_TRUE(ShowAndActivate());
    dir.Write("bd.txt", "A\nB\n");
    form->Button1->setFocus();
    QTest::keyClick(form->Button1, Qt::Key_Return);
    QTest::keyClick(form->Button1, Qt::Key_Enter);
    QTest::keyClick(form->Button1, Qt::Key_Space);
    // Each of the three keys ran one load, and each load reported the two nodes of the file. A key
    // that did nothing, or ran the load twice, would change the number of entries.
    EXPECT_EQ(messages, (std::vector<std::string>{"2", "2", "2"}));

    form->Edit1->setFocus();
    QTest::keyClicks(form->Edit1, "A");
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    EXPECT_EQ(messages.size(), 3u) << "Enter in the search box runs nothing";
    form->Button2->setFocus();
    QTest::keyClick(form->Button2, Qt::Key_Return);
    // The found node's path is followed by four spaces. A is at the top level, so no arrow appears
    // in it.
    EXPECT_EQ(messages.back(), "A    ");
}

TEST_F(MainWindowTest, SearchBoxTakesAPastedNodeTextOfAnyLength)
{
    // 40,000 characters are more than the 32,767 that a QLineEdit accepts by default, so a box
    // left at that limit would cut the pasted text.
    std::string longText(40000, 'x');
    // The one different character is at the very end, so a comparison that stopped early, or a
    // text that lost its tail, would show.
    longText.back() = 'y';
    Load("A\n\t" + longText + "\n");
    ASSERT_TRUE(ShowAndActivate());
    QGuiApplication::clipboard()->setText(QString::fromStdString(longText));
    form->Edit1->setFocus();
    QTest::keySequence(form->Edit1, QKeySequence::Paste);
    EXPECT_EQ(form->Edit1->text().size(), 40000);
    form->Button2->click();
    // Compared as a truth value: a failure would print 40,000 characters twice.
    EXPECT_TRUE(messages.back() == "A -> " + longText + "    ") << "not found by its whole text";
}

TEST_F(MainWindowTest, LoadShowsTheCountAndACollapsedTree)
{
    Load("A\n\tB\n\t\tC\nD\n");
    EXPECT_EQ(messages, std::vector<std::string>{"4"});
    EXPECT_TRUE(errors.empty());
    QAbstractItemModel* model = form->TreeView1->model();
    // Four nodes were counted, but only A and D are at the top level. B and C hang below A and do
    // not count as rows of the root.
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data().toString(), "A");
    EXPECT_EQ(model->index(1, 0).data().toString(), "D");
    // Opens the nodes first, so that the second load has an expanded state to lose. Without this
    // the last check would pass for a tree that kept its state.
    form->TreeView1->expandAll();
    Load("X\n\tY\n");
    // The model is asked for again here, so the check does not depend on the same model object
    // outliving a load.
    EXPECT_FALSE(form->TreeView1->isExpanded(form->TreeView1->model()->index(0, 0)));
}

// The search button's handler passes the tree, the search box's text and the list.
TEST_F(MainWindowTest, LabelEditedInTheViewIsFoundByItsNewTextOnly)
{
    // The table describes A alone. That leaves the renamed node without an entry, so the list must
    // show it with an empty description.
    Load("A\n\tB\n\t\tC\nD\n", "[associations]\nitem0=A\n[parameters]\nitem0=pA\n[values]\nitem0=vA\n");
    QAbstractItemModel* model = form->TreeView1->model();
    const QModelIndex b = model->index(0, 0, model->index(0, 0));
    ASSERT_EQ(b.data().toString(), "B");
    // The edit goes through the model, as the view's label editor does it. The search reads the
    // tree's nodes, so the new text is found only if the model wrote it through to them.
    ASSERT_TRUE(model->setData(b, QStringLiteral("Bee")));
    Search("B");
    // A search without a hit answers with this text and leaves the list empty, so no lines of an
    // earlier search can remain.
    EXPECT_EQ(messages.back(), "no_name");
    EXPECT_TRUE(ListLines().empty());
    Search("Bee");
    EXPECT_EQ(messages.back(), "A -> Bee    ");
    // Each node on the path from the root gives three lines: its text, its description after the
    // arrows, and a rule of 24 dashes. Two nodes, A and Bee, make the six lines counted below.
    EXPECT_EQ(ListLines(),
              (std::vector<std::string>{"A", ">> pA : vA", std::string(24, '-'), "Bee", ">> ", std::string(24, '-')}));
    EXPECT_EQ(form->ListBox1->model()->rowCount(), 6) << "the list shows the lines the command wrote";
}

// A session with no locale set runs in the C locale, whose character set is ASCII: the files' texts are still
// read and shown as UTF-8, and what is typed goes back to the same bytes, in the search box and the label editor.
TEST_F(MainWindowTest, Utf8FilesAreShownAndSearchedInTheCLocale)
{
    const LocaleScope c("C");
    // If the locale could not be set, the test would run in the session's own one and pass without
    // testing anything.
    ASSERT_TRUE(c.Valid());
    // The second label holds an ordinary space followed by a no-break space. A conversion that
    // merged or replaced either would make both the display and the search below fail.
    Load("Caf\u00e9\n\tNa\u00efve \u00a0x\n",
         "[associations]\nitem0=Caf\u00e9\nitem1=Na\u00efve \u00a0x\n[parameters]\nitem1=\u00e9t\u00e9\n"
         "[values]\nitem1=\u00fcber\n");
    ASSERT_EQ(messages, std::vector<std::string>{"2"});
    QAbstractItemModel* model = form->TreeView1->model();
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
    // The view works with QString and the node with bytes: this shows that an edit is stored as
    // UTF-8 although the locale's character set is ASCII.
    EXPECT_EQ(form->TreeView1->Items()->Item(0).Text(), "Cr\u00e8me");
    Search(QString::fromUtf8("Cr\u00e8me"));
    EXPECT_EQ(messages.back(), "Cr\u00e8me    ");
}

TEST_F(MainWindowTest, ListStartsOverOnEveryChange)
{
    TStrings& items = *form->ListBox1->Items();
    QAbstractItemModel* model = form->ListBox1->model();
    // The tester listens to the model's signals and checks them against its contents. In Fatal
    // mode an inconsistent change ends the program rather than being logged.
    const QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    items.Assign({"x", "y"});
    // Assigning two lines gives one reset, not one per line, so a view attached to the model
    // starts over once for the whole change.
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data().toString() + model->index(1, 0).data().toString(), "xy");
    items.Clear();
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(MainWindowTest, ListDrawsEveryLineOnOneLine)
{
    TStrings& items = *form->ListBox1->Items();
    // The first line holds a plain space and is the reference. The others hold a line separator, a
    // paragraph separator, a carriage return and a line feed in its place, and all of them must be
    // shown as a space.
    const char* const lines[] = {"a b", "a\u2028b", "a\u2029b", "a\rb", "a\nb"};
    items.Assign({std::begin(lines), std::end(lines)});
    QStyleOptionViewItem option;
    // The size hint depends on the font in the option, so it is filled from the list itself and
    // the heights are those of the real rows.
    option.initFrom(form->ListBox1);
    QAbstractItemModel* model = form->ListBox1->model();
    const int oneLine = form->ListBox1->itemDelegate()->sizeHint(option, model->index(0, 0)).height();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        EXPECT_EQ(index.data().toString(), "a b") << lines[row];
        EXPECT_EQ(form->ListBox1->itemDelegate()->sizeHint(option, index).height(), oneLine) << lines[row];
    }
}

TEST_F(MainWindowTest, FailuresGoToTheErrorBoxAndTheWindowGoesOn)
{
    // B is two tabs deep directly below A at level 0, which skips level 1 and makes the load fail.
    Load("A\n\t\tB\n");
    // Here the quotes are part of the label. The message puts its own quotes round the label
    // without escaping, so they appear doubled.
    Load(std::string_view("A\n\t\t\"B\"\n"));
    // The name is relative, so this works because the current directory is the fixture's folder,
    // the same one that the expected error names.
    std::remove("bd.txt");
    form->Button1->click();
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Invalid level (2) for item \"B\"",
                          "Invalid level (2) for item \"\"B\"\"",
                          "Cannot open file \"" + dir.Path() + "/bd.txt\". No such file or directory.",
                      }));
    // A load that failed reports no count. The next load shows that earlier failures leave nothing
    // behind that stops a good one.
    EXPECT_TRUE(messages.empty());
    Load("A\n");
    EXPECT_EQ(messages, std::vector<std::string>{"1"});
}

TEST_F(MainWindowTest, ButtonsTakeNoPressWhileABoxIsOpen)
{
    ASSERT_TRUE(ShowAndActivate());
    dir.Write("bd.txt", "A\n");
    QDialog box(form.get());
    box.setModal(true);
    // exec() below does not return until the box closes, so the clicks must be queued beforehand.
    // A timer of zero fires as soon as the box's own event loop runs.
    QTimer::singleShot(0, [&] {
        // What a screen reader's press action does: a click that no modality stops.
        form->Button1->click();
        form->Button2->click();
        box.accept();
    });
    box.exec();
    EXPECT_TRUE(messages.empty());
    // The file is there and valid, so an empty tree proves that the click was ignored and not that
    // the load failed. The same click after the box has closed loads the node.
    EXPECT_EQ(form->TreeView1->Items()->Count(), 0);
    form->Button1->click();
    EXPECT_EQ(messages, std::vector<std::string>{"1"});
}

TEST(WindowPlacement, StandsAtItsPlaceOrMovesUpAndLeftJustEnoughToFit)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Tells the two supported set-ups apart: 1920x1200 is a scale factor of 1, and 960x600 is the
    // same screen at a factor of 2.
    const bool large = screen->availableGeometry().size() == QSize(1920, 1200);
    ASSERT_TRUE(large || screen->availableGeometry().size() == QSize(960, 600))
        << "a screen of 1920x1200 at a scale factor of 1 or 2";
    // At a scale factor above 1 the window leaves out the last pixel of the free area, which on a screen of an odd
    // size would lie half off it.
    const QRect area = screen->availableGeometry().adjusted(0, 0, large ? 0 : -1, large ? 0 : -1);
    // With a line height of 13 pixels the design font gives a window 500 high: from 119 it ends at
    // 619, inside 1200 but past 600. At 2.2 it is about 1100 high and passes 1200 as well, so it
    // has to move.
    const struct {
        const char* name;
        double font;
        bool fitsLargeScreen; // at its designed place, else it moves; on the 960x600 screen none fits there
    } cases[] = {{"design font", 1.0, true}, {"large font", 2.2, false}, {"huge font", 10.0, false}};
    for (const auto& c : cases) {
        const ScaledFont font(c.font);
        TForm1 form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        const QRect frame = form.frameGeometry();
        EXPECT_EQ(form.size(), QSize(form.Scaled(600), form.Scaled(500))) << c.name << ": the size is kept";
        // Scaled in proportion up to the screen's free area, which is wider than the window's proportions.
        const int unbounded = static_cast<int>(std::lround(500 * QFontMetrics(QApplication::font()).height() / 13.0));
        EXPECT_EQ(form.height(), std::min(unbounded, area.height())) << c.name;
        // The design is 600x500, so five times the width equals six times the height. One pixel of
        // rounding in the height shifts the difference by 6, which is the slack.
        EXPECT_LE(std::abs(form.width() * 5 - form.height() * 6), 6) << c.name << ": in proportion";
        if (large && c.fitsLargeScreen) {
            EXPECT_EQ(frame.topLeft(), QPoint(192, 119)) << c.name;
            continue;
        }
        // right() is the last column inside the area, so adding 1 gives the edge to subtract the
        // width from. The minimum keeps 192 unless the window would then reach past that edge.
        EXPECT_EQ(frame.left(), std::min(192, area.right() + 1 - frame.width())) << c.name << ": left only if needed";
        // The form may fill the free height exactly, and the title bar comes on top of that. Such
        // a frame cannot fit, so it must start at the top edge, where the title bar stays in
        // reach.
        if (frame.height() > area.height()) {
            EXPECT_EQ(form.height(), area.height()) << c.name << ": only the frame is taller than the screen";
            EXPECT_EQ(frame.top(), area.top()) << c.name << ": its title bar on the screen";
            continue;
        }
        EXPECT_TRUE(area.contains(frame))
            << c.name << ": " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        // Moving up further than needed would leave a gap below, so the frame must end exactly on
        // the last row.
        EXPECT_EQ(frame.bottom(), area.bottom()) << c.name << ": up just enough";
    }
}

TEST(ApplicationTitle, FromTheProgramFileName)
{
    // The cases show the rule: take the file name up to its first dot, keep its first character
    // and put the rest in lower case. So KbExplain becomes Kbexplain, kbexplain stays as it is,
    // and a name that starts with a dot gives an empty title.
    const struct {
        const char* file;
        const char* title;
    } cases[] = {
        {"/usr/bin/KBASE.EXE", "Kbase"}, {"/opt/My.Tool.exe", "My"}, {"/x/kbexplain", "kbexplain"},
        {"/x/KbExplain", "Kbexplain"},   {"/x/ÉCOLE", "École"},      {"/x/.hidden", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplicationTitle(QString::fromUtf8(c.file)), QString::fromUtf8(c.title)) << c.file;
    EXPECT_EQ(QCoreApplication::applicationName(), ApplicationTitle(QCoreApplication::applicationFilePath()))
        << "the title names the window class";
}

TEST(MessageBoxText, AmpersandsAreMnemonicsAndMarkupIsShownLiterally)
{
    // A single ampersand underlines the character after it and disappears, while a double one
    // stands for a literal ampersand, which is then escaped for HTML.
    EXPECT_EQ(MnemonicHtml("a&b&&c"), "<p style=\"white-space:pre-wrap\">a<u>b</u>&amp;c</p>");
    // An entity in the input is not decoded: its ampersand counts as a mnemonic mark and
    // underlines the a. Angle brackets are escaped and the line feed becomes a break.
    EXPECT_EQ(MnemonicHtml("<b>x</b> &amp;\nnext"),
              "<p style=\"white-space:pre-wrap\">&lt;b&gt;x&lt;/b&gt; <u>a</u>mp;<br>next</p>");
    EXPECT_EQ(MnemonicHtml(""), "<p style=\"white-space:pre-wrap\"></p>");
    // U+2068 and U+2069 open and close a text direction isolate and are invisible. The ampersand
    // stands just before the closing one, so the underline skips it and falls on the space.
    EXPECT_EQ(MnemonicHtml(QString::fromUtf8("\u2068R&\u2069 -> X")),
              QString::fromUtf8("<p style=\"white-space:pre-wrap\">\u2068R\u2069<u> </u>-&gt; X</p>"))
        << "the mark takes the character after the isolate's end, as it would without the isolate";
}

constexpr Qt::Key kClosingKeys[] = {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space};

// Finds the button by its object name and gives null if the box has none. ExpectReachable checks
// for that before it uses the pointer.
QPushButton* Ok(const MessageDialog* box) { return box->findChild<QPushButton*>(QStringLiteral("ok")); }
QScrollArea* TextArea(const MessageDialog* box) { return box->findChild<QScrollArea*>(QStringLiteral("textArea")); }

// The box lies within the screen's free area, and its button is on the screen and has the focus.
void ExpectReachable(MessageDialog* box)
{
    const QRect area = box->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(box->frameGeometry()))
        << "box at " << box->frameGeometry().y() << ", " << box->frameGeometry().height() << " high";
    const QPushButton* ok = Ok(box);
    // A failed ASSERT leaves this helper only; the caller's callback goes on with its remaining
    // checks.
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(area.contains(QRect(ok->mapToGlobal(QPoint()), ok->size())));
    EXPECT_EQ(box->focusWidget(), ok);
    EXPECT_TRUE(ok->isDefault());
    // The caption may carry a mnemonic mark, which is removed so that both spellings compare
    // equal.
    EXPECT_EQ(ok->text().remove('&'), "OK");
}

// A path long enough to scroll in any box.
QString LongPath()
{
    QString text;
    // The numbers take 6,890 digits and the arrows 8,000 characters, 14,890 in all, with spaces at
    // which the text can wrap.
    for (int k = 0; k < 2000; ++k)
        text += QString::number(k) + " -> ";
    return text;
}

// The boxes that the commands show, captioned with the application's title.
TEST(RealBoxes, CaptionTextAndClosingKeys)
{
    for (const Qt::Key key : kClosingKeys) {
        bool seen = false;
        // Must come before the box is shown, because the call that shows it returns only once the
        // box is closed. The key given last is the one expected to close it.
        WhenBoxOpens(
            [&seen](MessageDialog* box) {
                seen = true;
                EXPECT_EQ(box->windowTitle(), QCoreApplication::applicationName());
                // A plain message has no icon and an error has one, which is how the two kinds are
                // told apart here and further down.
                EXPECT_EQ(box->findChild<QLabel*>("icon"), nullptr);
                // The markup is shown as typed and the four trailing spaces survive, so the text
                // is neither read as HTML nor trimmed.
                EXPECT_EQ(box->Text()->PlainText(), "<a href=x>link</a> A -> B    ");
                EXPECT_FALSE(TextArea(box)->verticalScrollBar()->isVisible());
                ExpectReachable(box);
            },
            key);
        ShowMessageBox("<a href=x>link</a> A -> B    ");
        EXPECT_TRUE(seen);
    }
    bool seen = false;
    WhenBoxOpens(
        [&seen](MessageDialog* box) {
            seen = true;
            EXPECT_EQ(box->windowTitle(), QCoreApplication::applicationName());
            EXPECT_NE(box->findChild<QLabel*>("icon"), nullptr);
            // The error box adds a full stop and leaves the ampersand alone: unlike in a message
            // box, it is no mnemonic mark here.
            EXPECT_EQ(box->Text()->PlainText(), "<b>&amp;</b>.");
        },
        Qt::Key_Return);
    ShowErrorBox("<b>&amp;</b>");
    EXPECT_TRUE(seen);
}

// A text that fits the screen is shown whole, on as many lines as its width needs, with no scroll bar: a bar shown
// as needed took its width from the text and wrapped its last words out of sight.
TEST(RealBoxes, ATextThatFitsIsShownWhole)
{
    // One sentence that may need a few lines, and 1,000 characters that need many, both short
    // enough for the screen.
    for (const QString& text : {QStringLiteral("Cannot open file \"/tmp/nofile/bd.txt\". No such file or directory."),
                                QString(QStringLiteral("word ")).repeated(200)}) {
        for (const bool error : {false, true}) {
            bool seen = false;
            WhenBoxOpens(
                [&seen](MessageDialog* box) {
                    seen = true;
                    const TextBlock* block = box->Text();
                    EXPECT_FALSE(TextArea(box)->verticalScrollBar()->isVisible());
                    // Asks the block how much height it needs at the width it really got. If
                    // something narrowed it after the box was sized, more lines would be needed
                    // than the viewport shows.
                    EXPECT_GE(TextArea(box)->viewport()->height(), block->heightForWidth(block->width()));
                },
                Qt::Key_Return);
            (error ? ExecErrorBox : ExecMessageBox)(QCoreApplication::applicationName(), text);
            EXPECT_TRUE(seen);
        }
    }
}

// OK keeps the focus and scrolls the text with the keys that page through it.
TEST(RealBoxes, ATallTextScrollsInsideABoxThatFitsTheScreen)
{
    for (const Qt::Key key : kClosingKeys) {
        bool seen = false;
        WhenBoxOpens(
            [&seen](MessageDialog* box) {
                seen = true;
                ExpectReachable(box);
                const QScrollBar* bar = TextArea(box)->verticalScrollBar();
                EXPECT_TRUE(bar->isVisible());
                EXPECT_GT(bar->maximum(), 0);
                const int most = bar->maximum();
                const int page = bar->pageStep();
                const int line = bar->singleStep();
                // Each step starts where the one before left the bar. With a maximum of 1000, a
                // page of 300 and a line of 20 the values are 1000, 700, 680, 0, 300 and 320. The
                // limits matter when the text is less than a page longer than the view.
                const struct {
                    Qt::Key key;
                    int value;
                } steps[] = {{Qt::Key_End, most},
                             {Qt::Key_PageUp, std::max(0, most - page)},
                             {Qt::Key_Up, std::max(0, most - page - line)},
                             {Qt::Key_Home, 0},
                             {Qt::Key_PageDown, std::min(most, page)},
                             {Qt::Key_Down, std::min(most, page + line)}};
                for (const auto& step : steps) {
                    // The keys go to the button and not to the text area, since the button holds
                    // the focus and has to pass them on.
                    QTest::keyClick(Ok(box), step.key);
                    EXPECT_EQ(bar->value(), step.value) << "key " << QKeySequence(step.key).toString().toStdString();
                }
                EXPECT_EQ(box->focusWidget(), Ok(box));
            },
            key);
        ExecMessageBox(QCoreApplication::applicationName(), LongPath());
        EXPECT_TRUE(seen);
    }
}

// OK is the default and the cancel button and keeps the focus: Tab, Shift+Tab and a click into the text leave it
// there, so the closing keys close a box that scrolls, as they close any other.
TEST(RealBoxes, ClosingKeysWorkAfterTabInABoxThatScrolls)
{
    // The Enter key of the number pad is sent with the keypad modifier, as a real keyboard reports
    // it, and must act like Return.
    const QKeyCombination keys[] = {Qt::Key_Return, Qt::Key_Enter | Qt::KeypadModifier, Qt::Key_Escape, Qt::Key_Space};
    for (const QKeyCombination key : keys) {
        bool seen = false;
        WhenBoxOpens(
            [&seen](MessageDialog* box) {
                seen = true;
                box->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(box)) << "focus moves only in the active window";
                QTest::keyClick(Ok(box), Qt::Key_Tab);
                EXPECT_EQ(box->focusWidget(), Ok(box)) << "Tab";
                QTest::keyClick(Ok(box), Qt::Key_Backtab, Qt::ShiftModifier);
                EXPECT_EQ(box->focusWidget(), Ok(box)) << "Shift+Tab";
                QTest::mouseClick(TextArea(box)->viewport(), Qt::LeftButton);
                EXPECT_EQ(box->focusWidget(), Ok(box)) << "a click into the text";
                // Tab is pressed once more so that it is the last key before the closing one,
                // which is the sequence this test is about.
                QTest::keyClick(Ok(box), Qt::Key_Tab);
                // A box the key leaves open fails the case rather than the whole run.
                QTimer::singleShot(2000, box, [box] {
                    ADD_FAILURE() << "the key did not close the box";
                    box->reject();
                });
            },
            key.toCombined());
        ExecMessageBox(QCoreApplication::applicationName(), LongPath());
        EXPECT_TRUE(seen) << QKeySequence(key).toString().toStdString();
    }
}

TEST(RealBoxes, AWordWiderThanHalfTheScreenWraps)
{
    // A single word of 5,000 letters has no space to break at, so it must be broken inside the
    // word to stay within half the screen's width.
    bool seen = false;
    WhenBoxOpens(
        [&seen](MessageDialog* box) {
            seen = true;
            ExpectReachable(box);
            EXPECT_LE(box->Text()->width(), box->screen()->geometry().width() / 2);
            // No character is lost to the wrapping and none is added. ExecErrorBox shows the text
            // as given, without the full stop that ShowErrorBox appends.
            EXPECT_EQ(box->Text()->PlainText().size(), 5000);
            EXPECT_GT(box->Text()->height(), 4 * QFontMetrics(box->Text()->font()).height()) << "wrapped";
        },
        Qt::Key_Return);
    ExecErrorBox(QCoreApplication::applicationName(), QString(5000, 'x'));
    EXPECT_TRUE(seen);
}

// Where a window or its part lies in device pixels, as Qt maps it to the screen.
QRect InDevicePixels(const QRect& rect, qreal ratio)
{
    // Position and size are scaled and rounded separately. At a ratio of 2, a window of 600x500 at
    // 192,119 becomes 1200x1000 at 384,238.
    return {QPoint(qRound(rect.x() * ratio), qRound(rect.y() * ratio)),
            QSize(qRound(rect.width() * ratio), qRound(rect.height() * ratio))};
}

// Whether part fits into whole, whose size it would otherwise take in memory, wherever it lies.
bool NoLarger(const QWidget* part, const QWidget* whole)
{
    // expandedTo takes the larger width and the larger height, so the result equals whole only if
    // part exceeds it in neither. A part of 5x20 in a whole of 10x10 gives 10x20 and fails.
    return whole->size().expandedTo(part->size()) == whole->size();
}

// Serves two purposes: being set marks the process as a child, which keeps it from starting
// children of its own, and its value carries the screen's size in device pixels.
constexpr const char* kScreenInDevicePixels = "KBEXPLAIN_TEST_SCREEN_IN_DEVICE_PIXELS";

// QT_FONT_DPI sets the device pixel ratio to DPI / 96: at 10000 the screen is 18x12 device-independent pixels, at
// 100000 2x1, of 1042 device pixels each. The window, every box and the tooltip of a long label stay inside the
// screen in device pixels, and no part of a box is larger than the box: each takes its size in memory, and a box
// of 102x53 pixels, wider than such a screen, took 1.3 GB at 20000.
TEST(WindowAndBoxes, StayInsideTheScreenAtAnyFontDpi)
{
    const char* screenSize = std::getenv(kScreenInDevicePixels);
    if (screenSize == nullptr) {
        // QT_FONT_DPI is read when the application starts: each row runs in a fresh process of this program.
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Measured in the parent because a child cannot recover it exactly. At 10000 DPI the ratio
        // is about 104.2, so a width of 1920 rounds to 18 units, and 18 units make only 1875
        // pixels again.
        const QSize device = screen->geometry().size() * screen->devicePixelRatio();
        const std::string size = std::to_string(device.width()) + "x" + std::to_string(device.height());
        // The filter names this very test, so a child runs nothing else of the program.
        const std::string filter = std::string("--gtest_filter=") +
                                   testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
                                   testing::UnitTest::GetInstance()->current_test_info()->name();
        for (const char* dpi : {"96", "1000", "10000", "20000", "30000", "40000", "50000", "60000", "100000"}) {
            // The environment is changed in the child and leaves this process as it was. If execl
            // succeeds it does not return, so a returned string always means that a step failed.
            const ChildResult child = RunInChild([&] {
                if (setenv("QT_FONT_DPI", dpi, 1) != 0 || setenv(kScreenInDevicePixels, size.c_str(), 1) != 0)
                    return std::string("cannot set the environment");
                // On Linux /proc/self/exe is the running program itself, wherever it was started
                // from. The argument list has no count, so a null pointer of type char* has to end
                // it.
                execl("/proc/self/exe", "main_window_test", filter.c_str(), static_cast<char*>(nullptr));
                return std::string("cannot run the test again");
            });
            EXPECT_TRUE(child.Succeeded()) << "QT_FONT_DPI=" << dpi << ": " << child.Describe() << child.output;
        }
        return;
    }
    int width = 0;
    int height = 0;
    // Both numbers are needed: a size read in part would leave a zero and make every later check
    // meaningless.
    ASSERT_EQ(std::sscanf(screenSize, "%dx%d", &width, &height), 2);
    const QRect screen(0, 0, width, height);
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QRect window = InDevicePixels(form.frameGeometry(), ratio);
    EXPECT_TRUE(screen.contains(window)) << "window at " << window.x() << "," << window.y() << " " << window.width()
                                         << "x" << window.height();
    for (const char* name : {"TreeView1", "Button1", "GroupBox1", "Edit1", "Button2", "GroupBox2", "ListBox1"})
        EXPECT_TRUE(NoLarger(form.findChild<QWidget*>(name), &form)) << name;

    // The count box comes from a load of a label too long for the tree, which then has a tooltip.
    const TempDir dir;
    // This test does not use the fixture, so it prepares its own folder and points the form to the
    // files there.
    dir.Write("bd.txt", std::string(10001, 'x') + "\n");
    form.Files = {dir.File("bd.txt"), dir.File("bd.ini")};
    const struct {
        const char* name;
        std::function<void()> show;
    } boxes[] = {
        {"the count", [&form] { form.Button1->click(); }},
        {"a path that scrolls", [] { ShowMessageBox(LongPath().toStdString()); }},
        {"an error", [] { ShowErrorBox("Cannot open file \"/home/me/kb/bd.txt\". No such file or directory."); }},
    };
    for (const auto& b : boxes) {
        bool seen = false;
        WhenBoxOpens(
            [&](MessageDialog* box) {
                seen = true;
                const QRect shown = InDevicePixels(box->frameGeometry(), ratio);
                EXPECT_TRUE(screen.contains(shown)) << b.name << " at " << shown.x() << "," << shown.y() << " "
                                                    << shown.width() << "x" << shown.height();
                // Only error boxes have an icon, so a part that is not found is passed over rather
                // than counted as a failure.
                for (const char* part : {"ok", "textArea", "icon"}) {
                    if (const auto* widget = box->findChild<QWidget*>(part)) {
                        EXPECT_TRUE(NoLarger(widget, box)) << b.name << ": " << part;
                    }
                }
                EXPECT_EQ(box->focusWidget(), Ok(box)) << b.name;
            },
            Qt::Key_Return);
        b.show();
        EXPECT_TRUE(seen) << b.name;
    }

    // Shown where the screen holds a line of it, and then inside the screen.
    const QTreeView* tree = form.TreeView1;
    const QPoint label = tree->visualRect(tree->model()->index(0, 0)).center();
    // Sends the event that Qt would send after the pointer has rested on the label, so no real
    // pointer or waiting time is needed. It carries the point both in the viewport's coordinates
    // and in the screen's.
    QHelpEvent help(QEvent::ToolTip, label, tree->viewport()->mapToGlobal(label));
    QApplication::sendEvent(tree->viewport(), &help);
    // The tooltip is found among the top-level windows by its type. If none is shown the loop
    // checks nothing, which is accepted on a screen too small for a line of it.
    for (const QWidget* tip : QApplication::topLevelWidgets()) {
        if (!tip->isVisible() || tip->windowType() != Qt::ToolTip)
            continue;
        const QRect shown = InDevicePixels(tip->frameGeometry(), ratio);
        EXPECT_TRUE(screen.contains(shown))
            << "tooltip at " << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
    }
    // Closes the tooltip here, so that it is not still open when a later test looks at the
    // windows.
    QToolTip::hideText();
}

// Every name, description and value that assistive technology reads in the tree of iface and below it.
void CollectAccessibleTexts(QAccessibleInterface* iface, QStringList& texts, int depth = 0)
{
    // The limit on the depth ends the walk even if an interface were to report one of its
    // ancestors as a child.
    if (!iface || depth > 20)
        return;
    for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
        texts << iface->text(kind);
    for (int k = 0; k < iface->childCount(); ++k)
        CollectAccessibleTexts(iface->child(k), texts, depth + 1);
}

TEST(RealBoxes, AssistiveTechnologyReadsThePlainTextShown)
{
    // The read column is the text as seen on the screen. In a message B&C loses its mark and reads
    // BC, and a double ampersand reads as one, while an error text is read unchanged.
    const struct {
        const char* caption;
        const char* text;
        const char* read;
        bool error;
    } cases[] = {
        {"", "A -> B&C    ", "A -> BC    ", false},
        {"kbase", "one\ntwo && three", "one\ntwo & three", false},
        {"", "Cannot open file \"x & y\".", "Cannot open file \"x & y\".", true},
    };
    for (const auto& c : cases) {
        bool seen = false;
        WhenBoxOpens(
            [&](MessageDialog* box) {
                seen = true;
                QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(box);
                ASSERT_NE(alert, nullptr);
                EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
                EXPECT_EQ(alert->text(QAccessible::Name), c.caption);
                QAccessibleInterface* text = QAccessible::queryAccessibleInterface(box->Text());
                EXPECT_EQ(text->role(), QAccessible::StaticText);
                EXPECT_EQ(text->text(QAccessible::Name), c.read);
                // Read once when the box opens: as the alert's own text, not again as its description.
                ASSERT_NE(alert->textInterface(), nullptr);
                // The range from 0 to -1 is expected to give the whole text. Together with the
                // empty description below, this keeps the message from being read out twice.
                EXPECT_EQ(alert->textInterface()->text(0, -1), c.read);
                EXPECT_EQ(alert->text(QAccessible::Description), "");
                QStringList icons;
                // Collecting the names in a list checks two things in one comparison: an error has
                // exactly one icon, named Error, and a message has none.
                for (QWidget* icon : box->findChildren<QWidget*>(QStringLiteral("icon")))
                    icons << QAccessible::queryAccessibleInterface(icon)->text(QAccessible::Name);
                EXPECT_EQ(icons, c.error ? QStringList{"Error"} : QStringList{});
                QStringList texts;
                CollectAccessibleTexts(alert, texts);
                // None of the texts in the table contains these pieces, so finding one means that
                // the HTML used for display has leaked into what is read out.
                for (const QString& read : texts) {
                    EXPECT_FALSE(read.contains('<') || read.contains("&amp;") || read.contains("style="))
                        << read.toStdString();
                }
            },
            Qt::Key_Escape);
        if (c.error)
            ExecErrorBox(c.caption, c.text);
        else
            ExecMessageBox(c.caption, c.text);
        EXPECT_TRUE(seen) << c.text;
    }
}

TEST(RealBoxes, CaptionsShowTheirTextLiterally)
{
    // In a Qt window title [*] is the placeholder for the mark of a modified document and is
    // normally removed or replaced, and a doubled one stands for a single literal one. A caption
    // with such text must still arrive unchanged.
    for (const char* caption : {"kb[*]x", "[*][*]", "", "a[*]b[*]"}) {
        bool seen = false;
        WhenBoxOpens(
            [&](MessageDialog* box) {
                seen = true;
                // The native window exists once the box has been shown. Its title is checked
                // because that is what the title bar receives, after Qt has dealt with any
                // placeholders.
                ASSERT_NE(box->windowHandle(), nullptr);
                EXPECT_EQ(box->windowHandle()->title(), caption) << "the title bar";
                EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name), caption);
            },
            Qt::Key_Return);
        ExecMessageBox(caption, "x");
        EXPECT_TRUE(seen) << caption;
    }
}

} // namespace
