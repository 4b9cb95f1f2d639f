// Writes the input to a profile file, reads keys from it through the profile reader and checks every answer.
#include "knowledge/AttributeLoad.h"
#include "knowledge/AttributeTable.h"
#include "platform/TIniFile.h"
#include "tests/support/ProfileReads.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "profile property violated: %s\n", what);
        std::abort();
    }
}

// One file per process, rewritten for each input, so that parallel fuzzing jobs do not share it.
const std::string& ProfilePath()
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kbexplain-ini-fuzz-XXXXXX";
        const int fd = mkstemp(pattern.data());
        Check(fd >= 0, "mkstemp");
        close(fd);
        static const std::string removed = pattern;
        std::atexit([] { unlink(removed.c_str()); });
        return pattern;
    }();
    return path;
}

void WriteProfile(std::string_view content)
{
    const int fd = open(ProfilePath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    Check(fd >= 0, "open the profile for writing");
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        Check(n > 0, "write the profile");
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

void AddName(std::vector<std::string>& names, std::string_view name)
{
    if (names.size() < 8)
        names.emplace_back(name);
}

// Names to ask for: those the load command asks for, and whatever the input's lines look like naming,
// both as written and without the blanks around them.
void NamesIn(std::string_view content, std::vector<std::string>& sections, std::vector<std::string>& keys)
{
    sections = {"associations", "parameters", "values", ""};
    keys = {"item0", "item1", "item10", ""};
    while (!content.empty()) {
        const std::size_t end = std::min(content.find_first_of("\r\n"), content.size());
        std::string_view line = content.substr(0, end);
        content.remove_prefix(std::min(end + 1, content.size()));
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            continue;
        line.remove_prefix(start);
        std::string_view name;
        if (line.front() == '[') {
            name = line.substr(1, line.find(']') - 1);
            AddName(sections, name);
        } else if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
            name = line.substr(0, equals);
            AddName(keys, name);
        } else {
            continue;
        }
        const std::size_t first = name.find_first_not_of(" \t");
        if (first != std::string_view::npos && (first > 0 || name.back() == ' ' || name.back() == '\t')) {
            const std::string_view trimmed = name.substr(first, name.find_last_not_of(" \t") - first + 1);
            AddName(line.front() == '[' ? sections : keys, trimmed);
        }
    }
}

// Defaults holding a line end, which no value can hold, tell a missing key from a value.
constexpr std::string_view kDefault1 = "\n1";
constexpr std::string_view kDefault2 = "\n2";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    WriteProfile(content);
    std::vector<std::string> sections;
    std::vector<std::string> keys;
    NamesIn(content, sections, keys);

    const std::string ini = oracle::ProfileText(ProfilePath());
    for (const std::string& section : sections) {
        for (const std::string& key : keys) {
            const std::string value = oracle::ReadString(ini, section, key, kDefault1);
            const bool found = value != kDefault1;
            if (found) {
                Check(value.size() <= TIniFile::kMaxValueLength, "a value is at most 2047 bytes");
                Check(value.find_first_of("\r\n") == std::string::npos, "a value lies within one line");
            }
            const std::string other = oracle::ReadString(ini, section, key, kDefault2);
            Check(other == (found ? value : std::string(kDefault2)), "the default matters only for a missing key");
            Check(oracle::ReadString(ini, section, key, kDefault1) == value,
                  "the same key read twice gives the same value");
        }
    }

    // The load takes each entry of the table as reading its key on its own gives it, a missing key as the empty
    // text, also split into runs of lines for threads and read in pieces that split lines.
    constexpr std::size_t kNumbered = 12;
    NodeCount = kNumbered;
    constexpr std::string_view kSections[] = {"associations", "parameters", "values"};
    for (const auto& [parts, chunk] : {std::pair<std::size_t, std::size_t>{1, 32}, {2, 61}, {16, 1 << 20}}) {
        TIniFile loaded(ProfilePath(), chunk);
        ReadAttributeTable(loaded, parts);
        for (std::size_t row = 0; row < 3; ++row) {
            for (std::size_t number = 0; number < kNumbered; ++number) {
                Check(AttributeTable[row][number] ==
                          oracle::ReadString(ini, kSections[row], "item" + std::to_string(number), ""),
                      "the load gives what reading each key gives");
            }
        }
    }
    NodeCount = 0;
    ResizeAttributeTable(0);

    return 0;
}
