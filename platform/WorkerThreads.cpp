#include "platform/WorkerThreads.h"

#include "platform/Dialogs.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <sched.h>

std::size_t CoreCount()
{
    // The process's affinity rather than the machine's cores: under taskset, two cores are two.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
    return std::max<std::size_t>(static_cast<std::size_t>(count), 1);
}

void WorkerTeam::Start()
{
    started_ = true;
    try {
        threads_.reserve(size_ - 1);
        for (std::size_t member = 1; member < size_; ++member)
            threads_.emplace_back([this, member, done = job_.load()] { Serve(member, done); });
    } catch (const std::system_error&) {
        // No thread to be had: the members there are run the parts.
    } catch (const std::bad_alloc&) {
    }
}

WorkerTeam::~WorkerTeam()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    begun_.notify_all();
    threads_.clear(); // joins
}

void WorkerTeam::RunMember(std::size_t member)
{
    for (std::size_t part = member; part < count_; part += threads_.size() + 1) {
        try {
            (*work_)(part);
        } catch (...) {
            failures_[part] = std::current_exception();
        }
    }
}

namespace {

// Whether done() turns true within 0.5 ms, in which a thread spins before it sleeps. Woken for each job instead,
// the team took 0.2 ms a job to start and end it, and first-ready at 10^7 0.465-0.497 s against 0.352-0.441 s.
template <typename Done>
bool SpinUntil(Done&& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
    for (int tries = 1;; ++tries) {
        if (done())
            return true;
        if (tries % 64 == 0 && std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
}

} // namespace

void WorkerTeam::Serve(std::size_t member, std::uint64_t done)
{
    for (;;) {
        if (!SpinUntil([&] { return stop_ || job_ != done; })) {
            std::unique_lock lock(mutex_);
            begun_.wait(lock, [&] { return stop_ || job_ != done; });
        }
        if (stop_)
            return;
        done = job_;
        RunMember(member);
        if (--running_ == 0) {
            const std::lock_guard lock(mutex_);
            ended_.notify_one();
        }
    }
}

void WorkerTeam::Run(std::size_t count, const std::function<void(std::size_t)>& work)
{
    if (!started_ && count > 1)
        Start();
    work_ = &work;
    count_ = count;
    failures_.assign(count, nullptr);
    running_ = threads_.size();
    {
        const std::lock_guard lock(mutex_);
        ++job_;
    }
    begun_.notify_all();
    RunMember(0);
    // The window repaints while the calling thread waits for the others.
    if (!SpinUntil([&] { return running_ == 0; })) {
        std::unique_lock lock(mutex_);
        while (!ended_.wait_for(lock, std::chrono::milliseconds(10), [&] { return running_ == 0; })) {
            lock.unlock();
            KeepWindowPainted();
            lock.lock();
        }
    }
    for (const std::exception_ptr& failure : failures_) {
        if (failure)
            std::rethrow_exception(failure);
    }
}
