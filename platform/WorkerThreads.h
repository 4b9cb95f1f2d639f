#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The cores that this process may run on, at least 1.
[[nodiscard]] std::size_t CoreCount();

// Threads kept for a series of jobs, so that a load of many short steps starts its threads once. Run(count, work)
// runs work(0) to work(count - 1) at once, part p on member p % members, member 0 being the calling thread, and
// returns once every part has ended. When some threw, the exception of the lowest part is rethrown. work must hold
// no lock that another part waits for: parts of one member run one after another. While the calling thread waits
// for the others, it lets the window repaint (KeepWindowPainted).
// Our own rather than OpenMP's or oneTBB's: libgomp, libomp and oneTBB all end the process where the system gives no
// thread (an address-space or process limit), where the load must go on with fewer; and in OpenMP's place (libgomp)
// first-ready at 10^6 took 1.29 x as long (attributes 0.91 x). A thread spins for 0.5 ms before it sleeps, between
// jobs and while the calling thread waits for the others: a load at 10^7 runs hundreds of jobs back to back.
class WorkerTeam {
public:
    // The calling thread and up to threads - 1 more, started by the first job of more than one part: fewer where
    // the system gives none, and none for a series of one-part jobs.
    explicit WorkerTeam(std::size_t threads) : size_(std::max<std::size_t>(threads, 1)) {}
    ~WorkerTeam();

    // The members that it asks for.
    [[nodiscard]] std::size_t Size() const { return size_; }
    void Run(std::size_t count, const std::function<void(std::size_t)>& work);

private:
    void Start();
    // Runs the jobs after job done.
    void Serve(std::size_t member, std::uint64_t done);
    void RunMember(std::size_t member);

    std::size_t size_;
    bool started_ = false;

    // The job, given before job_ counts it; the number of the last job, the members still running it, and whether
    // the team ends, read by a spinning thread, and changed under mutex_ (running_'s last, then woken under it).
    std::mutex mutex_;
    std::condition_variable begun_;
    std::condition_variable ended_;
    const std::function<void(std::size_t)>* work_ = nullptr;
    std::size_t count_ = 0;
    std::vector<std::exception_ptr> failures_;
    std::atomic<std::uint64_t> job_{0};
    std::atomic<std::size_t> running_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::jthread> threads_;
};
