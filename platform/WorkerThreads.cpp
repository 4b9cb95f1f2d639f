#include "platform/WorkerThreads.h"

#include "platform/Dialogs.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/mman.h>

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
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t running = 0; // threads whose part has not ended, under mutex
    const auto runOnThread = [&](std::size_t part) {
        run(part);
        const std::lock_guard lock(mutex);
        --running;
        ended.notify_one();
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(count);
        for (std::size_t part = 1; part < count; ++part) {
            try {
                const std::lock_guard lock(mutex);
                threads.emplace_back(runOnThread, part);
                threaded[part] = 1;
                ++running;
            } catch (const std::system_error&) {
                // No thread to be had: the calling thread runs the part below.
            }
        }
        for (std::size_t part = 0; part < count; ++part) {
            if (!threaded[part])
                run(part);
        }
        // The window repaints while the calling thread waits for the others.
        std::unique_lock lock(mutex);
        while (!ended.wait_for(lock, std::chrono::milliseconds(10), [&] { return running == 0; })) {
            lock.unlock();
            KeepWindowPainted();
            lock.lock();
        }
    } // joins
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

PageProvisioner::PageProvisioner(char* data, std::size_t size, std::size_t threads) : data_(data), size_(size)
{
    try {
        threads_.reserve(threads);
        for (std::size_t t = 0; t < threads; ++t)
            threads_.emplace_back([this] { Provision(); });
    } catch (const std::system_error&) {
        // Fewer threads, or none: the filling thread touches the rest itself.
    } catch (const std::bad_alloc&) {
    }
}

void PageProvisioner::Stop()
{
    stop_.store(true, std::memory_order_relaxed);
    threads_.clear(); // joins
}

void PageProvisioner::Provision()
{
    // Pieces of one huge page: each thread populates its own, in order.
    constexpr std::size_t kPiece = std::size_t{2} << 20;
    while (!stop_.load(std::memory_order_relaxed)) {
        std::size_t at = next_.load(std::memory_order_relaxed);
        if (at >= size_)
            return;
        if (at > filled_.load(std::memory_order_relaxed) + kLead) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        if (!next_.compare_exchange_weak(at, at + kPiece, std::memory_order_relaxed))
            continue;
        if (madvise(data_ + at, std::min(kPiece, size_ - at), MADV_POPULATE_WRITE) != 0 && errno == EINVAL) {
            stop_.store(true, std::memory_order_relaxed);
            return;
        }
    }
}
