// Node texts and attribute values holding markup are shown as the text they are, in the tree, its tooltip,
// the result list, and the real message box and error box.
#include "WindowFixture.h"

#include "knowledge/AttributeTable.h"
#include "ui/Form1.h"
#include "widgets/BidiIsolation.h"
#include "widgets/LocalText.h"
#include "widgets/MessageDialog.h"
#include "widgets/TApplication.h"
#include "widgets/TextBlock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGlyphRun>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

// What a modal box showed, read once it is open, then closed with Return.
struct Box {
    // True when the box has a child QLabel named "icon". The markup test expects it for the load
    // error. It stays false when no box opened.
    bool errorIcon = false;
    QString shown; // the text a reader sees, markup interpreted
};

// Runs action, which opens one modal box, and gives what that box showed.
Box WithBox(const std::function<void()>& action)
{
    Box seen;
    bool open = false;
    // The handler has to be installed before action runs: the modal box holds action up until it
    // is closed, so code after the call would come too late to read it. The handler writes to the
    // locals here by reference, so the box must open and close before this function returns.
    WhenBoxOpens(
        [&](MessageDialog* box) {
            open = true;
            seen.errorIcon = box->findChild<QLabel*>(QStringLiteral("icon")) != nullptr;
            seen.shown = box->Text()->PlainText();
        },
        Qt::Key_Return);
    action();
    // A missing box is a non-fatal failure: the caller still gets a Box with an empty text and no
    // icon, and its own expectations then fail as well.
    EXPECT_TRUE(open) << "no box opened";
    return seen;
}

// The real window with the real boxes that the application object installed.
class UntrustedTextTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test clicks or
        // measures in a window that did not become active.
        ASSERT_TRUE(ShowAndActivate());
    }

    // Writes both files and presses the load button; gives the box that the load opened.
    Box Load(std::string_view outline, std::string_view attributes = "")
    {
        // The files must be on disk before the click, because the click itself loads them. A
        // successful load opens a box too, with the number of nodes, so WithBox fits both
        // outcomes.
        WriteFiles(outline, attributes);
        return WithBox([this] { form->Button1->click(); });
    }

    // Types the text and presses the search button; gives the box with the path to the node found.
    // The text may be a node's own text, as "C", or an attribute value, as the markup test does. A
    // search that opens no box fails in WithBox.
    Box Search(const QString& text)
    {
        form->Edit1->setText(text);
        return WithBox([this] { form->Button2->click(); });
    }

    // Reads the display role of a top-level row, which may be shortened or bounded; the stored
    // bytes come from Items() instead. A row that does not exist gives an empty string.
    [[nodiscard]] QString TreeText(int row) const { return form->TreeView1->model()->index(row, 0).data().toString(); }
    [[nodiscard]] QString ListText(int row) const { return form->ListBox1->model()->index(row, 0).data().toString(); }

    // The tooltip of the tree's top-level row, as plain text with its lines joined; empty when there is none.
    QString TooltipOfRow(int row)
    {
        QTreeView* tree = form->TreeView1;
        const QPoint at = tree->visualRect(tree->model()->index(row, 0)).center();
        // Sending the help event straight to the viewport asks for the tooltip at once, without
        // hovering and waiting. The event needs the point twice: in viewport coordinates to find
        // the row, and in global ones for the screen position.
        QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &help);
        if (!QToolTip::isVisible())
            return {};
        // Parsing the tooltip as HTML gives what a reader sees: markup that was escaped comes back
        // as literal characters, while markup left active would vanish from the plain text and
        // fail the comparison. Line breaks are removed so that wrapping does not matter.
        QTextDocument document;
        document.setHtml(QToolTip::text());
        QToolTip::hideText();
        return document.toPlainText().remove(QLatin1Char('\n'));
    }
};

// One text with markup and its expected look. The name becomes the suffix of the test name, so it
// may hold only letters, digits and underscores, as in "escaped_entity".
struct MarkupCase {
    const char* name;
    const char* text;
    // How the message box shows it: "&" marks the next character as the box's shortcut, "&&" is one "&".
    const char* inMessageBox;
};

// GoogleTest finds this overload through the namespace of MarkupCase and prints the case name in
// messages; without it the struct would be printed as raw bytes.
void PrintTo(const MarkupCase& c, std::ostream* out) { *out << c.name; }

class UntrustedMarkupTest : public UntrustedTextTest, public testing::WithParamInterface<MarkupCase> {};

TEST_P(UntrustedMarkupTest, ShownLiterallyEverywhere)
{
    const MarkupCase& c = GetParam();
    const std::string text = c.text;
    const QString shown = QString::fromUtf8(c.text);
    // The 300 extra letters make the label too wide for the tree, which is what gives the row a
    // tooltip.
    const std::string wide = text + std::string(300, 'w');

    // The entry ties the node "C" to a parameter and a value that both hold the markup. The value
    // has an extra "v", so the search below matches the value and not the top node's text.
    const std::string attributes =
        "[associations]\nitem1=C\n[parameters]\nitem1=" + text + "\n[values]\nitem1=" + text + "v\n";
    const Box count = Load(text + "\n\tC\n" + wide + "\n", attributes);
    EXPECT_EQ(count.shown, "3");
    EXPECT_EQ(TreeText(0), shown);
    EXPECT_EQ(TreeText(1), QString::fromStdString(wide));
    EXPECT_EQ(TooltipOfRow(1), QString::fromStdString(wide)) << "the cut label's tooltip";

    // The search finds "C" through its value. Row 0 of the list is then the top node's text, row 4
    // the line joining parameter and value, and the box shows the path from the top node down to
    // "C".
    const Box path = Search(shown + "v");
    EXPECT_EQ(ListText(0), shown);
    EXPECT_EQ(ListText(4), ">> " + shown + " : " + shown + "v");
    EXPECT_EQ(path.shown, QString::fromUtf8(c.inMessageBox) + " -> C    ");

    // Two tabs right after a top-level line skip level 1, so the load fails and quotes the text.
    // Here the quoted text is expected unchanged: for "&amp;" the path box shows "amp;", but the
    // error box shows "&amp;".
    const Box error = Load("A\n\t\t" + text + "\n");
    EXPECT_TRUE(error.errorIcon);
    EXPECT_EQ(error.shown, "Invalid level (2) for item \"" + shown + "\"");
}

INSTANTIATE_TEST_SUITE_P(Texts, UntrustedMarkupTest,
                         testing::Values(MarkupCase{"bold", "<b>bold</b>", "<b>bold</b>"},
                                         MarkupCase{"image", "<img src=\"x.png\">", "<img src=\"x.png\">"},
                                         MarkupCase{"link", "<a href=\"http://x\">x</a>", "<a href=\"http://x\">x</a>"},
                                         MarkupCase{"entity", "&amp;", "amp;"},
                                         MarkupCase{"escaped_entity", "&&lt;", "&lt;"},
                                         MarkupCase{"line_break_tag", "a<br>b", "a<br>b"},
                                         MarkupCase{"comment", "<!-- x -->", "<!-- x -->"}),
                         [](const testing::TestParamInfo<MarkupCase>& param) { return param.param.name; });

TEST_F(UntrustedTextTest, OpenErrorWithMarkupInTheFolderNameIsPlainText)
{
    // The folder name holds a tag, an entity and an image, so the path in the message would lose
    // characters if it were read as rich text.
    const std::string folder = dir.File("<i>x &amp; <img src=y>");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const WorkingDirectory inside(folder);
    form->Files.outline = "bd.txt"; // as the load button names it, against the working directory
    // The button is clicked directly instead of through Load, which would write the files first.
    // The new folder is empty, so opening the outline fails, and the message names the file with
    // its full path although it was set as a relative name.
    const Box error = WithBox([this] { form->Button1->click(); });
    EXPECT_EQ(error.shown.toStdString(), "Cannot open file \"" + folder + "/bd.txt\". No such file or directory.");
}

TEST_F(UntrustedTextTest, LongTextsAreCutInTheMiddleWhereShownAndKeptWhole)
{
    const std::string line = "TOP" + std::string(1 << 20, 'x') + "END";
    // Half of the limit is kept from either end: "TOP" and half - 3 letters before the ellipsis,
    // half - 3 letters and "END" after it. The text is ASCII, so bytes and characters count the
    // same.
    const QString cut =
        "TOP" + QString(kMaxShownBytes / 2 - 3, 'x') + QChar(0x2026) + QString(kMaxShownBytes / 2 - 3, 'x') + "END";
    EXPECT_EQ(Load(line + "\n\tC\n").shown, "2");
    EXPECT_EQ(TreeText(0), cut);
    EXPECT_EQ(form->TreeView1->model()->index(0, 0).data(Qt::EditRole).toString().size(), line.size())
        << "the editor starts from the whole text";
    EXPECT_EQ(form->TreeView1->Items()->Item(0).Text(), line);

    const QString path = Search("C").shown;
    EXPECT_TRUE(path.startsWith("TOP")) << "the top node";
    EXPECT_TRUE(path.endsWith("xxxEND -> C    ")) << "the node found";
    // The limit holds for the joined path as a whole: kMaxShownBytes characters and one ellipsis.
    // Had just the node text been cut, the nine characters of " -> C    " would come on top.
    EXPECT_EQ(path.size(), kMaxShownBytes + 1);
    EXPECT_EQ(ListText(0), cut);

    const Box error = Load("A\n\t\t" + line + "\n");
    EXPECT_TRUE(error.shown.startsWith("Invalid level (2) for item \"TOPxxx"));
    EXPECT_TRUE(error.shown.endsWith("xxxEND\"")) << "the end of the line";
}

// Whether the parts of text, in their order in it, are drawn from left to right.
bool DrawnLeftToRight(const QString& text, const QStringList& parts)
{
    QTextLayout layout(text, QApplication::font());
    QTextOption option;
    // The base direction is fixed, so the order measured depends on the characters in the text and
    // not on a direction guessed from its first letter.
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    qreal previous = -1;
    int from = 0;
    for (const QString& part : parts) {
        // The search goes on after the previous part, so a repeated part matches its next
        // occurrence: in {"A", "->", "x", "->", "C"} the second "->" is the arrow after "x". A
        // part that is absent or out of order gives false.
        from = static_cast<int>(text.indexOf(part, from));
        if (from < 0)
            return false;
        // Where the glyph of the part's first character is drawn.
        const QList<QGlyphRun> glyphs = line.glyphRuns(from, 1);
        if (glyphs.isEmpty())
            return false;
        const qreal x = glyphs.front().boundingRect().center().x();
        // Positions must grow strictly. The start value of -1 lies left of the line, so the first
        // part passes wherever it is drawn.
        if (x <= previous)
            return false;
        previous = x;
        from += static_cast<int>(part.size());
    }
    return true;
}

TEST(BidiIsolation, EachFileTextIsIsolatedWhereItIsJoined)
{
    const QString fsi(QChar(0x2068));
    const QString pdi(QChar(0x2069));
    const QString rlo(QChar(0x202E));
    const QString rli(QChar(0x2067));
    const QString alef(QChar(0x05D0));
    const QString bet(QChar(0x05D1));
    // Only texts that could disturb their neighbours get an isolate; the separators " -> " and " :
    // ", the quotes and the ellipsis stay outside. With "a", a pop, an override and "b", the stray
    // pop is dropped, since it would end the isolate early. With an open right-to-left isolate
    // before "x", two pops follow: one for the text's own isolate, one for the added one. Isolates
    // do not reach past a paragraph separator, so a new one starts after it.
    const struct {
        const char* name;
        QString line;
        QString drawn;
    } cases[] = {
        {"left-to-right path unchanged", "A -> B -> C    ", "A -> B -> C    "},
        {"override in a path", "A -> x" + rlo + "after -> C    ",
         "A -> " + fsi + "x" + rlo + "after" + pdi + " -> C    "},
        {"override in a description", ">> p" + rlo + " : v", ">> " + fsi + "p" + rlo + pdi + " : v"},
        {"override in an error", "Invalid level (2) for item \"" + rlo + "x\"",
         "Invalid level (2) for item \"" + fsi + rlo + "x" + pdi + "\""},
        {"override before the ellipsis of a cut", "a" + rlo + QChar(0x2026) + "z -> C",
         fsi + "a" + rlo + pdi + QChar(0x2026) + "z -> C"},
        {"right-to-left words", alef + " -> " + bet + "    ", fsi + alef + pdi + " -> " + fsi + bet + "    " + pdi},
        {"a pop of its own does not end the isolate", "a" + pdi + rlo + "b -> C",
         fsi + "a" + rlo + "b" + pdi + " -> C"},
        {"an isolate left open is closed", rli + "x -> C", fsi + rli + "x" + pdi + pdi + " -> C"},
        {"a paragraph separator starts a new isolate", rlo + "a" + QChar(0x2029) + "b -> C",
         fsi + rlo + "a" + pdi + QChar(0x2029) + fsi + "b" + pdi + " -> C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsolateJoinedTexts(c.line), c.drawn) << c.name;
}

TEST_F(UntrustedTextTest, OverridesInFileTextsDoNotReorderTheirNeighbours)
{
    const std::string rlo = "\u202e";
    // The association names the middle node of the path, so row 4 of the list shows the
    // description of a node above the "C" that is searched for.
    const std::string attributes =
        "[associations]\nitem1=x" + rlo + "after\n[parameters]\nitem1=p" + rlo + "q\n[values]\nitem1=value\n";
    EXPECT_EQ(Load("A\n\tx" + rlo + "after\n\t\tC\n", attributes).shown, "3");
    const Box path = Search("C");
    EXPECT_EQ(path.shown.count(QChar(0x2068)), 1) << "the one node text with an override is isolated";
    EXPECT_TRUE(DrawnLeftToRight(path.shown, {"A", "->", "x", "->", "C"}));
    // Takes the isolates out again to prove that the measurement can fail: the override then runs
    // on past "after", so the second arrow and "C" are laid out from right to left, with "C" left
    // of the arrow.
    QString unisolated = path.shown;
    unisolated.remove(QChar(0x2068)).remove(QChar(0x2069));
    EXPECT_FALSE(DrawnLeftToRight(unisolated, {"A", "->", "x", "->", "C"}))
        << "the check sees the reversal it guards against";
    EXPECT_TRUE(DrawnLeftToRight(ListText(4), {">>", "p", ":", "value"}));
    EXPECT_EQ(form->ListBox1->Items()->Lines()[4], ">> p" + rlo + "q : value") << "the core's text stays the bytes";
}

class ShownText : public Utf8LocaleFixture {};

// The code points of text's longest grapheme cluster: what its layout costs grows with the square of it.
qsizetype LongestCluster(const QString& text)
{
    // Boundaries are UTF-16 offsets, but the size is taken after conversion to UCS-4, so a
    // surrogate pair counts as one code point. An empty text has no next boundary and gives 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype longest = 0;
    for (qsizetype start = 0, end = finder.toNextBoundary(); end != -1; start = end, end = finder.toNextBoundary())
        longest = std::max(longest, static_cast<qsizetype>(text.sliced(start, end - start).toUcs4().size()));
    return longest;
}

// Gives marks without a letter, two bytes each in UTF-8; they join the cluster of whatever
// character stands before them.
std::string Marks(std::size_t count)
{
    std::string marks;
    for (std::size_t i = 0; i < count; ++i)
        marks += "\u0301";
    return marks;
}

TEST_F(ShownText, CutsInTheMiddleBetweenWholeClustersAndBoundsEachCluster)
{
    const std::string e = "\u00e9";        // two bytes in UTF-8
    const std::string clef = "\U0001d11e"; // four bytes
    const QChar acute(0x0301);
    const QString ellipsis(QChar(0x2026));
    const QChar replacement(QChar::ReplacementCharacter);
    const std::size_t half = kMaxShownBytes / 2;
    // The letter is itself one code point of the cluster, so one mark fewer than the limit fits on
    // it. After a line break there is no letter to count, and the full limit of marks is kept.
    const std::size_t kept = kMaxClusterCodePoints - 1; // marks kept on a letter
    // A character or cluster that straddles a cut is dropped whole, so a side may come out shorter
    // than half. With half - 1 letters before a two-byte character, that character would end one
    // byte past the cut, and half - 1 letters remain. Three undecodable bytes give three
    // replacement characters, while an encoded U+FFFD, also three bytes, gives one. Surplus marks
    // collapse into a single replacement character, however many they are.
    const struct {
        const char* name;
        std::string text;
        QString shown;
    } cases[] = {
        {"fits", std::string(kMaxShownBytes, 'a'), QString(kMaxShownBytes, 'a')},
        {"one byte over", std::string(half, 'a') + "b" + std::string(half, 'c'),
         QString(half, 'a') + ellipsis + QString(half, 'c')},
        {"two-byte character across the first cut", std::string(half - 1, 'a') + e + std::string(half + 1, 'c'),
         QString(half - 1, 'a') + ellipsis + QString(half, 'c')},
        {"two-byte character across the second cut",
         std::string(half, 'a') + std::string(half, 'b') + e + std::string(half - 1, 'c'),
         QString(half, 'a') + ellipsis + QString(half - 1, 'c')},
        {"four-byte character across both cuts",
         std::string(half - 1, 'a') + clef + "m" + clef + std::string(half - 1, 'c'),
         QString(half - 1, 'a') + ellipsis + QString(half - 1, 'c')},
        {"bytes the locale cannot show beside both cuts",
         std::string(half - 3, 'a') + "\xff\xfe\xff" + "m" + "\xff\xfe\xff" + std::string(half - 3, 'c'),
         QString(half - 3, 'a') + QString(3, replacement) + ellipsis + QString(3, replacement) +
             QString(half - 3, 'c')},
        {"replacement characters beside both cuts",
         std::string(half - 3, 'a') + "\uFFFD" + "m" + "\uFFFD" + std::string(half - 3, 'c'),
         QString(half - 3, 'a') + replacement + ellipsis + replacement + QString(half - 3, 'c')},
        {"letter and mark across the first cut", std::string(half - 1, 'a') + "e" + Marks(1) + std::string(half, 'c'),
         QString(half - 1, 'a') + ellipsis + QString(half, 'c')},
        {"letter and mark across the second cut",
         std::string(half + 1, 'a') + "e" + Marks(1) + std::string(half - 2, 'c'),
         QString(half, 'a') + ellipsis + QString(half - 2, 'c')},
        {"marks within the bound", "e" + Marks(kept), "e" + QString(kept, acute)},
        {"marks over the bound", "e" + Marks(kept + 1) + "f", "e" + QString(kept, acute) + replacement + "f"},
        {"marks over the bound after a line break", "\n" + Marks(20000),
         "\n" + QString(kMaxClusterCodePoints, acute) + replacement + ellipsis},
        {"marks over both cuts", "e" + Marks(32767), "e" + QString(kept, acute) + replacement + ellipsis},
    };
    for (const auto& c : cases) {
        const QString shown = ToShownText(c.text, LineBreaks::Kept);
        // Comparing inside EXPECT_TRUE keeps a failure message to the case name and the two sizes
        // instead of printing both long strings.
        EXPECT_TRUE(shown == c.shown) << c.name << ": " << shown.size() << " characters, not " << c.shown.size();
    }
}

TEST_F(ShownText, RowsShowOneLine)
{
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows:
    // joined with the "d" it would be the single character 0x1D. Line feed, carriage return, the
    // control character and both Unicode separators become one blank each; the tab stays.
    EXPECT_EQ(ToShownText("a\nb\rc\x01"
                          "d\te\u2028f\u2029g",
                          LineBreaks::AsBlanks),
              "a b c d\te f g");
    EXPECT_EQ(ToShownText("a\nb", LineBreaks::Kept), "a\nb");
}

TEST_F(UntrustedTextTest, ClustersOfThousandsOfMarksAreShownBoundedAndKeptWhole)
{
    // At 8001 bytes this is shown without an ellipsis, so the bound on clusters is at work here
    // and not the cut by length.
    const std::string stacked = "a" + Marks(4000);
    const QString bounded = "a" + QString(kMaxClusterCodePoints - 1, QChar(0x0301)) + QChar::ReplacementCharacter;
    const std::string attributes = "[associations]\nitem1=C\n[parameters]\nitem1=" + stacked + "\n[values]\nitem1=v\n";
    EXPECT_EQ(Load(stacked + "\n\tC\n" + stacked + "x" + std::string(300, 'w') + "\n", attributes).shown, "3");
    EXPECT_EQ(TreeText(0), bounded);
    EXPECT_EQ(TooltipOfRow(1), bounded + "x" + QString(300, 'w')) << "the cut label's tooltip";
    EXPECT_EQ(form->TreeView1->Items()->Item(0).Text(), stacked) << "the node keeps its bytes";

    const Box path = Search("v");
    EXPECT_EQ(path.shown, bounded + " -> C    ");
    EXPECT_EQ(ListText(0), bounded);
    EXPECT_EQ(ListText(4), ">> " + bounded + " : v");
    // The replacement character starts a cluster of its own, so the letter with its kept marks
    // reaches the limit exactly and does not pass it, also inside the joined lines.
    for (const QString& shown : {TreeText(0), path.shown, ListText(4)})
        EXPECT_LE(LongestCluster(shown), kMaxClusterCodePoints);
}

} // namespace
