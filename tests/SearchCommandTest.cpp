#include "WindowFixture.h"

#include "search/SearchCommand.h"

namespace {

const std::string kSeparator(24, '-');

// The outline and table of the worked example: A > B > C, and D; entries for A and C.
constexpr std::string_view kOutline = "A\n\tB\n\t\tC\nD\n";
constexpr std::string_view kAttributes = "[associations]\nitem0=A\nitem1=C\n"
                                         "[parameters]\nitem0=pA\nitem1=pC\n"
                                         "[values]\nitem0=vA\nitem1=vC\n";

class SearchCommandTest : public WindowFixture {};

TEST_F(SearchCommandTest, ValueLeadsToItsNodeAndTheTrailFromTheTop)
{
    Load(kOutline, kAttributes);
    ASSERT_EQ(messages, std::vector<std::string>{"4"});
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
    Search("D");
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"D", ">> ", kSeparator}));
    EXPECT_EQ(messages.back(), "D    ");
}

TEST_F(SearchCommandTest, NoNameEmptiesTheList)
{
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
        Search("A");
        Search(QString::fromUtf8(c.search));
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
    Load("X\n\tA\nvA\nA\n", "[associations]\nitem0=X\nitem1=A\n[values]\nitem0=vA\nitem1=e\n");
    Search("vA");
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"vA", ">> ", kSeparator})) << "a node named like a value wins";
    Search("e");
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"X", ">>  : vA", kSeparator, "A", ">>  : e", kSeparator}))
        << "the association leads to the first node of that text";
}

TEST_F(SearchCommandTest, EmptySearchTextFindsTheFirstEmptyValue)
{
    Load(kOutline, "[associations]\nitem0=A\nitem1=C\n[parameters]\nitem1=p\n[values]\nitem0=vA\n");
    Search("");
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"A", ">>  : vA", kSeparator, "B", ">> ", kSeparator, "C",
                                                     ">> p : ", kSeparator}));
}

TEST_F(SearchCommandTest, AfterALevelErrorNamesAreFoundButNotValues)
{
    Load("A\n\tB\n\t\t\tZ\n", kAttributes);
    ASSERT_EQ(errors.size(), 1u);
    ASSERT_EQ(NodeCount, 0);
    Search("B");
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"A", ">> ", kSeparator, "B", ">> ", kSeparator}));
    Search("vA");
    EXPECT_EQ(messages.back(), "no_name");
}

TEST_F(SearchCommandTest, EditedLabelIsFoundByItsNewTextOnly)
{
    Load(kOutline, kAttributes);
    TreeNodesModel* model = form->TreeView1->NodesModel();
    const QModelIndex b = model->index(0, 0, model->index(0, 0));
    ASSERT_EQ(b.data().toString(), "B");
    ASSERT_TRUE(model->setData(b, QStringLiteral("Bee")));
    Search("B");
    EXPECT_EQ(messages.back(), "no_name");
    Search("Bee");
    EXPECT_EQ(messages.back(), "A -> Bee    ");
}

TEST_F(SearchCommandTest, TrailInsertsAboveWhatTheListHeld)
{
    Load(kOutline, kAttributes);
    form->ListBox1->Items()->Assign({"old"});
    std::string path = "tail";
    std::string message;
    BuildTrail(form->TreeView1->Items()->Item(1), path, message);
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"A", ">> pA : vA", kSeparator, "B", ">> ", kSeparator, "old"}));
    EXPECT_EQ(path, "A -> B -> tail");
    EXPECT_EQ(message, path);
}

TEST_F(SearchCommandTest, VeryDeepTrailNeitherCrashesNorRecurses)
{
    // Deeper than any stack would take one call per level; built in the store directly, since an outline
    // file this deep would take gigabytes of indentation.
    constexpr std::int32_t kDepth = 100000;
    TTreeNodes& items = *form->TreeView1->Items();
    items.BeginUpdate();
    items.Clear();
    items.SetBuffer("nx");
    for (std::int32_t level = 0; level < kDepth; ++level)
        items.Append(level - 1, level == kDepth - 1 ? 1 : 0, 1);
    items.EndUpdate();
    ResizeAttributeTable(1);
    AttributeTable[AttributeRow::associations].Set(0, "n");
    AttributeTable[AttributeRow::parameters].Set(0, "p");
    NodeCount = 1;

    Search("x");
    const std::vector<std::string> lines = ListLines();
    ASSERT_EQ(lines.size(), 3u * kDepth);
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
