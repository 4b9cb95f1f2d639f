// The real program, run from a folder whose path is longer than the system reports for the running executable:
// it cannot tell where bd.ini belongs, and must read none rather than one from the working directory.
#include "ChildProcess.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A chain of folders below base whose path is about 4,800 bytes, more than a path may be; gives the deepest one,
// open. Each is made relative to the one above it, since no call takes the whole path.
int MakeDeepFolder(const std::string& base, const std::string& name, int depth)
{
    int folder = open(base.c_str(), O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth && folder >= 0; ++i) {
        if (mkdirat(folder, name.c_str(), 0700) != 0)
            return -1;
        const int next = openat(folder, name.c_str(), O_DIRECTORY | O_CLOEXEC);
        close(folder);
        folder = next;
    }
    return folder;
}

void RemoveDeepFolder(const std::string& base, const std::string& name, int depth)
{
    std::vector<int> folders{open(base.c_str(), O_DIRECTORY | O_CLOEXEC)};
    for (int i = 0; i < depth && folders.back() >= 0; ++i)
        folders.push_back(openat(folders.back(), name.c_str(), O_DIRECTORY | O_CLOEXEC));
    if (folders.back() >= 0)
        unlinkat(folders.back(), "kbexplain", 0);
    for (int i = depth; i > 0; --i) {
        if (folders[i - 1] >= 0)
            unlinkat(folders[i - 1], name.c_str(), AT_REMOVEDIR);
    }
    for (const int folder : folders) {
        if (folder >= 0)
            close(folder);
    }
}

TEST(ProgramFolder, TooDeepToTellReadsNoAttributeFile)
{
    const TempDir dir;
    dir.Write("bd.ini", "[associations]\nitem0=planted\n");
    const std::string name(240, 'd');
    constexpr int kDepth = 20;
    const int deep = MakeDeepFolder(dir.Path(), name, kDepth);
    ASSERT_GE(deep, 0);
    {
        std::ifstream program(KBEXPLAIN_PROGRAM, std::ios::binary);
        const int copy = openat(deep, "kbexplain", O_WRONLY | O_CREAT | O_CLOEXEC, 0700);
        ASSERT_GE(copy, 0);
        const std::string bytes((std::istreambuf_iterator<char>(program)), std::istreambuf_iterator<char>());
        ASSERT_EQ(write(copy, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(copy);
    }
    const ChildResult child = RunInChild([&] {
        // From inside the deep folder the program's own name is short; what it cannot read is its full path.
        if (fchdir(deep) != 0)
            return std::string("fchdir failed");
        std::string output;
        FILE* help = popen("./kbexplain --help", "r");
        if (!help)
            return std::string("popen failed");
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, help)) > 0;)
            output.append(buffer, n);
        pclose(help);
        return output;
    });
    close(deep);
    RemoveDeepFolder(dir.Path(), name, kDepth);
    ASSERT_TRUE(child.Succeeded()) << child.Describe();
    EXPECT_NE(child.output.find("no attribute file is read"), std::string::npos) << child.output;
    EXPECT_EQ(child.output.find(dir.Path() + "/bd.ini"), std::string::npos) << child.output;
}

} // namespace
