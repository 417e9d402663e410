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
const Shape kShapes[] = {{"many profiles", 365, 3000}, {"long profiles", 60000, 3}};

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
      // A call this long asks many times: every 0.1 ms of work or so on one
      // thread; threaded, the calling thread asks before each chunk it takes
      // and every millisecond while it waits.
      ASSERT_GE(polls, g.threaded ? 3 : 20);
      // First, last and some between; the threaded calling thread may ask less
      // often on another run, so there only the first half is sure to come.
      const long last = g.threaded ? polls / 2 : polls;
      std::set<long> at = {1, 2, last / 3, last / 2, last - 1, last};
      for (long k : at) {
        SCOPED_TRACE(k);
        standin::interruptAfter(k);
        const auto out = standin::call(g.fn, 3, {Y.get(), R.get()});
        ASSERT_TRUE(out.failed);
        EXPECT_EQ(out.id, "ringsmooth:interrupted");
        EXPECT_EQ(out.message, contract::interrupted().message);
        EXPECT_EQ(out.arraysAliveAtError, 0);
        EXPECT_TRUE(out.warnings.empty());
        EXPECT_EQ(out.printed, "");
        EXPECT_FALSE(out.offThreadHostCall);
        // It stops at the poll that saw Ctrl-C, and only the calling thread asks.
        if (!g.threaded) EXPECT_EQ(out.interruptPolls, k);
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
