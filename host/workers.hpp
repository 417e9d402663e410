// Independent items (profiles, agents, query points) split across threads in
// the threaded build; one block on the calling thread otherwise. Header-only,
// like the rest of host/, so each plug-in carries its own copy.
#ifndef RINGTOOLS_HOST_WORKERS_HPP
#define RINGTOOLS_HOST_WORKERS_HPP

#include <algorithm>
#include <cstddef>

#if RINGTOOLS_THREADS
#include <system_error>
#include <thread>
#include <vector>
#endif

namespace host {

// More threads than this gain nothing for a call that MATLAB waits on.
constexpr std::size_t kMaxWorkers = 64;

// How many blocks count items are split into: 1 by default; built with
// RINGTOOLS_THREADS, up to one per core with at least minPerWorker items each.
inline std::size_t blockCount(std::size_t count, std::size_t minPerWorker) {
#if RINGTOOLS_THREADS
  const std::size_t cores = std::thread::hardware_concurrency();
  return std::max<std::size_t>(1, std::min({cores, kMaxWorkers, count / std::max<std::size_t>(minPerWorker, 1)}));
#else
  (void)count;
  (void)minPerWorker;
  return 1;
#endif
}

// Calls body(block, begin, end) for consecutive blocks 0..blocks-1 that cover
// [0, count) once, block 0 on the calling thread and each other block on a
// thread of its own. A body writes only its own items and never calls the host
// (MATLAB's API is single-threaded); whatever must be reported is collected
// per item and reported by the caller after this returns.
template <class Body>
void forEachBlock(std::size_t count, std::size_t blocks, Body body) {
  const std::size_t size = count / blocks, extra = count % blocks;
  auto begin = [&](std::size_t b) { return size * b + std::min(b, extra); };
#if RINGTOOLS_THREADS
  std::vector<std::thread> pool;
  pool.reserve(blocks);
  for (std::size_t b = 1; b < blocks; ++b) {
    try {
      pool.emplace_back(body, b, begin(b), begin(b + 1));
    } catch (const std::system_error&) {
      body(b, begin(b), begin(b + 1));  // no thread to be had: this thread does the block
    }
  }
  body(std::size_t{0}, begin(0), begin(1));
  for (std::thread& t : pool) t.join();
#else
  for (std::size_t b = 0; b < blocks; ++b) body(b, begin(b), begin(b + 1));
#endif
}

}  // namespace host

#endif
