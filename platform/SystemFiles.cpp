#include "platform/SystemFiles.h"

#include "platform/Dialogs.h"
#include "platform/Memory.h"
#include "platform/WorkerThreads.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The target of a symbolic link, however long; empty when it cannot be read.
std::string LinkTarget(const char* link)
{
    std::string path(256, '\0');
    for (;;) {
        const ssize_t n = readlink(link, path.data(), path.size());
        if (n < 0)
            return {};
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Read a piece at a time, so that a content that ends at a NUL is read little further than the NUL.
constexpr std::size_t kPiece = std::size_t{256} << 10;
// A large file's blocks are read on up to this many threads, each faulting in its piece's room as it copies:
// first-count at 10^7 took 0.166-0.187 s, against 0.198-0.217 s with each faulted in on 8 threads, read on one.
constexpr std::size_t kReadThreads = 8;
// The first room for a file larger than memory whose content may yet end early, at a NUL.
constexpr std::size_t kFirstRoom = std::size_t{1} << 20;

// Reads from offset on into room until it is full or the file ends: the bytes read.
std::size_t ReadAt(int fd, std::uint64_t offset, std::span<char> room)
{
    std::size_t done = 0;
    while (done < room.size()) {
        const ssize_t n = pread(fd, room.data() + done, room.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::system_error(errno, std::generic_category());
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor()
{
    if (fd_ >= 0)
        close(fd_);
}

std::string ProgramFileName()
{
    // Fails, rather than giving a shorter path, when the path is longer than the system can tell (about 4 KiB).
    std::string path = LinkTarget("/proc/self/exe");
    return path.starts_with('/') ? path : std::string();
}

namespace {

// The working directory, also when removed (as the system last knew it); empty when the system cannot tell at all.
std::string CurrentDirectory()
{
    if (char* cwd = getcwd(nullptr, 0)) {
        std::string path = cwd;
        free(cwd);
        return path;
    }
    // getcwd fails for a removed folder, and for one whose path is too long; "." still names the folder.
    struct stat dot = {};
    struct stat named = {};
    const char* pwd = std::getenv("PWD");
    if (pwd && pwd[0] == '/' && stat(".", &dot) == 0 && stat(pwd, &named) == 0 && SameFile(dot, named))
        return pwd;
    std::string path = LinkTarget("/proc/self/cwd");
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted))
        path.resize(path.size() - kDeleted.size());
    return path.starts_with('/') ? path : std::string();
}

} // namespace

std::string FullPathName(const std::string& fileName)
{
    std::string joined;
    if (!fileName.starts_with('/'))
        joined = CurrentDirectory() + '/';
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

OpenedFile OpenRegularFile(const std::string& path)
{
    OpenedFile opened;
    struct stat named = {};
    if (stat(path.c_str(), &named) != 0) {
        opened.error = errno;
        return opened;
    }
    if (S_ISDIR(named.st_mode)) {
        opened.error = EISDIR;
        return opened;
    }
    if (!S_ISREG(named.st_mode)) {
        opened.notRegular = true;
        return opened;
    }
    // The path may name another file by now. O_PATH takes hold of whatever it names without opening it, so a
    // FIFO or a device swapped in meanwhile is never opened, and the file opened is the one held.
    const FileDescriptor held(open(path.c_str(), O_PATH | O_CLOEXEC));
    struct stat status = {};
    if (!held.IsOpen() || fstat(held.Get(), &status) != 0) {
        opened.error = errno;
        return opened;
    }
    if (!S_ISREG(status.st_mode) || !SameFile(status, named)) {
        opened.notRegular = true;
        return opened;
    }
    constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    FileDescriptor file(open(("/proc/self/fd/" + std::to_string(held.Get())).c_str(), kOpenFlags));
    // Without /proc (a bare chroot), the path once more, opened without blocking: what was swapped in since may
    // then be opened, but nothing waits, and it is refused below.
    if (!file.IsOpen() && errno == ENOENT)
        file = FileDescriptor(open(path.c_str(), kOpenFlags));
    if (!file.IsOpen() || fstat(file.Get(), &status) != 0) {
        opened.error = errno;
        return opened;
    }
    // The same file still, unless /proc lies; reads of it need not be non-blocking.
    const int flags = fcntl(file.Get(), F_GETFL);
    if (!S_ISREG(status.st_mode) || !SameFile(status, named) || flags < 0 ||
        fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        opened.notRegular = true;
        return opened;
    }
    opened.file = std::move(file);
    return opened;
}

std::size_t HoleAt(int fd, std::uint64_t offset)
{
    const auto at = static_cast<off_t>(offset);
    off_t data = lseek(fd, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO)
        data = lseek(fd, 0, SEEK_END); // no data past offset: the rest is a hole
    return data > at ? static_cast<std::size_t>(data - at) : 0;
}

bool IsSparse(const struct stat& status)
{
    return status.st_size > 0 &&
           static_cast<std::uint64_t>(status.st_blocks) * 512 < static_cast<std::uint64_t>(status.st_size);
}

ByteBuffer ReadUpToNul(int fd)
{
    struct stat status = {};
    const auto size = fstat(fd, &status) == 0 && status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    // One byte more than the size, so that the read that finds the end needs no more room. Files in /proc report
    // no size and are read all the same; a file larger than memory may yet end early, at a NUL.
    std::uint64_t room = size > 0 ? size + 1 : 4096;
    if (room > MemoryLeft())
        room = std::min<std::uint64_t>(kFirstRoom, MemoryLeft());
    ByteBuffer content;
    content.Reserve(static_cast<std::size_t>(room));
    // A large file is read a block at a time, in a piece for each thread; a small one a piece at a time, between
    // which the window repaints, on this thread alone.
    const bool large = size >= kFaultInFrom;
    WorkerTeam team(std::min<std::size_t>(CoreCount(), kReadThreads));
    for (bool ended = false; !ended;) {
        if (content.Size() == content.Capacity()) {
            // More than the size said: the file grew, or it never told. Grown only while memory holds it.
            const std::size_t held = content.Capacity();
            const std::size_t grown =
                std::min<std::uint64_t>(std::max<std::uint64_t>(std::uint64_t{held} * 2, size + 1), MemoryLeft());
            if (grown <= held)
                throw std::bad_alloc();
            content.Reserve(grown);
        }
        const std::size_t at = content.Size();
        const std::span<char> block(content.Data() + at,
                                    std::min(large ? kFaultInFrom : kPiece, content.Capacity() - at));
        const std::size_t n = ReadInPieces(fd, at, block, ended, large ? &team : nullptr);
        content.Resize(at + n);
        KeepWindowPainted();
        if (const void* const nul = std::memchr(content.Data() + at, '\0', n)) {
            content.Resize(static_cast<std::size_t>(static_cast<const char*>(nul) - content.Data()));
            // A large file that ends early, such as a sparse one, keeps no room for the bytes never read.
            if (content.Capacity() > 2 * content.Size() + kFirstRoom)
                content.ShrinkToFit();
            break;
        }
    }
    return content;
}

std::size_t ReadInPieces(int fd, std::uint64_t offset, std::span<char> room, bool& ended, WorkerTeam* team)
{
    const std::size_t pieces = team ? std::clamp<std::size_t>(room.size() / kPiece, 1, team->Size()) : 1;
    const std::size_t piece = (room.size() + pieces - 1) / pieces;
    const auto share = [&](std::size_t p) { return room.subspan(p * piece, std::min(piece, room.size() - p * piece)); };
    std::vector<std::size_t> got(pieces);
    const auto read = [&](std::size_t p) { got[p] = ReadAt(fd, offset + p * piece, share(p)); };
    if (pieces == 1)
        read(0);
    else
        team->Run(pieces, read);
    std::size_t filled = 0;
    for (std::size_t p = 0; p < pieces; ++p) {
        filled += got[p];
        if (got[p] < share(p).size()) {
            // The end, unless a later piece found more: the file grew meanwhile, and is read on from here.
            ended = std::all_of(got.begin() + static_cast<std::ptrdiff_t>(p) + 1, got.end(),
                                [](std::size_t bytes) { return bytes == 0; });
            break;
        }
    }
    return filled;
}
