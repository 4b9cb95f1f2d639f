/*
 * Runs the load command and then the search command on a real tree, list and pair of files, and
 * checks the lines left in the list and the last message box. A load fills the tree, the attribute
 * table and NodeCount; a search reads them and writes, for each node from the top down to the one
 * found, its text, its parameter and value, and a separator. The table and NodeCount are globals
 * shared between tests, so the fixture resets them around each one.
 */
#include "AnsweringBoxes.h"
#include "AttributeEntries.h"
#include "TestFiles.h"

#include "knowledge/AttributeTable.h"
#include "knowledge/LoadCommand.h"
#include "platform/Dialogs.h"
#include "platform/TStrings.h"
#include "platform/TTreeNodes.h"
#include "search/SearchCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string kSeparator(24, '-');

// The outline and table of the worked example: A > B > C, and D; entries for A and C.
constexpr std::string_view kOutline = "A\n\tB\n\t\tC\nD\n";
// An entry belongs to a node by the text of its association, not by its number: item1 goes with C,
// which is node 2 of the outline. B and D have no entry, so their second line is a bare ">> ".
constexpr std::string_view kAttributes = "[associations]\nitem0=A\nitem1=C\n"
                                         "[parameters]\nitem0=pA\nitem1=pC\n"
                                         "[values]\nitem0=vA\nitem1=vC\n";

// The search command on a real item tree and list, after the real load command on real files; message and
// error boxes are answered at once and remembered.
class SearchCommandTest : public testing::Test {
protected:
    // Clearing here as well as in TearDown gives a test an empty table whatever ran before it in
    // the process; the search before any load depends on that.
    void SetUp() override
    {
        NodeCount = 0;
        ResizeAttributeTable(0);
    }
    void TearDown() override
    {
        NodeCount = 0;
        ResizeAttributeTable(0);
    }

    // Writes both files into the test's folder, then loads as the load button does: a failure goes to the
    // error box.
    void Load(std::string_view outline, std::string_view attributes = "")
    {
        const KnowledgeBaseFiles files{dir.Write("bd.txt", outline), dir.Write("bd.ini", attributes)};
        RunHandler([&] { LoadKnowledgeBase(items, files); });
    }

    void Search(std::string_view text) { SearchKnowledgeBase(items, text, list); }

    [[nodiscard]] const std::vector<std::string>& ListLines() const { return list.Lines(); }

    TempDir dir;
    TTreeNodes items;
    TStrings list;
    AnsweringBoxes boxes;
    // References into boxes, so they must stay declared after it: members are initialised in the
    // order of their declaration.
    std::vector<std::string>& messages = boxes.messages;
    std::vector<std::string>& errors = boxes.errors;
};

TEST_F(SearchCommandTest, ValueLeadsToItsNodeAndTheTrailFromTheTop)
{
    Load(kOutline, kAttributes);
    ASSERT_EQ(messages, std::vector<std::string>{"4"});
    // No node is called vC, so the match is the value of item1. Its association C leads to the
    // node, and the parents B and A are put before it: three levels, nine lines.
    Search("vC");
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"A", ">> pA : vA", kSeparator, "B", ">> ", kSeparator, "C",
                                                     ">> pC : vC", kSeparator}));
    EXPECT_EQ(messages.back(), "A -> B -> C    ");
}

TEST_F(SearchCommandTest, NameSearchesAtEachLevel)
{
    Load(kOutline, kAttributes);
    Search("B");
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"A", ">> pA : vA", kSeparator, "B", ">> ", kSeparator}));
    EXPECT_EQ(messages.back(), "A -> B    ");
    // The second search replaces the lines of the first. D is at the top level, so one block of
    // three lines is left.
    Search("D");
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"D", ">> ", kSeparator}));
    EXPECT_EQ(messages.back(), "D    ");
}

TEST_F(SearchCommandTest, NoNameEmptiesTheList)
{
    // In the case of the empty association, item0 and item2 share the value: the search stops at
    // item0, which names no node, and does not go on to item2, although that one names C.
    const struct {
        const char* name;
        std::string_view outline;
        std::string_view attributes;
        const char* search;
    } cases[] = {
        {"unknown text", kOutline, kAttributes, "nothing"},
        {"other case", kOutline, kAttributes, "vc"},
        {"trailing blank", kOutline, kAttributes, "vC "},
        {"first value has an empty association", kOutline,
         "[associations]\nitem2=C\n[values]\nitem0=twice\nitem2=twice\n", "twice"},
        {"association names no node", kOutline, "[associations]\nitem0=Z\n[values]\nitem0=vZ\n", "vZ"},
        {"empty outline", "", kAttributes, "vA"},
        {"empty search text without empty association", kOutline, kAttributes, ""},
    };
    for (const auto& c : cases) {
        Load(c.outline, c.attributes);
        // Where the outline has an A, this puts lines in the list, so that the check below shows
        // the failed search emptied it.
        Search("A");
        Search(c.search);
        EXPECT_EQ(messages.back(), "no_name") << c.name;
        EXPECT_TRUE(ListLines().empty()) << c.name;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(SearchCommandTest, BeforeAnyLoadEverySearchIsNoName)
{
    Search("A");
    Search("");
    EXPECT_EQ(messages, (std::vector<std::string>{"no_name", "no_name"}));
    EXPECT_TRUE(ListLines().empty());
}

TEST_F(SearchCommandTest, NameWinsOverValueAndFirstNodeWins)
{
    // The nodes are X, A under X, vA, and a second A at the top. Searching e must give the blocks
    // of X and A; the second A would give one block alone.
    Load("X\n\tA\nvA\nA\n", "[associations]\nitem0=X\nitem1=A\n[values]\nitem0=vA\nitem1=e\n");
    Search("vA");
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"vA", ">> ", kSeparator})) << "a node named like a value wins";
    Search("e");
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"X", ">>  : vA", kSeparator, "A", ">>  : e", kSeparator}))
        << "the association leads to the first node of that text";
}

TEST_F(SearchCommandTest, EmptySearchTextFindsTheFirstEmptyValue)
{
    // item1 has an association and a parameter but no value, so it holds the first empty value and
    // leads to C. An entry with an empty part still prints " : ", unlike a node without an entry.
    Load(kOutline, "[associations]\nitem0=A\nitem1=C\n[parameters]\nitem1=p\n[values]\nitem0=vA\n");
    Search("");
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"A", ">>  : vA", kSeparator, "B", ">> ", kSeparator, "C",
                                                     ">> p : ", kSeparator}));
}

TEST_F(SearchCommandTest, AfterALevelErrorNamesAreFoundButNotValues)
{
    // Z is two levels below B, which a level may not jump. A and B stay in the tree, but NodeCount
    // is 0, so no value is looked at and the lines show no attributes.
    Load("A\n\tB\n\t\t\tZ\n", kAttributes);
    ASSERT_EQ(errors.size(), 1u);
    ASSERT_EQ(NodeCount, 0);
    Search("B");
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"A", ">> ", kSeparator, "B", ">> ", kSeparator}));
    Search("vA");
    EXPECT_EQ(messages.back(), "no_name");
}

TEST_F(SearchCommandTest, TableShorterThanNodeCountIsReadOnlyWithinItsRows)
{
    // What a load that failed while filling the table may leave: a count that the rows do not hold.
    const struct {
        const char* name;
        std::size_t rows;   // how many of the three rows are left
        std::size_t length; // entries in each row left
    } cases[] = {
        {"rows emptied", 3, 0},
        {"rows shorter than the count", 3, 1},
        {"no rows at all", 0, 0},
        {"only the associations row", 1, 4},
    };
    for (const auto& c : cases) {
        Load(kOutline, kAttributes);
        ResizeAttributeTable(c.length);
        AttributeTable.resize(c.rows);
        // Far beyond what any case leaves in the table, so a search that trusted the count alone
        // would read past the end of the rows.
        NodeCount = 20'000'000;
        Search("vC");
        EXPECT_EQ(messages.back(), "no_name") << c.name;
        EXPECT_TRUE(ListLines().empty()) << c.name;
        Search("C");
        EXPECT_EQ(messages.back(), "A -> B -> C    ") << c.name;
        ASSERT_EQ(ListLines().size(), 9u) << c.name;
        EXPECT_EQ(ListLines()[7], ">> ") << c.name;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(SearchCommandTest, EditedLabelIsFoundByItsNewTextOnly)
{
    Load(kOutline, kAttributes);
    items.SetText(1, "Bee");
    Search("B");
    EXPECT_EQ(messages.back(), "no_name");
    Search("Bee");
    EXPECT_EQ(messages.back(), "A -> Bee    ");
}

TEST_F(SearchCommandTest, SearchTextTakenFromTheListItEmpties)
{
    Load(kOutline, kAttributes);
    Search("B");
    ASSERT_EQ(ListLines()[3], "B");
    // The argument views a string that the list itself owns, so the command must be done with the
    // text, or have copied it, before it clears the list.
    Search(ListLines()[3]);
    EXPECT_EQ(messages.back(), "A -> B    ");
}

TEST_F(SearchCommandTest, TrailInsertsAboveWhatTheListHeld)
{
    Load(kOutline, kAttributes);
    list.Assign({"old"});
    std::string path = "tail";
    std::string message;
    // Each level puts its name and an arrow in front of the path: "tail" becomes "B -> tail", then
    // "A -> B -> tail".
    BuildTrail(items.Item(1), path, message, list);
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"A", ">> pA : vA", kSeparator, "B", ">> ", kSeparator, "old"}));
    EXPECT_EQ(path, "A -> B -> tail");
    EXPECT_EQ(message, path);
}

TEST_F(SearchCommandTest, VeryDeepTrailNeitherCrashesNorRecurses)
{
    // Deeper than any stack would take one call per level; built in the store directly, since an outline
    // file this deep would take gigabytes of indentation.
    constexpr std::int32_t kDepth = 100000;
    items.BeginUpdate();
    items.Clear();
    // The nodes share this two-byte buffer: each is appended with its parent, offset and length,
    // so the last takes "x" at offset 1 and the others "n" at offset 0.
    items.SetBuffer(TextBuffer("nx"));
    for (std::int32_t level = 0; level < kDepth; ++level)
        items.Append(level - 1, level == kDepth - 1 ? 1 : 0, 1);
    items.EndUpdate();
    LoadAttributeEntries({{"n", "p", ""}});

    Search("x");
    const std::vector<std::string>& lines = ListLines();
    ASSERT_EQ(lines.size(), 3u * kDepth);
    // Stops before the last block, which is x and has no entry; the levels above are all called n
    // and share the one entry.
    for (std::size_t k = 0; k + 3 < lines.size(); k += 3) {
        ASSERT_EQ(lines[k], "n");
        ASSERT_EQ(lines[k + 1], ">> p : ");
        ASSERT_EQ(lines[k + 2], kSeparator);
    }
    EXPECT_EQ(lines[3 * kDepth - 3], "x");
    EXPECT_EQ(lines[3 * kDepth - 2], ">> ");
    std::string path;
    for (std::int32_t level = 0; level + 1 < kDepth; ++level)
        path += "n -> ";
    EXPECT_EQ(messages.back(), path + "x    ");
}

} // namespace
