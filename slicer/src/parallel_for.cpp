/*
 * Calls a function for the indices below a count on several threads, while the calling thread
 * reports progress. Workers draw indices from an atomic counter and mark them finished under a
 * mutex; the caller waits for the finished prefix to grow, joins the threads at the end and
 * rethrows the first error kept. An exception from either callback stops new indices from
 * starting, but bodies already running complete. With one worker everything runs in the caller.
 */
#include "zrslicer/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zrslicer {

namespace {

// 0 means not set, and the hardware count is used instead.
std::atomic<unsigned> g_workers{0};

}  // namespace

unsigned parallelWorkers() {
  const unsigned set = g_workers.load();
  if (set != 0) return set;
  // hardware_concurrency may return 0 when the count is unknown.
  return std::max(1u, std::thread::hardware_concurrency());
}

void setParallelWorkers(unsigned workers) { g_workers.store(workers); }

void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body,
                 const std::function<void(std::size_t)>& progress) {
  if (count == 0) return;
  const std::size_t workers = std::min<std::size_t>(parallelWorkers(), count);
  if (workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      body(i);
      if (progress) progress(i + 1);
    }
    return;
  }

  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<char> finished(count, 0);
  std::size_t running = 0;
  std::exception_ptr error;

  auto fail = [&](std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!error) error = e;
    stop = true;
  };
  auto work = [&] {
    while (!stop) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count) break;
      try {
        body(i);
      } catch (...) {
        fail(std::current_exception());
        break;
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        finished[i] = 1;
      }
      changed.notify_one();
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Lowered under the lock, so the waiting caller cannot miss the last change.
      --running;
    }
    changed.notify_one();
  };

  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (std::size_t t = 0; t < workers; ++t) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Counted before the thread starts, since a fast worker could otherwise lower the count
      // first.
      ++running;
    }
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer threads than asked for still finish the work.
      std::lock_guard<std::mutex> lock(mutex);
      --running;
      break;
    }
  }
  if (threads.empty()) {
    ++running;
    work();
  }

  // Reports follow the finished prefix, one per index and in order, so the
  // sequence of reports never depends on thread timing.
  std::size_t prefix = 0;
  {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      const auto prefix_grew = [&] { return !stop && prefix < count && finished[prefix]; };
      changed.wait(lock, [&] { return prefix_grew() || running == 0; });
      if (prefix_grew()) {
        ++prefix;
        if (!progress) continue;
        // Released so that workers can go on during a slow callback, and because fail takes the
        // same mutex.
        lock.unlock();
        try {
          progress(prefix);
        } catch (...) {
          fail(std::current_exception());
        }
        lock.lock();
        continue;
      }
      // After a stop no more reports are made, but the loop still waits for the last worker.
      if (running == 0) break;
    }
  }
  for (std::thread& t : threads) t.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace zrslicer
