/*
 * Gives tests their files and folders on disk, undoing the scoped parts in destructors. TempDir
 * makes a unique folder and writes into it through WriteFile, and WorkingDirectory returns to the
 * folder that was current when it was built.
 */
#include "TestFiles.h"

#include "platform/SystemFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kbexplain-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable string, and path_ is taken only
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // A folder whose permissions were taken away could not be emptied. Errors are ignored, as a
    // destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(std::string_view name, std::string_view content) const
{
    const std::string path = File(name);
    WriteFile(path, content);
    return path;
}

void WriteFile(const std::string& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

WorkingDirectory::WorkingDirectory(const std::string& path) : previous_(std::filesystem::current_path().string())
{
    std::filesystem::current_path(path);
}

WorkingDirectory::~WorkingDirectory() { std::filesystem::current_path(previous_); }

std::string ProgramDirectory() { return std::filesystem::path(ProgramFileName()).parent_path().string(); }
