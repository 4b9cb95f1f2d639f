#include "HostileFiles.h"
#include "LocaleScope.h"
#include "ProfileReads.h"
#include "TestFiles.h"

#include "knowledge/AttributeLoad.h"
#include "knowledge/AttributeTable.h"
#include "platform/TIniFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;

// Passed as the default, so that a test tells "not found" from an empty value.
const std::string kDefault = "(default)";

// The attribute file's sections and the rows that the load fills from them.
constexpr std::pair<std::string_view, AttributeRow::Index> kSections[] = {{"associations", AttributeRow::associations},
                                                                          {"parameters", AttributeRow::parameters},
                                                                          {"values", AttributeRow::values}};

using oracle::ProfileText;
using oracle::ReadString;

// NodeCount for the scope, and an empty table after it.
class TableScope {
public:
    explicit TableScope(std::size_t count) { NodeCount = static_cast<std::int32_t>(count); }
    ~TableScope()
    {
        NodeCount = 0;
        ResizeAttributeTable(0);
    }
    TableScope(const TableScope&) = delete;
    TableScope& operator=(const TableScope&) = delete;
};

// A load of the file at path in chunks of chunk bytes (0: the reader's own) on threads threads (0: the load's own).
void LoadTable(const std::string& path, std::size_t threads = 0, std::size_t chunk = 0)
{
    TIniFile ini(path, chunk == 0 ? TIniFile::kChunkBytes : chunk);
    ReadAttributeTable(ini, nullptr, threads);
}

std::string Utf16Le(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// 0123456789012... as long as asked, so that a cut shows where it fell.
std::string Digits(std::size_t length)
{
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += static_cast<char>('0' + i % 10);
    return text;
}

struct Read {
    std::string section;
    std::string key;
    std::string expected;
};

struct ProfileCase {
    const char* name;
    std::string content;
    std::vector<Read> reads;
    const char* locale = nullptr; // the test's own locale when null; UTF-16 files are converted to its character set
};

class ProfileSyntaxTest : public testing::TestWithParam<ProfileCase> {
protected:
    void SetUp() override
    {
        if (const char* name = GetParam().locale) {
            locale_.emplace(name);
            if (!locale_->Valid())
                GTEST_SKIP() << "no locale " << name;
        }
    }

private:
    std::optional<LocaleScope> locale_;
};

TEST_P(ProfileSyntaxTest, ReadsWhatTheFileSays)
{
    const ProfileCase& c = GetParam();
    const TempDir folder;
    const std::string text = ProfileText(folder.Write("bd.ini", c.content));
    for (const Read& read : c.reads) {
        EXPECT_EQ(ReadString(text, read.section, read.key, kDefault), read.expected)
            << "[" << read.section << "] " << read.key;
    }
}

// Chunks from the smallest the reader takes to more than the file, so that every line and every CR LF is split
// across chunks somewhere, and every line of more than a few bytes is read as a long line in some.
constexpr std::size_t kChunkSizes[] = {32, 33, 35, 40, 64, 4096, 0}; // 0: the reader's own

// The load takes each entry of the table as a read of its own would, whatever the file: numbers 0 to 11 of the
// three sections, a missing key as the empty text.
TEST_P(ProfileSyntaxTest, TheLoadTakesWhatASingleReadGives)
{
    const ProfileCase& c = GetParam();
    const TempDir folder;
    const std::string path = folder.Write("bd.ini", c.content);
    const std::string text = ProfileText(path);
    constexpr std::size_t kCount = 12;
    const TableScope table(kCount);
    // Split into runs of lines for threads, down to a line a run, and read in chunks of a few bytes.
    for (const std::size_t parts : {1, 2, 3, 64}) {
        for (const std::size_t chunk : kChunkSizes) {
            // Rounds of 64 threads for each few bytes take long, and find nothing that fewer threads miss.
            if (parts > 3 && chunk != 0 && chunk < 64)
                continue;
            LoadTable(path, parts, chunk);
            for (const auto& [section, row] : kSections) {
                for (std::size_t n = 0; n < kCount; ++n) {
                    const std::string key = "item" + std::to_string(n);
                    EXPECT_EQ(AttributeTable[row][n], ReadString(text, section, key, ""))
                        << parts << " runs, chunks of " << chunk << ", [" << section << "] " << key;
                }
            }
        }
    }
}

// Files of random lines, split into runs for threads and chunks anywhere: every entry is what a read of its own
// gives, so the first key wins also when its repeats lie in other runs or chunks, and sections carry over from run
// to run and chunk to chunk.
TEST(ProfileFile, TheLoadInRunsTakesWhatASingleReadGives)
{
    const std::vector<std::string> pieces = {
        "[values]", "[parameters]",  " [Associations] x", "[associations", "[other]",  "item0=a",    "item1=",
        "ITEM1=b",  "item2 = ' c '", "item3=[d]",         "  item4=e",     "item05=f", "; item6=g",  "item6",
        "[",        "item7=h",       "item8==i",          "\t[values]",    "x=[y]",    "item9=\"j\""};
    const std::vector<std::string> ends = {"\n", "\r\n", "\r", "\n\r", "\r\r\n"};
    const TempDir folder;
    std::mt19937 random(21);
    constexpr std::size_t kCount = 10;
    const TableScope table(kCount);
    for (int file = 0; file < 30; ++file) {
        std::string content = file % 3 == 0 ? std::string(profile::kUtf8Bom) : std::string();
        const std::size_t lines = 1 + random() % 400;
        for (std::size_t line = 0; line < lines; ++line)
            content += pieces[random() % pieces.size()] + ends[random() % ends.size()];
        const std::string path = folder.Write("bd.ini", content);
        const std::string text = ProfileText(path);
        std::vector<std::string> expected;
        for (const auto& [section, row] : kSections) {
            for (std::size_t n = 0; n < kCount; ++n)
                expected.push_back(ReadString(text, section, "item" + std::to_string(n), ""));
        }
        const std::pair<std::size_t, std::size_t> splits[] = {{1, 32}, {2, 37}, {7, 100 + random() % 900}, {64, 1000}};
        for (const auto& [parts, chunk] : splits) {
            LoadTable(path, parts, chunk);
            std::vector<std::string> loadedTable;
            for (const auto& [section, row] : kSections) {
                for (std::size_t n = 0; n < kCount; ++n)
                    loadedTable.emplace_back(AttributeTable[row][n]);
            }
            ASSERT_EQ(loadedTable, expected)
                << "file " << file << ", " << parts << " runs, chunks of " << chunk << ":\n"
                << content;
        }
    }
}

// The first key of a number wins over its repeats in every later run and chunk, which threads may take before it.
TEST(ProfileFile, TheLoadInRunsKeepsTheFirstKeyOverRepeatsInLaterRuns)
{
    const TempDir folder;
    std::string content = "[values]\nitem0=first\nitem1=\n";
    for (int k = 0; k < 20000; ++k)
        content += "item0=later\nitem1=later\n";
    const std::string path = folder.Write("bd.ini", content);
    const TableScope table(2);
    for (const std::size_t parts : {1, 2, 8, 64}) {
        for (const std::size_t chunk : {std::size_t{40}, std::size_t{4096}, std::size_t{0}}) {
            if (parts > 2 && chunk != 0 && chunk < 4096)
                continue;
            LoadTable(path, parts, chunk);
            EXPECT_EQ(AttributeTable[AttributeRow::values][0], "first") << parts << " runs, chunks of " << chunk;
            EXPECT_EQ(AttributeTable[AttributeRow::values][1], "") << parts << " runs, chunks of " << chunk;
        }
    }
}

// Two keys of one number wherever they stand among the keys of a run, the second among the last ones it gives:
// the first wins.
TEST(ProfileFile, TheFirstOfTwoKeysWinsWhereverTheyStandInARun)
{
    const TempDir folder;
    const TableScope table(64);
    std::size_t filler = 1;
    const auto fillers = [&](std::size_t count) {
        std::string lines;
        for (std::size_t k = 0; k < count; ++k)
            lines += "item" + std::to_string(filler++ % 63 + 1) + "=v\n";
        return lines;
    };
    for (std::size_t before = 0; before <= 20; ++before) {
        for (std::size_t between = 0; between <= 16; ++between) {
            for (std::size_t after = 0; after <= 3; ++after) {
                const std::string content = "[values]\n" + fillers(before) + "item0=first\n" + fillers(between) +
                                            "item0=later\n" + fillers(after);
                LoadTable(folder.Write("bd.ini", content), 1);
                ASSERT_EQ(AttributeTable[AttributeRow::values][0], "first")
                    << before << " keys before, " << between << " between, " << after << " after";
            }
        }
    }
}

// Three sections at once, repeats, sections given twice and numbers beyond the count.
TEST(ProfileFile, TheLoadTakesTheFirstKeyOfEachNumberOfEachSection)
{
    const TempDir folder;
    const std::string path =
        folder.Write("bd.ini", "[values]\nitem1=a\nITEM1=again\nitem40=b\nitem41=c\nitem2=\n"
                               "item2=late\n[associations]\nitem0=x\n[Values]\nitem3=later section\n"
                               "[parameters]\nitem3=p\n[associations\nitem1=broken\n");
    const TableScope table(41);
    LoadTable(path);
    std::vector<std::string> given;
    for (const auto& [section, row] : kSections) {
        for (std::size_t n = 0; n < 41; ++n) {
            if (!AttributeTable[row][n].empty())
                given.push_back(std::string(section) + ":" + std::to_string(n) + "=" +
                                std::string(AttributeTable[row][n]));
        }
    }
    EXPECT_EQ(given, (std::vector<std::string>{"associations:0=x", "parameters:3=p", "values:1=a", "values:40=b"}));
}

TEST(ProfileFile, TheLoadOfNoEntriesDoesNotOpenTheFile)
{
    const TempDir folder;
    const std::string path = folder.Write("bd.ini", "[values]\nitem0=a\n");
    OpenWatch watch(path);
    const TableScope table(0);
    LoadTable(path);
    EXPECT_FALSE(watch.Opened());
}

const std::string kLong = Digits(3000);

INSTANTIATE_TEST_SUITE_P(
    Profiles, ProfileSyntaxTest,
    testing::Values(
        ProfileCase{"plain key", "[values]\nitem0=red\n", {{"values", "item0", "red"}}},
        ProfileCase{"missing key", "[values]\nitem0=red\n", {{"values", "item1", kDefault}}},
        ProfileCase{"missing section", "[values]\nitem0=red\n", {{"parameters", "item0", kDefault}}},
        ProfileCase{"empty file", "", {{"values", "item0", kDefault}}},
        ProfileCase{"case-insensitive section", "[VaLuEs]\nitem0=red\n", {{"values", "item0", "red"}}},
        ProfileCase{"case-insensitive key",
                    "[values]\nITEM0=red\nName=blue\n",
                    {{"VALUES", "Item0", "red"}, {"values", "nAME", "blue"}}},
        ProfileCase{"value keeps its case", "[values]\nitem0=MiXeD\n", {{"values", "item0", "MiXeD"}}},
        ProfileCase{"case folds ASCII only", "[values]\n\xC4=x\n", {{"values", "\xE4", kDefault}}},
        ProfileCase{"blanks and tabs dropped", "  [ values ]  \n \t item0 \t=  a b \t\n", {{"values", "item0", "a b"}}},
        ProfileCase{"names asked for are not trimmed", "[values]\nitem0=a\n", {{"values", "item0 ", kDefault}}},
        ProfileCase{"quoted value", "[values]\nitem0=\" a b \"\n", {{"values", "item0", " a b "}}},
        ProfileCase{"single-quoted value", "[values]\nitem0='a'\n", {{"values", "item0", "a"}}},
        ProfileCase{"quotes inside blanks", "[values]\nitem0 =  \"a\"  \n", {{"values", "item0", "a"}}},
        ProfileCase{"only one pair of quotes dropped", "[values]\nitem0=\"\"a\"\"\n", {{"values", "item0", "\"a\""}}},
        ProfileCase{"mismatched quotes kept", "[values]\nitem0=\"a'\n", {{"values", "item0", "\"a'"}}},
        ProfileCase{"lone quote kept", "[values]\nitem0=\"\n", {{"values", "item0", "\""}}},
        ProfileCase{"empty quotes", "[values]\nitem0=\"\"\n", {{"values", "item0", ""}}},
        ProfileCase{
            "comment line", "[values]\n;item0=a\n", {{"values", "item0", kDefault}, {"values", ";item0", kDefault}}},
        ProfileCase{"indented comment line", "[values]\n \t; item0=a\nitem0=b\n", {{"values", "item0", "b"}}},
        ProfileCase{"semicolon inside value", "[values]\nitem0=a ; b\n", {{"values", "item0", "a ; b"}}},
        ProfileCase{"hash is no comment", "[values]\n#item0=a\n", {{"values", "#item0", "a"}}},
        ProfileCase{"first key wins",
                    "[values]\nitem0=a\nITEM0=b\nname=c\nNAME=d\n",
                    {{"values", "item0", "a"}, {"values", "name", "c"}}},
        ProfileCase{"first section wins",
                    "[values]\nitem0=a\n[other]\nitem1=x\n[VALUES]\nitem0=b\nitem1=c\nname=d\n",
                    {{"values", "item0", "a"}, {"values", "item1", kDefault}, {"values", "name", kDefault}}},
        ProfileCase{"no equals sign",
                    "[values]\nitem0\nitem1 red\nitem2=b\n",
                    {{"values", "item0", kDefault}, {"values", "item1 red", kDefault}, {"values", "item2", "b"}}},
        ProfileCase{"equals sign in value", "[values]\nitem0 = a=b\n", {{"values", "item0", "a=b"}}},
        ProfileCase{"empty value is a value",
                    "[values]\nitem0=\nitem1=  \t\n",
                    {{"values", "item0", ""}, {"values", "item1", ""}}},
        ProfileCase{
            "keys before any section",
            "item0=a\nname=b\n[]\nitem1=c\n[values]\n",
            {{"values", "item0", kDefault}, {"", "item0", kDefault}, {"", "name", kDefault}, {"", "item1", "c"}}},
        ProfileCase{"text after bracket ignored",
                    "[values] ; note ] x\nitem0=a\n",
                    {{"values", "item0", "a"}, {"values] ; note ] x", "item0", kDefault}}},
        // Our choice: keys under a header without ']' belong to no section, not to the one above.
        ProfileCase{"bracket without close",
                    "[parameters]\nitem0=p\n[values\nitem0=v\nitem1=w\n",
                    {{"parameters", "item0", "p"},
                     {"parameters", "item1", kDefault},
                     {"values", "item0", kDefault},
                     {"[values", "item0", kDefault},
                     {"parameters", "[values", kDefault}}},
        ProfileCase{"CR LF line ends",
                    "[values]\r\nitem0=a\r\nitem1=b\r\n",
                    {{"values", "item0", "a"}, {"values", "item1", "b"}}},
        ProfileCase{
            "CR only line ends", "[values]\ritem0=a\ritem1=b", {{"values", "item0", "a"}, {"values", "item1", "b"}}},
        ProfileCase{"mixed line ends",
                    "[values]\n\ritem0=a\r\r\nitem1=b\n",
                    {{"values", "item0", "a"}, {"values", "item1", "b"}}},
        ProfileCase{"no line end at the end", "[values]\nitem0=a", {{"values", "item0", "a"}}},
        ProfileCase{"utf8 bom", "\xEF\xBB\xBF[values]\nitem0=a\n", {{"values", "item0", "a"}}},
        ProfileCase{"8-bit bytes kept", "[values]\nitem0=\xE4\xF6\xFF\n", {{"values", "item0", "\xE4\xF6\xFF"}}},
        ProfileCase{"NUL is a byte like others",
                    "[values]\nitem0=a\0b\nitem1=c\n"s,
                    {{"values", "item0", "a\0b"s}, {"values", "item1", "c"}}},
        ProfileCase{"utf16 le",
                    Utf16Le(u"[values]\r\nitem0=Gr\u00FC\u00DFe\r\n"),
                    {{"values", "item0",
                      "Gr\xC3\xBC\xC3\x9F"
                      "e"}},
                    "C.UTF-8"},
        ProfileCase{"utf16 le in the C locale, as UTF-8",
                    Utf16Le(u"[values]\r\nitem0=Gr\u00FC\u00DFe\r\n"),
                    {{"values", "item0",
                      "Gr\xC3\xBC\xC3\x9F"
                      "e"}},
                    "C"},
        ProfileCase{"utf16 le surrogate pair",
                    Utf16Le(u"[values]\nitem0=<\U0001F600>\n"),
                    {{"values", "item0", "<\xF0\x9F\x98\x80>"}},
                    "C.UTF-8"},
        ProfileCase{"utf16 le surrogate pair in the POSIX locale, as UTF-8",
                    Utf16Le(u"[values]\nitem0=<\U0001F600>\n"),
                    {{"values", "item0", "<\xF0\x9F\x98\x80>"}},
                    "POSIX"},
        ProfileCase{"utf16 le lone surrogate",
                    Utf16Le(u"[values]\nitem0=<" + std::u16string(1, char16_t{0xD800}) + u">\n"),
                    {{"values", "item0", "<?>"}},
                    "C.UTF-8"},
        ProfileCase{"utf16 le odd byte at the end",
                    Utf16Le(u"[values]\nitem0=a") + "b",
                    {{"values", "item0", "a?"}},
                    "C.UTF-8"},
        ProfileCase{"cut to 2047",
                    "[values]\nitem0=" + kLong + "\nitem1=b\n",
                    {{"values", "item0", kLong.substr(0, profile::kMaxValueLength)}, {"values", "item1", "b"}}},
        ProfileCase{"2047 kept whole",
                    "[values]\nitem0=" + kLong.substr(0, 2047) + "\n",
                    {{"values", "item0", kLong.substr(0, 2047)}}},
        ProfileCase{"cut after unquoting and trimming",
                    "[values]\nitem0=  \"" + kLong.substr(0, 2048) + "\"  \n",
                    {{"values", "item0", kLong.substr(0, 2047)}}},
        ProfileCase{
            "item05 is not item5", "[values]\nitem05=x\n", {{"values", "item5", kDefault}, {"values", "item05", "x"}}},
        ProfileCase{
            "item05 and item5 side by side",
            "[values]\nitem05=x\nitem5=y\nitem0=z\nitem00=w\n",
            {{"values", "item05", "x"}, {"values", "item5", "y"}, {"values", "item0", "z"}, {"values", "item00", "w"}}},
        ProfileCase{"same number in another section",
                    "[associations]\nitem1=x\n[values]\nitem2=y\n",
                    {{"values", "item1", kDefault}, {"associations", "item2", kDefault}, {"values", "item2", "y"}}},
        ProfileCase{"two numbered stems in a section",
                    "[values]\nitem1=a\nname1=b\nitem2=c\n[other]\nname2=d\n",
                    {{"values", "item1", "a"},
                     {"values", "name1", "b"},
                     {"values", "item2", "c"},
                     {"values", "name2", kDefault},
                     {"other", "name2", "d"},
                     {"values", "name1", "b"}}},
        // Lines longer than a chunk of the load: it keeps only what the syntax reads of them.
        ProfileCase{"quoted value longer than a chunk",
                    "[values]\nitem0=\"" + Digits(20000) + "\"\nitem1=b\n",
                    {{"values", "item0", Digits(2047)}, {"values", "item1", "b"}}},
        ProfileCase{"long value that ends in a quotation mark it does not begin with",
                    "[values]\nitem0=" + Digits(20000) + "'\n",
                    {{"values", "item0", Digits(2047)}}},
        ProfileCase{"long value quoted inside long runs of blanks",
                    "[values]\nitem0=" + std::string(3000, ' ') + "'" + Digits(3000) + "'" + std::string(3000, '\t') +
                        "\n",
                    {{"values", "item0", Digits(2047)}}},
        ProfileCase{"short value inside long runs of blanks",
                    "[values]\nitem0=" + std::string(5000, ' ') + "x y" + std::string(5000, ' ') + "\n",
                    {{"values", "item0", "x y"}}},
        ProfileCase{"value whose blanks inside reach past the cut",
                    "[values]\nitem0=a" + std::string(3000, ' ') + "b\n",
                    {{"values", "item0", "a" + std::string(2046, ' ')}}},
        ProfileCase{"key and section names inside long runs of blanks",
                    "[" + std::string(4000, ' ') + "values" + std::string(3000, '\t') + "]" + std::string(3000, 'x') +
                        "\n" + std::string(5000, ' ') + "item0" + std::string(3000, '\t') + "= v\n",
                    {{"values", "item0", "v"}}},
        ProfileCase{"names of 2047 bytes match, longer ones match none",
                    "[" + std::string(2047, 's') + "]\n" + std::string(2047, 'k') + "=a\n" + std::string(2048, 'k') +
                        "=b\n[" + std::string(2048, 's') + "]\nitem0=c\n",
                    {{std::string(2047, 's'), std::string(2047, 'k'), "a"},
                     {std::string(2047, 's'), std::string(2048, 'k'), kDefault},
                     {std::string(2048, 's'), "item0", kDefault}}},
        ProfileCase{"names longer than a chunk, or with a run of blanks inside longer than a value",
                    "[values]\n" + std::string(20000, 'k') + "=a\nk" + std::string(3000, ' ') + "x=b\n[" +
                        std::string(20000, 's') + "]\nitem0=c\n",
                    {{"values", std::string(20000, 'k'), kDefault},
                     {"values", "k" + std::string(3000, ' ') + "x", kDefault},
                     {std::string(20000, 's'), "item0", kDefault}}},
        ProfileCase{"long name with blanks inside",
                    "[values]\n" + std::string(1000, 'k') + " \t " + std::string(1000, 'k') + "=a\n",
                    {{"values", std::string(1000, 'k') + " \t " + std::string(1000, 'k'), "a"}}},
        ProfileCase{"long comment, long line without equals sign, long broken section",
                    "[values]\n;" + std::string(10000, 'c') + "\n" + std::string(10000, 'x') + "\nitem0=a\n[" +
                        std::string(10000, 'v') + "\nitem1=b\n",
                    {{"values", "item0", "a"}, {"values", "item1", kDefault}}},
        ProfileCase{"numbers far apart",
                    "[values]\nitem999999999=a\nitem3=b\nitem1000=c\nitem4294967296=d\nitem=e\n7=f\n",
                    {{"values", "item999999999", "a"},
                     {"values", "item3", "b"},
                     {"values", "item1000", "c"},
                     {"values", "item4294967296", "d"},
                     {"values", "item", "e"},
                     {"values", "7", "f"},
                     {"values", "item4", kDefault},
                     {"values", "item0", kDefault},
                     {"values", "item1001", kDefault}}}),
    [](const testing::TestParamInfo<ProfileCase>& param) {
        std::string name = param.param.name;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// What the load reads as empty: every entry is empty.
std::string EntriesOf(const std::string& path)
{
    const TableScope table(1);
    LoadTable(path);
    std::string entries;
    for (const auto& [section, row] : kSections)
        entries += std::string(AttributeTable[row][0]) + "|";
    return entries;
}

TEST(ProfileFile, MissingFileGivesEmptyEntries)
{
    const TempDir folder;
    EXPECT_EQ(EntriesOf(folder.File("bd.ini")), "|||");
}

TEST(ProfileFile, WhatIsNotARegularFileGivesEmptyEntriesWithoutBeingOpened)
{
    const TempDir folder;
    std::filesystem::create_directory(folder.File("folder"));
    // Opened without care, a FIFO that nobody writes would block, and /dev/zero would never end; opening a FIFO
    // at all lets a writer waiting for a reader go on.
    MakeFifo(folder.File("fifo"));
    MakeNullDevice(folder.File("device"));
    for (const std::string& path :
         {folder.File("folder"), folder.File("fifo"), folder.File("device"), "/dev/zero"s, "/dev/null"s}) {
        std::optional<OpenWatch> watch;
        if (path.starts_with(folder.Path()) && !std::filesystem::is_symlink(path))
            watch.emplace(path);
        EXPECT_EQ(EntriesOf(path), "|||") << path;
        if (watch) {
            EXPECT_FALSE(watch->Opened()) << path << " was opened";
        }
    }
}

TEST(ProfileFile, ReadErrorGivesEmptyEntries)
{
    // A regular file whose read fails with EIO: offset 0 of a process's memory is never mapped.
    EXPECT_EQ(EntriesOf("/proc/self/mem"), "|||");
}

TEST(ProfileFile, UnreadableFileGivesEmptyEntries)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const TempDir folder;
    const std::string path = folder.Write("bd.ini", "[associations]\nitem0=a\n");
    chmod(path.c_str(), 0);
    EXPECT_EQ(EntriesOf(path), "|||");
}

// The holes of a sparse file read as their zeros, the keys after them as they stand: between keys, within a key's
// value, in a UTF-16 file, whatever the chunks.
TEST(ProfileFile, HolesOfASparseFileReadAsTheirZeros)
{
    constexpr std::size_t kHole = std::size_t{9} << 20; // longer than a chunk
    const auto sparse = [](const std::vector<std::string>& pieces) {
        std::string bytes;
        for (const std::string& piece : pieces) {
            bytes += piece;
            bytes.resize((bytes.size() / 4096 + 1) * 4096 + kHole, '\0');
        }
        return bytes;
    };
    const TempDir folder;
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"between keys", sparse({"[values]\nitem0=a\n", "\nitem1=b\n", "\nitem2=c"})},
        {"in a value", sparse({"[values]\nitem0=\"a", "b\"\nitem1=c\nitem2=d\n"})},
        {"in a name", sparse({"[values]\nitem0", "=x\nitem1=y\n"})},
        {"utf-16", sparse({Utf16Le(u"[values]\nitem0=a\n"), std::string(1, '\0') + Utf16Le(u"\nitem1=b\n").substr(2)})},
    };
    const TableScope table(3);
    for (const auto& c : cases) {
        const std::string path = folder.File("bd.ini");
        {
            // Written piece by piece, so that the zeros between are holes.
            const FileDescriptor file(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
            for (std::size_t at = 0; at < c.content.size();) {
                const std::size_t end = std::min(c.content.find(std::string(4096, '\0'), at), c.content.size());
                ASSERT_EQ(pwrite(file.Get(), c.content.data() + at, end - at, static_cast<off_t>(at)),
                          static_cast<ssize_t>(end - at));
                at = c.content.find_first_not_of('\0', end);
                if (at == std::string::npos) {
                    ASSERT_EQ(ftruncate(file.Get(), static_cast<off_t>(c.content.size())), 0);
                    break;
                }
            }
        }
        const std::string text = ProfileText(path);
        for (const std::size_t chunk : {std::size_t{0}, std::size_t{4096}}) {
            LoadTable(path, 0, chunk);
            for (std::size_t n = 0; n < 3; ++n) {
                EXPECT_EQ(AttributeTable[AttributeRow::values][n],
                          ReadString(text, "values", "item" + std::to_string(n), ""))
                    << c.name << ", chunks of " << chunk << ", item" << n;
            }
        }
    }
}

// A file of 4 GiB or more reads as empty, also its keys before the limit.
TEST(ProfileFile, FileOf4GiBGivesEmptyEntries)
{
    const TempDir folder;
    const std::string path = folder.Write("bd.ini", "[associations]\nitem0=a\n");
    EXPECT_EQ(EntriesOf(path), "a|||");
    std::filesystem::resize_file(path, std::uint64_t{UINT32_MAX});
    EXPECT_EQ(EntriesOf(path), "|||");
}

// Many keys in shuffled order, numbered and named, with repeats and numbers far beyond the others, loaded whole,
// in runs and in pieces that split the sections: every entry has its first value, from its own section only.
TEST(ProfileFile, ManyShuffledKeys)
{
    constexpr std::size_t kNumbered = 3000;
    std::mt19937 random(7);
    std::string content = "; generated\n";
    for (const auto& [section, row] : kSections) {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < kNumbered; ++i)
            lines.push_back("item" + std::to_string(i) + "=" + std::string(section) + std::to_string(i));
        for (int i = 0; i < 500; ++i)
            lines.push_back("name_" + std::to_string(i) + "_x=" + std::string(section) + "-name");
        lines.push_back("item123456789=" + std::string(section) + "-far");
        std::shuffle(lines.begin(), lines.end(), random);
        content += "[" + std::string(section) + "]\n";
        for (const std::string& line : lines)
            content += line + "\n";
        // Repeats after the originals, in other case: they must not win.
        for (std::size_t i = 0; i < kNumbered; i += 97)
            content += "ITEM" + std::to_string(i) + "=repeat\n";
        content += "[other]\nitem0=other\n";
    }
    const TempDir folder;
    const std::string path = folder.Write("bd.ini", content);
    const TableScope table(kNumbered);
    for (const auto& [parts, chunk] : {std::pair<std::size_t, std::size_t>{0, 0}, {1, 4096}, {5, 10000}, {3, 100}}) {
        LoadTable(path, parts, chunk);
        for (const auto& [section, row] : kSections) {
            for (std::size_t i = 0; i < kNumbered; ++i) {
                ASSERT_EQ(AttributeTable[row][i], std::string(section) + std::to_string(i))
                    << parts << " runs, chunks of " << chunk << ", [" << section << "] item" << i;
            }
        }
    }
}

// Loads a [values] section of item<i>=value(i) for each i below count, in each split (threads, bytes a chunk), and
// checks that every entry holds its value whole.
void ExpectEveryValueWhole(std::size_t count, const std::function<std::string(std::size_t)>& value,
                           std::initializer_list<std::pair<std::size_t, std::size_t>> splits)
{
    std::string content = "[values]\n";
    for (std::size_t i = 0; i < count; ++i)
        content += "item" + std::to_string(i) + "=" + value(i) + "\n";
    const TempDir folder;
    const std::string path = folder.Write("bd.ini", content);
    const TableScope table(count);
    for (const auto& [parts, chunk] : splits) {
        LoadTable(path, parts, chunk);
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(AttributeTable[AttributeRow::values][i], value(i)) << parts << " threads, entry " << i;
    }
}

// Values of every length from 0 to 139 bytes, each ending in a mark of its own: every one whole, and no copy writes
// past its value into the next.
TEST(ProfileFile, ValuesOfEveryShortLength)
{
    ExpectEveryValueWhole(140,
                          [](std::size_t i) {
                              std::string text(i, static_cast<char>('a' + i % 26));
                              if (i > 0)
                                  text.back() = '|';
                              return text;
                          },
                          {{0, 0}, {3, 1000}});
}

// Values as long as a value may be, in every entry: each block of the table's store holds three of them and leaves
// the rest of itself, so that the store takes a third more than the values, and every value is still whole.
TEST(ProfileFile, LongestValuesInEveryEntry)
{
    ExpectEveryValueWhole(12000,
                          [](std::size_t i) {
                              return std::to_string(i) +
                                     std::string(profile::kMaxValueLength - std::to_string(i).size(), 'v');
                          },
                          {{0, 0}, {1, 0}, {3, 100000}});
}

} // namespace
