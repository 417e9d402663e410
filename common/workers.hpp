// Independent items (profiles, agents, query points) spread over threads.
//
// Items are taken in chunks from one shared counter, so a thread that draws
// cheap items simply takes more of them and the threads finish together. The
// calling thread works too and, when the chunks run out, waits for the others
// while it keeps asking the host for Ctrl-C. Any failure to start a thread
// (std::system_error, std::bad_alloc) leaves its chunks to the threads that
// did start; every started thread is joined before forEachChunk returns, on
// every path, so no joinable std::thread is ever destroyed (which would end
// the host process through std::terminate).
//
// Without RINGTOOLS_THREADS nothing here starts a thread: the chunks run in
// order on the calling thread.
#ifndef RINGTOOLS_COMMON_WORKERS_HPP
#define RINGTOOLS_COMMON_WORKERS_HPP

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "common/interrupt.hpp"

#ifndef RINGTOOLS_THREADS
#define RINGTOOLS_THREADS 0
#endif

#if RINGTOOLS_THREADS
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#endif

namespace common {

// The threads of a call whose caller cannot ask for a number: one per core in
// the threaded build, the calling thread alone otherwise.
constexpr unsigned kHostThreads = RINGTOOLS_THREADS ? 0 : 1;

// More threads than this gain nothing for one call.
constexpr unsigned kMaxWorkers = 64;

// Threads a call may use: `wanted` (0 = one per core), at most one per chunk
// of `grain` items and at most kMaxWorkers; always 1 without RINGTOOLS_THREADS.
inline unsigned workerCount(std::size_t count, std::size_t grain, unsigned wanted) {
#if RINGTOOLS_THREADS
  if (wanted == 1) return 1;
  // Asked once: glibc counts the cores by reading /sys on every call, which
  // costs more than a small call's whole work.
  static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned want = wanted == 0 ? cores : wanted;
  const std::size_t chunks = (count + std::max<std::size_t>(grain, 1) - 1) / std::max<std::size_t>(grain, 1);
  return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>({want, kMaxWorkers, chunks})));
#else
  (void)count;
  (void)grain;
  (void)wanted;
  return 1;
#endif
}

// Calls body(worker, begin, end) for chunks [begin, end) of at most `grain`
// items that cover [0, count) once, on `workers` threads (worker 0 is the
// calling thread; worker w < workers owns whatever scratch the caller gave it,
// made before the call). A body writes only its own items, never calls the
// host, never throws (it is declared noexcept: raising an exception on a
// worker thread can end the process when memory is short, see
// common/growing.hpp), and returns false to end the run early (it saw
// stop.requested()). Returns Done or Interrupted (the stop was requested).
template <class Body>
Status forEachChunk(std::size_t count, std::size_t grain, unsigned workers, Stop& stop, Body body) {
  static_assert(noexcept(body(0u, std::size_t{0}, std::size_t{0})), "a chunk's body must be noexcept");
  grain = std::max<std::size_t>(grain, 1);
  std::atomic<std::size_t> next{0};
  auto work = [&](unsigned worker) noexcept {
    for (;;) {
      if (stop.requested()) return;
      const std::size_t begin = next.fetch_add(grain, std::memory_order_relaxed);
      if (begin >= count) return;
      if (!body(worker, begin, std::min(count, begin + grain))) return;
    }
  };
#if RINGTOOLS_THREADS
  if (workers > 1) {
    struct Pool {
      std::vector<std::thread> threads;
      std::mutex mutex;
      std::condition_variable done;
      unsigned finished = 0;
      ~Pool() {
        for (std::thread& t : threads)
          if (t.joinable()) t.join();
      }
    } pool;
    try {
      pool.threads.reserve(workers - 1);
      for (unsigned w = 1; w < workers; ++w) {
        pool.threads.emplace_back([&, w] {
          work(w);
          std::lock_guard<std::mutex> lock(pool.mutex);
          ++pool.finished;
          pool.done.notify_one();
        });
      }
    } catch (...) {
      // No more threads to be had (system_error, bad_alloc): those started
      // and this one share the chunks.
    }
    work(0);
    // Wait for the others, still listening for Ctrl-C on this thread.
    std::unique_lock<std::mutex> lock(pool.mutex);
    while (pool.finished < pool.threads.size()) {
      pool.done.wait_for(lock, std::chrono::milliseconds(1));
      lock.unlock();
      stop.requested();
      lock.lock();
    }
    lock.unlock();
  } else {
    work(0);
  }
#else
  (void)workers;
  work(0);
#endif
  return stop.wasRequested() ? Status::Interrupted : Status::Done;
}

}  // namespace common

#endif
