// How many threads a call of the threaded build starts: the CPUs the process
// may use (its affinity mask, its cgroup's CPU quota), or the count in
// RINGTOOLS_NUM_THREADS, read at each call and refused when it is not a
// positive integer. The threads are counted in /proc while the call runs.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bits.hpp"
#include "common/workers.hpp"
#include "gateways.hpp"
#include "standin.hpp"

namespace {

using Vec = std::vector<double>;

// RINGTOOLS_NUM_THREADS set (or, for nullptr, unset) while it lives.
class NumThreads {
 public:
  explicit NumThreads(const char* value) {
    if (const char* old = std::getenv("RINGTOOLS_NUM_THREADS")) old_ = old, had_ = true;
    if (value)
      setenv("RINGTOOLS_NUM_THREADS", value, 1);
    else
      unsetenv("RINGTOOLS_NUM_THREADS");
  }
  ~NumThreads() {
    if (had_)
      setenv("RINGTOOLS_NUM_THREADS", old_.c_str(), 1);
    else
      unsetenv("RINGTOOLS_NUM_THREADS");
  }

 private:
  std::string old_;
  bool had_ = false;
};

// The calling thread's affinity mask narrowed to its first `cpus` CPUs while
// it lives (threads it starts inherit it); `cpus` 0 leaves it.
class Affinity {
 public:
  explicit Affinity(int cpus) {
    sched_getaffinity(0, sizeof old_, &old_);
    if (cpus == 0) return;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < cpus; ++c)
      if (CPU_ISSET(c, &old_)) CPU_SET(c, &some), ++taken;
    sched_setaffinity(0, sizeof some, &some);
  }
  ~Affinity() { sched_setaffinity(0, sizeof old_, &old_); }
  static int allowed() {
    cpu_set_t set;
    sched_getaffinity(0, sizeof set, &set);
    return CPU_COUNT(&set);
  }

 private:
  cpu_set_t old_;
};

int tasks() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// A ringsmooth call of many profiles (several chunks for every thread) on
// the first `cpus` CPUs allowed, and the most threads the process had while
// it ran beyond those before it. The thread that counts them keeps the mask
// the process had, so that the call's threads do not crowd it out.
struct Counted {
  standin::Outcome out;
  int extraThreads = 0;
};

Counted countedCallOnce(int cpus) {
  const std::size_t n = 52, p = 20000;
  Vec Y(n * p);
  std::mt19937_64 rng(5);
  for (double& y : Y) y = std::uniform_real_distribution<double>(0.5, 1.5)(rng);
  auto y = standin::doubles(n, p, Y);
  auto r = standin::scalar(1.03);
  std::atomic<bool> done{false};
  std::atomic<int> most{0};
  std::thread sampler([&] {
    while (!done) most = std::max(most.load(), tasks());
  });
  while (most == 0) std::this_thread::yield();
  const int before = tasks();  // this thread and the sampler
  Counted c;
  {
    Affinity narrowed(cpus);
    c.out = standin::call(mexFunction_ringsmooth_threads, 3, {y.get(), r.get()});
  }
  done = true;
  sampler.join();
  c.extraThreads = most - before;
  return c;
}

// The most threads seen over up to three calls, stopping at `expected`: on a
// loaded machine the counting thread may not run while a call's threads
// live; it never sees more than there are.
Counted countedCall(int cpus, int expected) {
  Counted best = countedCallOnce(cpus);
  for (int attempt = 1; attempt < 3 && best.extraThreads < expected; ++attempt) {
    Counted again = countedCallOnce(cpus);
    if (again.extraThreads > best.extraThreads) best = std::move(again);
  }
  return best;
}

TEST(ThreadCount, CgroupQuotaAsCpus) {
  struct Case {
    const char* cpuMax;
    unsigned cpus;
  } cases[] = {{"max 100000", 0},
               {"200000 100000", 2},
               {"150000 100000", 2},
               {"50000 100000", 1},
               {"1 100000", 1},
               {"-1 100000", 0},
               {"", 0},
               {"max", 0},
               {"100000 0", 0},
               {"1e12 1000", common::kMaxWorkers}};
  for (const Case& c : cases) EXPECT_EQ(common::cpusOfCpuMax(c.cpuMax), c.cpus) << '"' << c.cpuMax << '"';
  EXPECT_EQ(common::cpusOfQuota(-1, 100000), 0u);  // cgroup v1: no quota
  EXPECT_EQ(common::cpusOfQuota(300000, 100000), 3u);
}

// The affinity mask is asked at each call: narrowing it mid-process counts.
TEST(ThreadCount, WithinTheAffinityMask) {
  const int allowed = Affinity::allowed();
  EXPECT_LE(common::usableCpus(), static_cast<unsigned>(allowed));
  EXPECT_GE(common::usableCpus(), 1u);
  {
    Affinity one(1);
    EXPECT_EQ(common::usableCpus(), 1u);
    EXPECT_EQ(common::workerCount(1000, 1, 0), 1u);
    EXPECT_EQ(common::workerCount(1000, 1, 8), 1u);  // asked for more than there are
  }
  if (allowed < 2 || common::usableCpus() < 2) GTEST_SKIP() << "fewer than two CPUs allowed";
  Affinity two(2);
  EXPECT_EQ(common::usableCpus(), 2u);
  EXPECT_EQ(common::workerCount(1000, 1, 0), 2u);
  EXPECT_EQ(common::workerCount(1, 1, 0), 1u);  // one chunk: one thread
}

// Through a threaded gateway, counted while it runs.
TEST(ThreadCount, ThreadsStartedByACall) {
  const standin::Outcome single = [] {
    NumThreads unset(nullptr);
    Counted c = countedCall(1, 0);
    EXPECT_EQ(c.extraThreads, 0) << "one CPU allowed";
    return std::move(c.out);
  }();
  ASSERT_FALSE(single.failed) << single.message;
  if (Affinity::allowed() < 3 || common::usableCpus() < 3) GTEST_SKIP() << "fewer than three CPUs allowed";
  struct Case {
    const char* numThreads;
    int cpus, extra;
  } cases[] = {{nullptr, 2, 1}, {nullptr, 3, 2}, {"1", 3, 0}, {"2", 3, 1}, {"8", 2, 1}};
  for (const Case& c : cases) {
    NumThreads setting(c.numThreads);
    Counted run = countedCall(c.cpus, c.extra);
    ASSERT_FALSE(run.out.failed) << run.out.message;
    EXPECT_EQ(run.extraThreads, c.extra) << (c.numThreads ? c.numThreads : "unset") << ", " << c.cpus << " CPUs";
    for (int slot = 0; slot < 3; ++slot)
      EXPECT_TRUE(testbits::bitsEqual(standin::values(run.out.result(slot)), standin::values(single.result(slot))));
  }
}

// Anything but a positive integer ends every threaded gateway's call with
// plugin:value; unset or empty is one thread per CPU.
TEST(ThreadCount, NumThreadsRefusedUnlessAPositiveInteger) {
  struct Gateway {
    const char* name;
    standin::MexGateway threaded;
    int inputs;
  } gateways[] = {{"ringpath", mexFunction_ringpath_threads, 4},
                  {"ringsmooth", mexFunction_ringsmooth_threads, 2},
                  {"focbisect", mexFunction_focbisect_threads, 9},
                  {"gridbracket", mexFunction_gridbracket_threads, 2}};
  auto one = standin::scalar(1);
  for (const char* bad : {"abc", "0", "-2", "2x", "1.5", " ", "+3", "0x10"}) {
    NumThreads setting(bad);
    for (const Gateway& g : gateways) {
      const std::vector<const mxArray*> inputs(static_cast<std::size_t>(g.inputs), one.get());
      const standin::Outcome out = standin::call(g.threaded, 1, inputs);
      ASSERT_TRUE(out.failed) << g.name << ", \"" << bad << '"';
      EXPECT_EQ(out.id, std::string(g.name) + ":value");
      EXPECT_EQ(out.message, std::string("RINGTOOLS_NUM_THREADS must be a positive integer, the threads one call may "
                                         "use (unset: one per CPU this process may use); got \"") +
                                 bad + "\".");
      EXPECT_EQ(out.arraysAliveAtError, 0);
    }
  }
  auto Y = standin::doubles(3, 2, {1, 2, 3, 0, 0, 5});
  auto R = standin::scalar(1.05);
  for (const char* good : {"", "1", "3", " 2 ", "64", "100000000000000000000000"}) {
    NumThreads setting(good);
    const standin::Outcome out = standin::call(mexFunction_ringsmooth_threads, 3, {Y.get(), R.get()});
    EXPECT_FALSE(out.failed) << '"' << good << "\": " << out.message;
  }
}

}  // namespace
