#include "platform/SystemFiles.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

std::string ProgramFileName()
{
    std::string path(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0)
            return {};
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string FullPathName(const std::string& fileName)
{
    std::string joined;
    if (!fileName.starts_with('/')) {
        if (char* cwd = getcwd(nullptr, 0)) {
            joined = cwd;
            free(cwd);
        }
        joined += '/';
    }
    joined += fileName;

    std::vector<std::string_view> segments;
    std::string_view rest(joined);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    std::string full;
    for (const std::string_view segment : segments) {
        full += '/';
        full += segment;
    }
    if (full.empty() || fileName.ends_with('/'))
        full += '/';
    return full;
}

std::string SystemErrorText(int error) { return std::strerror(error); }

void AdviseHugePages(void* data, std::size_t size)
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + size) & ~(kHugePage - 1);
    if (begin < end)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

std::string ReadWholeFile(int fd, long long sizeHint)
{
    std::string content;
    content.reserve(sizeHint > 0 ? static_cast<std::size_t>(sizeHint) + 1 : 4096);
    AdviseHugePages(content.data(), content.capacity());
    content.resize(content.capacity());
    std::size_t used = 0;
    for (;;) {
        if (used == content.size())
            content.resize(content.size() * 2);
        const ssize_t n = read(fd, content.data() + used, content.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category());
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    content.resize(used);
    return content;
}
