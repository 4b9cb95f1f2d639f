#include "search/Lookups.h"
#include "AttributeEntries.h"
#include "LookupOracles.h"
#include "OutlineText.h"
#include "knowledge/AttributeTable.h"
#include "knowledge/OutlineLoader.h"
#include "platform/TTreeNodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Entry = AttributeEntry;

void SetTable(const std::vector<Entry>& entries) { LoadAttributeEntries(entries); }

// Gives each test a new tree, while the table and its count are globals that outlive the test and
// so need TearDown.
class LookupsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // In outline order the nodes are 0 "A", 1 "B", 2 "C", 3 "A" with a trailing blank, 4 "a",
        // 5 "D" and 6 "B". The second B shows whether a search stops at the first match.
        LoadOutlineText(items, "A\n\tB\n\t\tC\nA \na\nD\n\tB\n\n");
        // Repeats are deliberate: association C is at 2 and 3, value vE at 1 and 5, and the empty
        // value at 4, 6 and 7. Changing the order changes the answers that the tests below expect.
        SetTable({{"A", "pA", "vA"},
                  {"", "pEmpty", "vE"},
                  {"C", "pC", "vC"},
                  {"C", "pC2", "vC2"},
                  {"D", "", ""},
                  {"late", "p", "vE"},
                  {"B", "pB", ""},
                  {"x", "px", ""}});
    }
    void TearDown() override
    {
        NodeCount = 0;
        ResizeAttributeTable(0);
    }

    TTreeNodes items;
};

TEST_F(LookupsTest, FindNodeByTextMatchesExactBytesFirstInOutlineOrder)
{
    // Index -1 means that no node is expected. Case, leading blanks and trailing blanks all count,
    // so "A" and "A " are different nodes.
    const struct {
        const char* text;
        std::int32_t index;
    } cases[] = {
        {"A", 0}, {"C", 2}, {"A ", 3}, {"a", 4}, {"B", 1}, {" A", -1}, {"b", -1}, {"", -1}, {"missing", -1},
    };
    for (const auto& c : cases) {
        const TTreeNode node = FindNodeByText(&items, c.text);
        // A default-constructed TTreeNode stands for "not found".
        EXPECT_TRUE(node == (c.index < 0 ? TTreeNode() : items.Item(c.index))) << '"' << c.text << '"';
    }
    EXPECT_FALSE(FindNodeByText(nullptr, "A"));
    TTreeNodes empty;
    EXPECT_FALSE(FindNodeByText(&empty, "A"));
}

// Entries keep the first four bytes of their text beside its length; texts that agree there must still be told
// apart by the rest, and short texts by their length, also where they hold NUL bytes.
TEST(TableLookups, TextsAlikeInTheirFirstBytesAreToldApart)
{
    using namespace std::string_literals;
    // Entries 0, 1 and 4 all begin with "abcd", and entry 3 is entry 2 plus one NUL byte. The last
    // entry has "abcdY" as its association, so the same text can also be looked up in the other
    // direction.
    SetTable({{"one", "p1", "abcdX"},
              {"two", "p2", "abcdY"},
              {"three", "p3", "ab"},
              {"four", "p4", "ab\0"s},
              {"five", "p5", "abcd"},
              {"six", "p6", "abc"},
              {"abcdY", "pY", "v"}});
    const struct {
        // A std::string rather than a char pointer, because a pointer would end at the first NUL
        // and turn the three-byte text into "ab".
        std::string value;
        const char* association;
    } cases[] = {{"abcdY", "two"},
                 {"abcdX", "one"},
                 {"abcdZ", ""},
                 {"ab", "three"},
                 {"ab\0"s, "four"},
                 {"ab\0\0"s, ""},
                 {"abcd", "five"},
                 {"abc", "six"},
                 {"abd", ""},
                 {"abcdXY", ""},
                 {std::string(TextRow::kMaxLength + 1, 'a'), ""}};
    for (const auto& c : cases) {
        // Starts with a text that is no expected answer, so a miss must be seen to clear it.
        std::string association = "previous";
        AssociationOfValue(c.value, association);
        EXPECT_EQ(association, c.association) << c.value;
    }
    // "abcdX" occurs in the table as a value but not as an association, so its description is
    // empty.
    EXPECT_EQ(DescribeAssociation(std::vector<std::string_view>{"abcdY", "abcdX"}),
              (std::vector<std::string>{"pY : v", ""}));
    // There is no fixture here to reset the globals, so the test does it itself.
    NodeCount = 0;
    ResizeAttributeTable(0);
}

TEST_F(LookupsTest, AssociationOfValueTakesTheFirstIndexWithThatValue)
{
    // "vE" is found at index 1, whose association is empty; going on to index 5 would give "late".
    // The empty value is an ordinary key and first occurs at index 4, which gives "D".
    const struct {
        const char* value;
        const char* association;
    } cases[] = {
        {"vA", "A"}, {"vC", "C"}, {"vE", ""}, {"", "D"}, {"VA", ""}, {"vA ", ""}, {"none", ""},
    };
    for (const auto& c : cases) {
        std::string association = "stale";
        AssociationOfValue(c.value, association);
        EXPECT_EQ(association, c.association) << '"' << c.value << '"';
    }
}

TEST_F(LookupsTest, DescribeAssociationTakesTheFirstIndexOrGivesNothing)
{
    // "D" has neither parameter nor value and still gives " : ", which tells a found entry from
    // the empty string of a miss.
    const struct {
        const char* association;
        const char* description;
    } cases[] = {
        {"A", "pA : vA"}, {"C", "pC : vC"}, {"D", " : "}, {"", "pEmpty : vE"}, {"B", "pB : "}, {"a", ""}, {"C ", ""},
    };
    for (const auto& c : cases) {
        const std::string_view association = c.association;
        // Passes a single text as a range of length one over the local variable.
        EXPECT_EQ(DescribeAssociation({&association, 1}), std::vector<std::string>{c.description})
            << '"' << c.association << '"';
    }
}

TEST_F(LookupsTest, DescribeAssociationGivesWhatOneCallPerTextGives)
{
    // Mixes a repeated text, misses and the empty text: answers must come back in the order asked,
    // one per text, with repeats answered again.
    const std::vector<std::string_view> texts{"C", "A", "nothing", "C", "", "D", "B", "a"};
    const std::vector<std::string> batch = DescribeAssociation(texts);
    ASSERT_EQ(batch.size(), texts.size());
    for (std::size_t k = 0; k < texts.size(); ++k) {
        std::string single;
        DescribeOneAssociation(texts[k], single);
        EXPECT_EQ(batch[k], single) << '"' << texts[k] << '"';
    }
}

TEST(DescribeAssociation, ManyTextsAgreeWithOneCallEach)
{
    // Texts repeated in the table and among those asked for, lengths from 0 to 40, some as long as an entry holds
    // and some past the longest length that the filter tells apart, texts of one length that share their last eight
    // bytes or all but one byte, and some texts that are in no entry.
    std::mt19937 random(11);
    auto text = [&random](int kinds) {
        switch (random() % 8) {
        case 0: // one length, one tail: only the byte in the middle tells them apart
            return std::string(20, 'm') + static_cast<char>('a' + random() % 26) + std::string(20, 'z');
        case 1: // as long as an entry holds
            return std::string(2030 + random() % 12, 'l') + std::to_string(random() % 50);
        default: return std::string(random() % 41, 'a') + std::to_string(random() % kinds);
        }
    };
    constexpr int kEntries = 20000;
    std::vector<Entry> entries;
    for (int i = 0; i < kEntries; ++i)
        entries.push_back({i % 97 == 0 ? "" : text(6000), "p" + std::to_string(i), "v" + std::to_string(i)});
    SetTable(entries);
    std::vector<std::string> asked;
    for (int k = 0; k < 5000; ++k)
        asked.push_back(k % 501 == 0 ? "" : k % 499 == 0 ? std::string(5000, 'l') : text(8000));
    const std::vector<std::string_view> views(asked.begin(), asked.end());
    const std::vector<std::string> batch = DescribeAssociation(views);
    ASSERT_EQ(batch.size(), asked.size());
    for (std::size_t k = 0; k < asked.size(); ++k) {
        std::string single;
        DescribeOneAssociation(asked[k], single);
        ASSERT_EQ(batch[k], single) << '"' << asked[k] << '"';
    }
    NodeCount = 0;
    ResizeAttributeTable(0);
}

TEST(DescribeAssociation, TextsAlikeInLengthAndEndsAreToldApart)
{
    // Texts one byte apart at every position of every short length, where the hash reads a text in pieces of
    // its own, and texts apart only in the middle, where cheaper hashes stop reading: each finds its own first
    // entry.
    const struct {
        const char* name;
        std::vector<std::string> texts;
    } cases[] = {
        {"every length from 0 to 20, one byte apart at each position",
         [] {
             // Each length gives the plain text and one variant per position, so length 3 gives
             // bbb, cbb, bcb and bbc; together that is 231 distinct texts.
             std::vector<std::string> texts;
             for (std::size_t length = 0; length <= 20; ++length) {
                 const std::string base(length, 'b');
                 texts.push_back(base);
                 for (std::size_t at = 0; at < length; ++at)
                     texts.push_back(std::string(base).replace(at, 1, 1, 'c'));
             }
             return texts;
         }()},
        {"3,000 texts of one length and one head and tail, apart only in the middle",
         [] {
             // Counting from 100000 keeps the number at six digits, so each text is 8 + 6 + 8 = 22
             // bytes long.
             std::vector<std::string> texts;
             for (int k = 0; k < 3000; ++k)
                 texts.push_back("headhead" + std::to_string(100000 + k) + "tailtail");
             return texts;
         }()},
    };
    for (const auto& c : cases) {
        // Every other text is in the table, each twice, under different descriptions: the first must win.
        std::vector<Entry> entries;
        for (std::size_t k = 0; k < c.texts.size(); k += 2)
            entries.push_back({c.texts[k], "first", std::to_string(k)});
        // A second pass, not a second push in the first loop, puts the "later" entries behind all
        // the "first" ones.
        for (std::size_t k = 0; k < c.texts.size(); k += 2)
            entries.push_back({c.texts[k], "later", std::to_string(k)});
        SetTable(entries);
        // Asks in reverse order, then repeats one text, so answers cannot come out right by
        // following table order.
        std::vector<std::string_view> asked(c.texts.rbegin(), c.texts.rend());
        asked.push_back(c.texts.front());
        const std::vector<std::string> batch = DescribeAssociation(asked);
        ASSERT_EQ(batch.size(), asked.size()) << c.name;
        for (std::size_t k = 0; k < asked.size(); ++k) {
            // The texts are distinct, so the position found is the number stored as the value:
            // text 4 must give "first : 4", while text 5 was left out of the table and gives
            // nothing.
            const std::size_t index =
                static_cast<std::size_t>(std::find(c.texts.begin(), c.texts.end(), asked[k]) - c.texts.begin());
            EXPECT_EQ(batch[k], index % 2 == 0 ? "first : " + std::to_string(index) : "")
                << c.name << ": \"" << asked[k] << '"';
        }
    }
    NodeCount = 0;
    ResizeAttributeTable(0);
}

TEST_F(LookupsTest, TableLookupsAreBoundedByNodeCount)
{
    // The rows still hold eight entries; only the count hides C at index 2, while A at index 0
    // stays in reach.
    NodeCount = 2;
    std::string association = "kept";
    AssociationOfValue("vC", association);
    EXPECT_EQ(association, "");
    EXPECT_EQ(DescribeAssociation(std::vector<std::string_view>{"C", "A"}), (std::vector<std::string>{"", "pA : vA"}));

    NodeCount = 0;
    // Unlike the miss above, which cleared the variable, a count of zero must leave it untouched.
    association = "kept";
    AssociationOfValue("vA", association);
    EXPECT_EQ(association, "kept") << "with NodeCount 0 the variable stays as passed";
    EXPECT_EQ(DescribeAssociation(std::vector<std::string_view>{"A"}), std::vector<std::string>{""});
    EXPECT_TRUE(FindNodeByText(&items, "C") == items.Item(2)) << "the name lookup is bounded by the tree";

    ResizeAttributeTable(0);
    AttributeTable.clear();
    AssociationOfValue("vA", association);
    EXPECT_EQ(association, "kept") << "a table without rows is never indexed";
}

TEST_F(LookupsTest, TableLookupsStayInsideRowsShorterThanNodeCount)
{
    // A count above what the rows hold, as a load that failed while filling the table may leave it: every
    // lookup reads only what all the rows it uses hold.
    NodeCount = 1'000'000;
    EXPECT_EQ(DescribeAssociation(std::vector<std::string_view>{"late", "x", "A"}),
              (std::vector<std::string>{"p : vE", "px : ", "pA : vA"}));
    AttributeTable[AttributeRow::parameters].Reset(3);
    EXPECT_EQ(DescribeAssociation(std::vector<std::string_view>{"D", "C"}), (std::vector<std::string>{"", " : vC"}))
        << "index 4 lies beyond the parameters row";
    std::string association = "stale";
    AssociationOfValue("vC", association);
    EXPECT_EQ(association, "C") << "the parameters row does not bound a lookup that does not read it";
    AttributeTable[AttributeRow::values].Reset(1);
    AssociationOfValue("vC", association);
    EXPECT_EQ(association, "");

    AttributeTable.resize(1);
    association = "kept";
    AssociationOfValue("vA", association);
    EXPECT_EQ(association, "kept") << "without a values row the scan does not run";
    EXPECT_EQ(DescribeAssociation(std::vector<std::string_view>{"A"}), std::vector<std::string>{""});
}

} // namespace
