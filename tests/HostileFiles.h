#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Makers of files that no one writes on purpose, for the tests of what the program does with them.

void MakeFifo(const std::string& path);

// A character device like /dev/null under path; where the process may not make devices, a link to /dev/null.
void MakeNullDevice(const std::string& path);

// Writes head, then unit count times, then tail, without holding the whole in memory; appends if asked.
void WriteRepeated(const std::string& path, std::string_view head, std::string_view unit, std::size_t count,
                   std::string_view tail, bool append = false);

// An outline whose line k (from 0) is indented by k tabs, so that its last node, "deepest", is levels - 1 deep.
void WriteDeepOutline(const std::string& path, int levels);

// A child process, killed and reaped when the handle goes.
class ChildProcess {
public:
    explicit ChildProcess(int pid) : pid_(pid) {}
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

private:
    int pid_;
};

// Another process that holds an exclusive flock on the file, from the return until the handle goes.
[[nodiscard]] std::shared_ptr<ChildProcess> LockHolder(const std::string& path);

// Makes a FIFO and starts a process that keeps it open for writing, with data waiting in it.
[[nodiscard]] std::shared_ptr<ChildProcess> WriterOfFifo(const std::string& path);

// Names, kinds, sizes and modification times of the paths and everything below them, links not followed.
[[nodiscard]] std::string FileSnapshot(const std::vector<std::string>& paths);

// Tells whether anything opened a path since the watch began, through inotify, which itself opens nothing.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // The opens are queued as they happen, so an open made before the call is always seen.
    [[nodiscard]] bool Opened();

private:
    int fd_;
    bool opened_ = false;
};

// A test name made of letters, digits and underscores.
[[nodiscard]] std::string TestName(std::string_view name);
