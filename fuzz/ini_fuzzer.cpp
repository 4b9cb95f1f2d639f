// Writes the input to a profile file, loads the table from it and checks every entry against a reading of the file
// that is written apart from the program's.
#include "knowledge/AttributeLoad.h"
#include "knowledge/AttributeTable.h"
#include "platform/TIniFile.h"
#include "tests/support/ProfileReads.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The file of the inputs, removed when the process ends, also by a failed check.
std::string made;

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "profile property violated: %s\n", what);
        if (!made.empty())
            unlink(made.c_str());
        std::abort();
    }
}

// One file per process, rewritten for each input, so that parallel fuzzing jobs do not share it.
const std::string& ProfilePath()
{
    if (made.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kbexplain-ini-fuzz-XXXXXX";
        const int fd = mkstemp(pattern.data());
        Check(fd >= 0, "mkstemp");
        close(fd);
        made = pattern;
        std::atexit([] { unlink(made.c_str()); });
    }
    return made;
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    WriteProfile(content);
    const std::string text = oracle::ProfileText(ProfilePath());

    // The load takes each entry of the table as reading its key on its own gives it, a missing key as the empty
    // text, whatever the runs of lines for threads and the chunks of the file, down to chunks that read most lines
    // as long lines.
    constexpr std::size_t kNumbered = 12;
    constexpr std::string_view kSections[] = {"associations", "parameters", "values"};
    NodeCount = kNumbered;
    for (const auto& [threads, chunk] : {std::pair<std::size_t, std::size_t>{1, 32}, {2, 61}, {16, 1 << 20}}) {
        TIniFile loaded(ProfilePath(), chunk);
        ReadAttributeTable(loaded, nullptr, threads);
        for (std::size_t row = 0; row < 3; ++row) {
            for (std::size_t number = 0; number < kNumbered; ++number) {
                const std::string_view entry = AttributeTable[row][number];
                Check(entry.size() <= profile::kMaxValueLength && entry.find_first_of("\r\n") == std::string::npos,
                      "an entry is at most 2047 bytes of one line");
                Check(entry == oracle::ReadString(text, kSections[row], "item" + std::to_string(number), ""),
                      "the load gives what reading each key gives");
            }
        }
    }
    NodeCount = 0;
    ResizeAttributeTable(0);
    return 0;
}
