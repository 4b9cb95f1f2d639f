#pragma once

#include <functional>
#include <memory>
#include <string>

// How a child process ended, and what it wrote back.
struct ChildResult {
    std::string output;
    bool exited = false; // by _exit, with status
    int status = 0;
    int signal = 0; // the signal that ended it, when it did not exit

    [[nodiscard]] bool Succeeded() const { return exited && status == 0; }
    [[nodiscard]] std::string Describe() const;
};

// Runs body in a forked child and waits for it; what body returns reaches the parent through a pipe. The child
// leaves by _exit, so nothing that the parent built is destroyed twice. A crash or a limit hit in the child
// shows in the result, never in the caller.
[[nodiscard]] ChildResult RunInChild(const std::function<std::string()>& body);

// A child process that keeps running beside the caller; it is killed and reaped when the handle goes.
class ChildProcess {
public:
    explicit ChildProcess(int pid) : pid_(pid) {}
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

private:
    int pid_;
};

// Starts child(ready) in a forked process and returns once the child has closed or written to ready, so that
// whatever it set up (a lock, a FIFO writer) is in place. The child should only make system calls: the parent
// may have threads whose locks the fork copied.
[[nodiscard]] std::shared_ptr<ChildProcess> StartChild(const std::function<void(int ready)>& child);
