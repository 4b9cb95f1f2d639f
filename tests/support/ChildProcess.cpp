/*
 * Runs test code in forked children and brings what they say back through a pipe. RunInChild reads
 * the child's whole output up to end of file and then reaps it, while StartChild waits for a
 * single byte and hands the living process to a ChildProcess, whose destructor ends it. In the
 * parent, a failed pipe or fork throws with the errno text.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// write may take fewer bytes than asked, so the loop goes on from there: if 4096 of 5000 bytes are
// taken, 904 remain.
bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int Reap(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

[[noreturn]] void Fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

} // namespace

std::string ChildResult::Describe() const
{
    if (exited)
        return "exited with status " + std::to_string(status);
    return "killed by signal " + std::to_string(signal);
}

ChildResult RunInChild(const std::function<std::string()>& body)
{
    int channel[2];
    if (pipe(channel) != 0)
        Fail("pipe");
    // Text still buffered here would be copied by the fork and written twice, since the child
    // flushes too.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        Fail("fork");
    if (pid == 0) {
        close(channel[0]);
        std::string output;
        int status = 0;
        try {
            output = body();
        } catch (const std::exception& error) {
            output = std::string("exception: ") + error.what();
            status = 2;
        } catch (...) {
            output = "unknown exception";
            status = 2;
        }
        const bool written = WriteAll(channel[1], output.data(), output.size());
        std::fflush(nullptr);
        // 0 means that body returned, 2 that it threw, and 1 that its output could not be written.
        _exit(written ? status : 1);
    }
    // While the parent held this end open, the read below would never see end of file.
    close(channel[1]);
    ChildResult result;
    char buffer[4096];
    // Read before reaping: a child with more output than the pipe holds blocks in write until
    // someone reads.
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(channel[0]);
    const int status = Reap(pid);
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : 0;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

ChildProcess::~ChildProcess()
{
    kill(pid_, SIGKILL);
    Reap(pid_);
}

std::shared_ptr<ChildProcess> StartChild(const std::function<void(int ready)>& child)
{
    int ready[2];
    if (pipe(ready) != 0)
        Fail("pipe");
    const pid_t pid = fork();
    if (pid < 0)
        Fail("fork");
    if (pid == 0) {
        close(ready[0]);
        child(ready[1]);
        _exit(0);
    }
    close(ready[1]);
    char byte;
    ssize_t n;
    while ((n = read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    close(ready[0]);
    auto process = std::make_shared<ChildProcess>(pid);
    // The handle already exists, so this throw also kills and reaps the child. End of file without
    // a byte (n is 0) counts as not ready.
    if (n != 1)
        throw std::runtime_error("the child process did not get ready");
    return process;
}
