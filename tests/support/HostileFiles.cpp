/*
 * Makes files that are awkward to read, such as FIFOs, devices, locked files and huge or deeply
 * nested texts, and observes what happens to files. LockHolder and WriterOfFifo each keep a child
 * from StartChild alive, because the lock or the open FIFO end lasts only as long as the child's
 * descriptor. FileSnapshot gives text that can be compared before and after an action, and
 * OpenWatch tells whether a path was opened in between.
 */
#include "HostileFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

} // namespace

void MakeFifo(const std::string& path)
{
    if (mkfifo(path.c_str(), 0600) != 0)
        Fail("mkfifo " + path);
}

void MakeNullDevice(const std::string& path)
{
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        return;
    // Making a device node needs privileges. Without them a link stands in, which open follows to
    // the real device, though lstat sees a link.
    if (errno != EPERM)
        Fail("mknod " + path);
    std::filesystem::create_symlink("/dev/null", path);
}

// Writes head, then unit count times, then tail. In the block size, the inner max keeps an empty
// unit from dividing by zero, and the outer one gives a unit of over a megabyte a block to itself.
void WriteRepeated(const std::string& path, std::string_view head, std::string_view unit, std::size_t count,
                   std::string_view tail, bool append)
{
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out << head;
    // Units gathered into blocks of about a megabyte, so that huge counts cost few writes.
    const std::size_t perBlock = std::max<std::size_t>(1, (1 << 20) / std::max<std::size_t>(unit.size(), 1));
    std::string block;
    for (std::size_t i = 0; i < std::min(perBlock, count); ++i)
        block += unit;
    // The last round writes only the units left over: with a unit of 4 bytes a block holds 262144,
    // so 300000 units go out as one full block and 37856 more.
    for (std::size_t done = 0; done < count; done += perBlock) {
        const std::size_t units = std::min(perBlock, count - done);
        out.write(block.data(), static_cast<std::streamsize>(units * unit.size()));
    }
    out << tail;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Each line is one tab deeper than the one before, so 3 levels give "n", "\tn" and "\t\tdeepest".
// The tabs add up to levels * (levels - 1) / 2, so the file grows with the square of levels.
void WriteDeepOutline(const std::string& path, int levels)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string line;
    for (int level = 0; level < levels; ++level) {
        line.assign(static_cast<std::size_t>(level), '\t');
        line += level == levels - 1 ? "deepest\n" : "n\n";
        out << line;
    }
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// In a child: tells the parent that it is set up, then waits to be killed.
[[noreturn]] static void SignalReadyAndWait(int ready)
{
    const char byte = 1;
    if (write(ready, &byte, 1) != 1)
        _exit(1);
    close(ready);
    // pause returns after a handled signal, hence the loop.
    for (;;)
        pause();
}

std::shared_ptr<ChildProcess> LockHolder(const std::string& path)
{
    return StartChild([&path](int ready) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // The lock is held before the ready byte is sent, so the caller can count on it once
        // StartChild returns. LOCK_EX waits if another holder has the file.
        if (fd < 0 || flock(fd, LOCK_EX) != 0)
            _exit(1);
        SignalReadyAndWait(ready);
    });
}

std::shared_ptr<ChildProcess> WriterOfFifo(const std::string& path)
{
    // Made before the fork, so that a failure throws in the caller.
    MakeFifo(path);
    return StartChild([&path](int ready) {
        // Read and write, so that the open does not wait for a reader.
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            _exit(1);
        const char data[] = "A\n\tB\n[values]\nitem0=from a fifo\n";
        // The text stays in the FIFO's buffer for a reader, who meets no end of file while this
        // child keeps its descriptor open. The array's closing NUL is left out.
        if (write(fd, data, sizeof data - 1) != sizeof data - 1)
            _exit(1);
        SignalReadyAndWait(ready);
    });
}

std::string FileSnapshot(const std::vector<std::string>& paths)
{
    std::string snapshot;
    auto add = [&snapshot](const std::filesystem::path& path) {
        // lstat describes a link itself, not its target, so a replaced link shows up.
        struct stat status = {};
        if (lstat(path.c_str(), &status) != 0) {
            snapshot += path.string() + " missing\n";
            return false;
        }
        snapshot += path.string() + " mode " + std::to_string(status.st_mode) + " size " +
                    std::to_string(status.st_size) + " mtime " + std::to_string(status.st_mtim.tv_sec) + "." +
                    std::to_string(status.st_mtim.tv_nsec) + "\n";
        return S_ISDIR(status.st_mode);
    };
    for (const std::string& path : paths) {
        if (!add(path))
            continue;
        std::vector<std::filesystem::path> below;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
            below.push_back(entry.path());
        // Directory iteration has no fixed order; unsorted, two snapshots of an unchanged tree
        // could differ.
        std::sort(below.begin(), below.end());
        for (const auto& entry : below)
            add(entry);
    }
    return snapshot;
}

// Non-blocking, so that Opened can read until the queue is empty instead of waiting for an event.
OpenWatch::OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (fd_ < 0 || inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0)
        Fail("inotify " + path);
}

OpenWatch::~OpenWatch() { close(fd_); }

// Reading takes events off the queue, so opened_ keeps the answer for later calls.
bool OpenWatch::Opened()
{
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(fd_, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            opened_ = opened_ || (event->mask & IN_OPEN) != 0;
            // Events vary in length: a 16-byte header with a name field of 16 bytes puts the next
            // one 32 bytes on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return opened_;
}

// Turns "deep-outline.1" into "deep_outline_1". Different names can become the same one, as "a-b"
// and "a.b" do.
std::string TestName(std::string_view name)
{
    std::string result(name);
    for (char& c : result)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return result;
}
