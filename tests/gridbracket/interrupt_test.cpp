// Ctrl-C during a long gridbracket call, in the one-thread and the threaded
// gateway: whichever poll first sees it, the call ends with
// gridbracket:interrupted and leaves no result behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "gateways.hpp"
#include "standin.hpp"

extern "C" void mexFunction_gridbracket_threads(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

struct LongCall {
  const char* name;
  standin::Array x, grid;
};

// Long calls for each search: the scan of an unordered grid (increasing but
// for its last point, so each query reads about half of it) and halving on an
// ordered one.
std::vector<LongCall> longCalls() {
  std::mt19937_64 rng(12);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> unordered(3000), ordered(1000), x(1000000);
  for (std::size_t i = 0; i < unordered.size(); ++i) unordered[i] = static_cast<double>(i) / 2999;
  unordered.back() = -1;
  for (std::size_t i = 0; i < ordered.size(); ++i) ordered[i] = static_cast<double>(i) / 999;
  for (double& v : x) v = u(rng);
  std::vector<LongCall> calls;
  calls.push_back({"scan", standin::row(std::vector<double>(x.begin(), x.begin() + 50000)), standin::row(unordered)});
  calls.push_back({"halving", standin::row(x), standin::row(ordered)});
  return calls;
}

void expectInterrupted(const standin::Outcome& out) {
  ASSERT_TRUE(out.failed);
  EXPECT_EQ(out.id, "gridbracket:interrupted");
  EXPECT_EQ(out.message, "Interrupted (Ctrl-C); no result was assigned.");
  EXPECT_EQ(out.arraysAliveAtError, 0);
  for (const auto& r : out.results) EXPECT_EQ(r.get(), nullptr);
}

TEST(GridbracketInterrupt, EveryPollOfTheCallingThreadEndsTheCall) {
  const long live = standin::liveArrays();
  for (const LongCall& c : longCalls()) {
    SCOPED_TRACE(c.name);
    const long polls = standin::call(mexFunction_gridbracket, 2, {c.x.get(), c.grid.get()}).interruptPolls;
    // Chunks of about a tenth of a millisecond: 50000 scans of 3000 points
    // (about 7e7 reads) and 1e6 halvings give dozens of polls at the least.
    EXPECT_GE(polls, 50);
    std::vector<long> ks{1, 2, polls / 3, polls / 2, polls - 1, polls};
    for (long k : ks) {
      SCOPED_TRACE(k);
      standin::interruptAfter(k);
      expectInterrupted(standin::call(mexFunction_gridbracket, 2, {c.x.get(), c.grid.get()}));
    }
    // The switch holds for one call only: the next one runs to its end.
    EXPECT_FALSE(standin::call(mexFunction_gridbracket, 1, {c.x.get(), c.grid.get()}).failed);
  }
  EXPECT_EQ(standin::liveArrays(), live);
}

TEST(GridbracketInterrupt, ThreadedCallsStopTheirWorkers) {
  const long live = standin::liveArrays();
  for (const LongCall& c : longCalls()) {
    SCOPED_TRACE(c.name);
    // The calling thread polls before each chunk it takes and while it
    // waits; only the first poll, made after the workers have started and
    // before the calling thread's first chunk, is sure to happen on a busy
    // machine, where the workers may take every chunk before the calling
    // thread gets to a second one.
    for (long k : {1L}) {
      SCOPED_TRACE(k);
      standin::interruptAfter(k);
      auto out = standin::call(mexFunction_gridbracket_threads, 2, {c.x.get(), c.grid.get()});
      expectInterrupted(out);
      EXPECT_FALSE(out.offThreadHostCall);
    }
  }
  EXPECT_EQ(standin::liveArrays(), live);
}

}  // namespace
