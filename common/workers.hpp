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
// How many threads: the CPUs the process may use (usableCpus), the one rule
// of every host; a host may ask for fewer.
//
// Without RINGTOOLS_THREADS nothing here starts a thread: the chunks run in
// order on the calling thread.
#ifndef RINGTOOLS_COMMON_WORKERS_HPP
#define RINGTOOLS_COMMON_WORKERS_HPP

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "common/interrupt.hpp"

#ifndef RINGTOOLS_THREADS
#define RINGTOOLS_THREADS 0
#endif

#if RINGTOOLS_THREADS
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#if defined(__linux__)
#include <sched.h>
#endif
#endif

namespace common {

// The threaded build's definitions and the plain build's have names of their
// own: a program that links both (the tests link each gateway both ways)
// then runs each gateway with its own, never one build's with the other's.
#if RINGTOOLS_THREADS
inline namespace threaded {
#else
inline namespace sequential {
#endif

// The threads of a call whose caller names no number (RINGTOOLS_NUM_THREADS
// unset in a MEX file): one per CPU the process may use in the threaded build,
// the calling thread alone otherwise.
constexpr unsigned kHostThreads = RINGTOOLS_THREADS ? 0 : 1;

// More threads than this gain nothing for one call.
constexpr unsigned kMaxWorkers = 64;

// The CPUs a cgroup's CPU quota allows: quota over period, rounded up (a
// quota of 1.5 CPUs keeps two threads busy part of the time, as a container
// runtime counts it), at least 1; 0 when there is no quota (a quota or period
// that is not positive, as cgroup v1 writes -1 for none).
inline unsigned cpusOfQuota(double quota, double period) {
  if (!(quota > 0) || !(period > 0)) return 0;
  const double cpus = std::ceil(quota / period);
  return cpus >= kMaxWorkers ? kMaxWorkers : std::max(1u, static_cast<unsigned>(cpus));
}

// The same from the text of a cgroup v2 cpu.max file, "max 100000" (no
// quota) or "150000 100000"; 0 for no quota or text that is not one.
inline unsigned cpusOfCpuMax(const char* text) {
  double quota = 0, period = 0;
  if (std::sscanf(text, "%lf %lf", &quota, &period) != 2) return 0;
  return cpusOfQuota(quota, period);
}

namespace detail {

#if RINGTOOLS_THREADS && defined(__linux__)
// The first line of a file (at most 255 characters), or "" when it cannot be read.
inline std::string firstLine(const std::string& path) {
  char line[256] = {};
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return "";
  if (!std::fgets(line, sizeof line, f)) line[0] = 0;
  std::fclose(f);
  line[std::strcspn(line, "\n")] = 0;
  return line;
}

// The tightest CPU quota on the way from the process's cgroup up to the root
// of the hierarchy mounted at `mount`, read by `quotaIn` (dir -> CPUs, 0 for
// none); 0 when nothing there limits it. Within a container's own cgroup
// namespace the process's path is "/" and the mount's root is its cgroup.
template <class QuotaIn>
unsigned tightestQuota(const std::string& mount, std::string path, QuotaIn quotaIn) {
  unsigned tightest = 0;
  for (;;) {
    const unsigned cpus = quotaIn(mount + path);
    if (cpus != 0 && (tightest == 0 || cpus < tightest)) tightest = cpus;
    const std::size_t parent = path.find_last_of('/');
    if (path.empty() || path == "/" || parent == std::string::npos) return tightest;
    path.erase(parent);
  }
}

// The CPUs the cgroup CPU quota of this process allows (v2, else v1's cpu
// controller), 0 for no quota.
inline unsigned cgroupCpus() {
  std::FILE* f = std::fopen("/proc/self/cgroup", "r");
  if (!f) return 0;
  std::string v2, v1;
  char line[4096];
  while (std::fgets(line, sizeof line, f)) {
    line[std::strcspn(line, "\n")] = 0;
    // "hierarchy-id:controllers:path"; v2 has id 0 and no controllers.
    char* first = std::strchr(line, ':');
    char* second = first ? std::strchr(first + 1, ':') : nullptr;
    if (!second) continue;
    const std::string controllers(first + 1, second), path(second + 1);
    if (controllers.empty() && std::strncmp(line, "0:", 2) == 0) v2 = path;
    if (("," + controllers + ",").find(",cpu,") != std::string::npos) v1 = path;
  }
  std::fclose(f);
  if (!v1.empty()) {
    return tightestQuota("/sys/fs/cgroup/cpu", v1, [](const std::string& dir) {
      const std::string quota = firstLine(dir + "/cpu.cfs_quota_us"), period = firstLine(dir + "/cpu.cfs_period_us");
      if (quota.empty() || period.empty()) return 0u;
      return cpusOfQuota(std::atof(quota.c_str()), std::atof(period.c_str()));
    });
  }
  if (!v2.empty()) {
    return tightestQuota("/sys/fs/cgroup", v2,
                         [](const std::string& dir) { return cpusOfCpuMax(firstLine(dir + "/cpu.max").c_str()); });
  }
  return 0;
}

// The CPUs of this process's affinity mask (taskset, a batch system's
// binding, a Dask worker's), 0 when the kernel does not say.
inline unsigned affinityCpus() {
  for (int size = 1024; size <= (1 << 16); size *= 4) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (!set) return 0;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    CPU_ZERO_S(bytes, set);
    const bool read = sched_getaffinity(0, bytes, set) == 0;
    const int count = read ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (read) return static_cast<unsigned>(count);
    if (errno != EINVAL) return 0;  // EINVAL: more CPUs than the set holds
  }
  return 0;
}
#endif

}  // namespace detail

// The CPUs this process may use, asked afresh at each call where it is cheap:
// on Linux the CPUs of its affinity mask (asked each time: it may change
// while the process runs), no more than its cgroup's CPU quota allows (read
// once: reading it costs more than a small call); elsewhere every core
// (std::thread::hardware_concurrency, asked once). At least 1.
inline unsigned usableCpus() {
#if RINGTOOLS_THREADS
  static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
#if defined(__linux__)
  static const unsigned quota = detail::cgroupCpus();
  unsigned cpus = detail::affinityCpus();
  if (cpus == 0) cpus = cores;
  if (quota != 0 && quota < cpus) cpus = quota;
  return std::max(1u, cpus);
#else
  return cores;
#endif
#else
  return 1;
#endif
}

// Threads a call may use: `wanted` (0 = one per CPU this process may use),
// no more than those CPUs, at most one per chunk of `grain` items and at most
// kMaxWorkers; always 1 without RINGTOOLS_THREADS. The CPUs are not asked
// about when one thread is all a call can use.
inline unsigned workerCount(std::size_t count, std::size_t grain, unsigned wanted) {
#if RINGTOOLS_THREADS
  if (wanted == 1) return 1;
  const std::size_t chunks = (count + std::max<std::size_t>(grain, 1) - 1) / std::max<std::size_t>(grain, 1);
  if (chunks <= 1) return 1;
  const unsigned cpus = usableCpus();
  const unsigned want = wanted == 0 ? cpus : std::min(wanted, cpus);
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

}  // namespace threaded or sequential
}  // namespace common

#endif
