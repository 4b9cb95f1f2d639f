#pragma once

#include <cstddef>
#include <functional>

// How many worker threads a job is worth: one per core that this process may run on, at most kMaxWorkerThreads
// (first touches of fresh memory scale up to about that many here), and at least 1.
inline constexpr std::size_t kMaxWorkerThreads = 8;
[[nodiscard]] std::size_t WorkerThreadCount();

// Runs work(0) to work(count - 1), each on a thread of its own where one can be started and on the calling thread
// otherwise, and returns once every one has ended. When some threw, the exception of the lowest part is rethrown.
// work must hold no lock that another part waits for: a part may run after the others on the calling thread.
void RunInParallel(std::size_t count, const std::function<void(std::size_t)>& work);
