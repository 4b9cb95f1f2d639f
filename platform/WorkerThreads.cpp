#include "platform/WorkerThreads.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>

std::size_t WorkerThreadCount()
{
    // The process's affinity rather than the machine's cores: under taskset, two cores are two threads.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
    return std::clamp<std::size_t>(static_cast<std::size_t>(count), 1, kMaxWorkerThreads);
}

void RunInParallel(std::size_t count, const std::function<void(std::size_t)>& work)
{
    std::vector<std::exception_ptr> failures(count);
    std::vector<unsigned char> threaded(count);
    const auto run = [&](std::size_t part) {
        try {
            work(part);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(count);
        for (std::size_t part = 1; part < count; ++part) {
            try {
                threads.emplace_back(run, part);
                threaded[part] = 1;
            } catch (const std::system_error&) {
                // No thread to be had: the calling thread runs the part below.
            }
        }
        for (std::size_t part = 0; part < count; ++part) {
            if (!threaded[part])
                run(part);
        }
    } // joins
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}
