// Ctrl-C in ringsmooth: a long call ends with ringsmooth:interrupted at any
// poll, in the serial and the threaded gateway, with nothing assigned, and the
// next call runs as usual.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <set>
#include <vector>

#include "bits.hpp"
#include "common/contract.hpp"
#include "gateways.hpp"
#include "standin.hpp"

extern "C" void mexFunction_ringsmooth_threads(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

using testbits::bitsEqual;

struct Gateway {
  const char* name;
  standin::MexGateway fn;
  bool threaded;  // the calling thread's polls vary from run to run
};
const Gateway kGateways[] = {{"serial", mexFunction_ringsmooth, false},
                             {"threaded", mexFunction_ringsmooth_threads, true}};

// Many short profiles (polled between chunks of profiles) and a few very long
// ones (polled inside each profile's sums as well).
struct Shape {
  const char* name;
  std::size_t n, p;
};
const Shape kShapes[] = {{"many profiles", 365, 6000}, {"long profiles", 60000, 3}};

std::vector<double> income(std::size_t count) {
  std::mt19937_64 rng(1207);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> Y(count);
  for (double& y : Y) y = 0.5 + 3 * u(rng);
  return Y;
}

TEST(RingsmoothInterrupt, EveryPollEndsTheCallWithNothingAssigned) {
  for (const Shape& sh : kShapes) {
    auto Y = standin::doubles(sh.n, sh.p, income(sh.n * sh.p));
    auto R = standin::scalar(1.001);
    for (const Gateway& g : kGateways) {
      SCOPED_TRACE(std::string(sh.name) + ", " + g.name);
      const auto whole = standin::call(g.fn, 3, {Y.get(), R.get()});
      ASSERT_FALSE(whole.failed) << whole.message;
      const long polls = whole.interruptPolls;
      // A call this long asks many times on one thread: every 0.1 ms of work
      // or so. Threaded, the calling thread asks before each chunk it takes
      // and every millisecond while it waits, so how often varies from run
      // to run; it asks at least once.
      ASSERT_GE(polls, g.threaded ? 1 : 20);
      const std::set<long> at = {1, 2, polls / 3, polls / 2, polls - 1, polls};
      for (long k : at) {
        if (k < 1) continue;
        SCOPED_TRACE(k);
        standin::interruptAfter(k);
        const auto out = standin::call(g.fn, 3, {Y.get(), R.get()});
        EXPECT_FALSE(out.offThreadHostCall);
        if (g.threaded && k > 1 && !out.failed) {
          // This run's calling thread asked fewer than k times: Ctrl-C never came.
          EXPECT_LT(out.interruptPolls, k);
          continue;
        }
        ASSERT_TRUE(out.failed);
        EXPECT_EQ(out.id, "ringsmooth:interrupted");
        EXPECT_EQ(out.message, contract::interrupted().message);
        EXPECT_EQ(out.arraysAliveAtError, 0);
        EXPECT_TRUE(out.warnings.empty());
        EXPECT_EQ(out.printed, "");
        // It stops at the poll that saw Ctrl-C.
        if (!g.threaded) {
          EXPECT_EQ(out.interruptPolls, k);
        }
      }
      // The switch holds for one call: the next runs to its end, with the same bits.
      const auto again = standin::call(g.fn, 3, {Y.get(), R.get()});
      ASSERT_FALSE(again.failed) << again.message;
      for (int slot = 0; slot < 3; ++slot)
        EXPECT_TRUE(bitsEqual(standin::values(again.result(slot)), standin::values(whole.result(slot))));
    }
  }
}

}  // namespace
