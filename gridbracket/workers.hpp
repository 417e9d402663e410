// Independent query points split across threads in the threaded build.
#ifndef RINGTOOLS_GRIDBRACKET_WORKERS_HPP
#define RINGTOOLS_GRIDBRACKET_WORKERS_HPP

#include <cstddef>

#if RINGTOOLS_THREADS
#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>
#endif

namespace gridbracket {

// More threads than this gain nothing for a call that MATLAB waits on.
constexpr std::size_t kMaxWorkers = 64;

// Calls body(begin, end) on consecutive blocks that cover [0, count) once. By
// default on the calling thread alone; built with RINGTOOLS_THREADS, on up to
// one thread per core with at least minPerWorker items each. The body writes
// only its own items and never calls the host (the host is single-threaded).
template <class Body>
void forEachBlock(std::size_t count, std::size_t minPerWorker, Body body) {
#if RINGTOOLS_THREADS
  std::size_t workers = std::thread::hardware_concurrency();
  workers = std::min({workers, kMaxWorkers, count / std::max<std::size_t>(minPerWorker, 1)});
  if (workers > 1) {
    std::vector<std::thread> pool;
    pool.reserve(workers - 1);
    for (std::size_t w = 1; w < workers; ++w) {
      const std::size_t begin = count / workers * w + std::min(w, count % workers);
      const std::size_t end = begin + count / workers + (w < count % workers ? 1 : 0);
      try {
        pool.emplace_back(body, begin, end);
      } catch (const std::system_error&) {
        body(begin, end);  // no thread to be had: the calling thread does this block too
      }
    }
    body(std::size_t{0}, count / workers + (count % workers ? 1 : 0));
    for (std::thread& t : pool) t.join();
    return;
  }
#else
  (void)minPerWorker;
#endif
  body(std::size_t{0}, count);
}

}  // namespace gridbracket

#endif
