/*
 * Runs a measure in a forked child and brings its Sample back through a pipe. The child packs the
 * result, or the text of an exception, into one fixed-size Wire; the parent reads until it has the
 * whole Wire or the pipe ends, then reaps the child. Failures are reported in the error field of
 * the returned Sample.
 */
#include "ChildProcess.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The sample as it crosses the pipe.
struct Wire {
    double seconds;
    double scanSeconds;
    double floorSeconds;
    long peakKiB;
    long growthKiB;
    // Held in the struct itself, because a pointer would mean nothing in the other process; longer
    // texts are cut to 511 characters.
    char error[512];
};

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t ReadAll(int fd, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, bytes + got, size - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

} // namespace

Sample RunInChild(const std::function<Sample()>& measure)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {.error = "pipe failed"};
    // Output still buffered at the fork would be copied into the child and printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return {.error = "fork failed"};
    if (child == 0) {
        close(channel[0]);
        Wire wire{};
        try {
            const Sample sample = measure();
            wire = {sample.seconds, sample.scanSeconds, sample.floorSeconds, sample.peakKiB, sample.growthKiB, {}};
            std::snprintf(wire.error, sizeof wire.error, "%s", sample.error.c_str());
        } catch (const std::exception& e) {
            std::snprintf(wire.error, sizeof wire.error, "%s", e.what());
        } catch (...) {
            std::snprintf(wire.error, sizeof wire.error, "unknown exception");
        }
        const bool written = WriteAll(channel[1], &wire, sizeof wire);
        std::fflush(nullptr);
        // Skips the destructors of what the parent built: they belong to the parent.
        _exit(written ? 0 : 1);
    }
    // The read below sees the end of the pipe only when no write end is open, so the parent must
    // close its own or wait forever on a child that died.
    close(channel[1]);
    Wire wire{};
    const std::size_t got = ReadAll(channel[0], &wire, sizeof wire);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != sizeof wire) {
        if (WIFSIGNALED(status))
            return {.error = std::string("killed by signal ") + std::to_string(WTERMSIG(status))};
        return {.error = "no result"};
    }
    Sample sample{wire.seconds, wire.scanSeconds, wire.floorSeconds, wire.peakKiB, wire.growthKiB, wire.error};
    return sample;
}
