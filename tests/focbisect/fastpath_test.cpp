// focbisect's fast paths against the straightforward reference implementation:
// the checked halving between earlier intervals, agents solved eight at a
// time, chunks of agents over threads, and Ctrl-C in the plain and the
// threaded gateway.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bits.hpp"
#include "common/ordered.hpp"
#include "focbisect/bisect.hpp"
#include "focbisect/product.hpp"
#include "focbisect/reference.hpp"
#include "gateways.hpp"
#include "standin.hpp"

// The same gateway compiled with RINGTOOLS_THREADS=1 (see CMakeLists.txt).
extern "C" void mexFunction_focbisect_threads(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

using testbits::bitsEqual;
using testbits::sameBits;
using Vec = std::vector<double>;
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(FocbisectOrder, OnlyNonDecreasingGridsWithoutNaNAreOrdered) {
  struct Case {
    Vec grid;
    bool ordered;
  } cases[] = {{{0, 1}, true},       {{0, 0, 1, 1}, true}, {{-inf, 0, inf}, true}, {{0, 2, 1}, false},
               {{0, nan, 1}, false}, {{nan, 0, 1}, false}, {{1, 0}, false}};
  for (const Case& c : cases) EXPECT_EQ(common::isOrdered(c.grid.data(), static_cast<int>(c.grid.size())), c.ordered);
}

enum class Grid { Increasing, Ties, InfiniteEnds, Count };

Vec grid(Grid kind, int m, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(0.0, 10.0);
  Vec g(m);
  for (double& v : g) v = kind == Grid::Ties ? std::floor(u(rng) / 3) : u(rng);
  std::sort(g.begin(), g.end());
  if (kind == Grid::InfiniteEnds) {
    g.front() = -inf;
    if (m > 2) g.back() = inf;
  }
  return g;
}

// On an ordered grid the scan's interval is the number of inner points below
// x, and it is the only l that the driver's check accepts: a wrong bound is
// always caught.
TEST(FocbisectOrder, HalvingAndItsCheckAgreeWithTheScan) {
  std::mt19937_64 rng(101);
  std::uniform_real_distribution<double> u(-1.0, 11.0);
  for (int trial = 0; trial < 2000; ++trial) {
    const int m = 2 + static_cast<int>(rng() % (trial % 4 == 0 ? 700 : 8));
    const Vec g = grid(static_cast<Grid>(trial % static_cast<int>(Grid::Count)), m, rng);
    for (int q = 0; q < 20; ++q) {
      const double specials[] = {nan, inf, -inf, g[rng() % m], g[m - 1], g[0]};
      const double x = q < 6 ? specials[q] : u(rng);
      const int expected = reference::bracketBelow(x, g, m);
      ASSERT_EQ(common::countBelow(x, g.data() + 1, m - 2), expected) << "m " << m << ", x " << x;
      ASSERT_EQ(focbisect::bracketBelow(x, g.data(), m), expected);
      for (int l = std::max(0, expected - 3); l <= std::min(m - 2, expected + 3); ++l)
        ASSERT_EQ(focbisect::isBracketOf(x, g.data(), m, l), l == expected) << "m " << m << ", x " << x << ", l " << l;
      ASSERT_EQ(focbisect::isBracketOf(x, g.data(), m, 0), expected == 0);
      ASSERT_EQ(focbisect::isBracketOf(x, g.data(), m, m - 2), expected == m - 2);
    }
  }
}

struct Economy {
  int ns, m;
  Vec grid, Cn, P;
};

enum class Order { Ordered, Ties, Unordered, NaNPoint };

Economy economy(int ns, int m, Order order, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Economy e{ns, m, Vec(m), Vec(static_cast<std::size_t>(ns) * m), Vec(static_cast<std::size_t>(ns) * ns)};
  for (int l = 0; l < m; ++l) e.grid[l] = 20.0 * std::pow(static_cast<double>(l) / (m - 1), 2.0);
  if (order == Order::Ties && m > 3) {
    const int k = 1 + static_cast<int>(rng() % (m - 2));
    e.grid[k] = e.grid[k - 1];
  }
  if (order == Order::Unordered) std::swap(e.grid[m / 3], e.grid[m / 3 == m - 1 - m / 3 ? 0 : m - 1 - m / 3]);
  if (order == Order::NaNPoint) e.grid[m / 2] = nan;
  for (int j = 0; j < ns; ++j)
    for (int l = 0; l < m; ++l)
      e.Cn[j + static_cast<std::size_t>(l) * ns] = 0.3 + 0.05 * l * (20.0 / m) + 0.1 * j + 0.01 * u(rng);
  for (int s = 0; s < ns; ++s) {
    double total = 0;
    for (int j = 0; j < ns; ++j) total += e.P[s + static_cast<std::size_t>(j) * ns] = 0.1 + u(rng);
    for (int j = 0; j < ns; ++j) e.P[s + static_cast<std::size_t>(j) * ns] /= total;
  }
  return e;
}

struct People {
  Vec lo, hi, state, cash;
  std::vector<bool> held;
};

// Agents of every kind the lanes must keep apart: ordinary ones converging
// after different numbers of steps, held ones, assets beyond the grid, NaN
// cash or bracket, lo = hi, lo above hi, brackets without a root.
People people(int n, int ns, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  People p;
  for (int i = 0; i < n; ++i) {
    double cash = 25 * u(rng), lo = 0.01, hi = cash;
    switch (rng() % 12) {
      case 0:
        cash = 30;
        hi = cash;
        break;  // x beyond the grid
      case 1:
        cash = nan;
        break;
      case 2:
        lo = nan;
        break;
      case 3:
        hi = lo;
        break;
      case 4:
        std::swap(lo, hi);
        break;
      case 5:
        hi = 0.02;
        break;  // no root in the bracket
      default:
        break;
    }
    p.cash.push_back(cash);
    p.lo.push_back(lo);
    p.hi.push_back(hi);
    p.state.push_back(1 + static_cast<double>(rng() % ns) + 0.5 * u(rng));
    p.held.push_back(rng() % 7 == 0);
  }
  return p;
}

TEST(FocbisectDriver, SameBitsAsTheReferenceOnEveryGridAndPopulation) {
  std::mt19937_64 rng(102);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const struct {
    const char* name;
    Order order;
    std::vector<int> ms;
  } grids[] = {
      {"ordered", Order::Ordered, {2, 3, 5, 16, 17, 18, 100, 500}},
      {"a tie", Order::Ties, {4, 17, 100, 500}},
      {"unordered", Order::Unordered, {3, 16, 17, 100, 500}},
      {"a NaN point", Order::NaNPoint, {3, 17, 100}},
  };
  for (const auto& g : grids) {
    for (int m : g.ms) {
      for (int ns : {1, 2, 3, 5, 8, 10}) {
        SCOPED_TRACE(std::string(g.name) + ", m " + std::to_string(m) + ", ns " + std::to_string(ns));
        const Economy e = economy(ns, m, g.order, rng);
        ASSERT_EQ(common::isOrdered(e.grid.data(), m), g.order == Order::Ordered || g.order == Order::Ties);
        const int n = 1 + static_cast<int>(rng() % 300);  // lanes partly full, refilled, and emptied
        const People p = people(n, ns, rng);
        const Vec par{ns + 0.5, m + 0.5, 0.9 + 0.1 * u(rng), 0.06 * u(rng) - 0.01, 0.5 + 3 * u(rng)};
        const auto expected = reference::focbisect(p.lo, p.hi, p.held, e.Cn, e.grid, p.state, e.P, p.cash, par);
        for (unsigned threads : {1u, 3u}) {
          const auto got = product::focbisect(p.lo, p.hi, p.held, e.Cn, e.grid, p.state, e.P, p.cash, par, threads);
          ASSERT_TRUE(bitsEqual(got.c, expected.c)) << threads << " threads";
          ASSERT_TRUE(bitsEqual(got.resid, expected.resid)) << threads << " threads";
        }
      }
    }
  }
}

// The inputs of one gateway call over a random population.
struct Built {
  std::vector<standin::Array> arrays;
  reference::Population expected;
  std::vector<const mxArray*> inputs() const {
    std::vector<const mxArray*> in;
    for (const auto& a : arrays) in.push_back(a.get());
    return in;
  }
};

Built population(int ns, int m, Order order, int N, std::mt19937_64& rng) {
  const Economy e = economy(ns, m, order, rng);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Vec lo(N), hi(N), state(N), cash(N);
  std::vector<bool> held(N);
  for (int i = 0; i < N; ++i) {
    cash[i] = 25 * u(rng);
    lo[i] = 0.01;
    hi[i] = cash[i];
    state[i] = 1 + static_cast<double>(rng() % ns);
    held[i] = rng() % 10 == 0;
  }
  const Vec par{double(ns), double(m), 0.95, 0.04, 2.0};
  Built b;
  b.expected = reference::focbisect(lo, hi, held, e.Cn, e.grid, state, e.P, cash, par);
  b.arrays.push_back(standin::row(lo));
  b.arrays.push_back(standin::row(hi));
  b.arrays.push_back(standin::logicals(1, N, held));
  b.arrays.push_back(standin::doubles(ns, m, e.Cn));
  b.arrays.push_back(standin::row(e.grid));
  b.arrays.push_back(standin::row(state));
  b.arrays.push_back(standin::doubles(ns, ns, e.P));
  b.arrays.push_back(standin::row(cash));
  b.arrays.push_back(standin::row(par));
  return b;
}

// The gateway as the threaded build compiles it, on ordered and unordered
// grids, with held agents among the others.
TEST(FocbisectThreads, SameBitsAsTheReferenceAndNoHostCallOffTheCallingThread) {
  std::mt19937_64 rng(103);
  for (Order order : {Order::Ordered, Order::Unordered}) {
    SCOPED_TRACE(order == Order::Ordered ? "ordered" : "unordered");
    const Built b = population(3, 200, order, 20011, rng);
    auto out = standin::call(mexFunction_focbisect_threads, 2, b.inputs());
    ASSERT_FALSE(out.failed) << out.message;
    EXPECT_FALSE(out.offThreadHostCall);
    ASSERT_TRUE(bitsEqual(standin::values(out.result(0)), b.expected.c));
    ASSERT_TRUE(bitsEqual(standin::values(out.result(1)), b.expected.resid));
  }
}

// Ctrl-C at any poll of a long call ends it with focbisect:interrupted and no
// result; the same call uninterrupted still gives the reference's bits.
TEST(FocbisectInterrupt, AnyPollEndsTheCallWithNothingAssigned) {
  std::mt19937_64 rng(104);
  // Threaded, the call must last long enough for the calling thread to poll
  // many times whatever the machine's load: five times the agents.
  const Built serial = population(3, 200, Order::Ordered, 20000, rng);
  const Built threadedCall = population(3, 200, Order::Ordered, 100000, rng);
  const struct {
    const char* name;
    standin::MexGateway gateway;
    const Built& b;
  } gateways[] = {{"one thread", mexFunction_focbisect, serial},
                  {"threaded", mexFunction_focbisect_threads, threadedCall}};
  for (const auto& g : gateways) {
    SCOPED_TRACE(g.name);
    const Built& b = g.b;
    const auto whole = standin::call(g.gateway, 2, b.inputs());
    ASSERT_FALSE(whole.failed) << whole.message;
    ASSERT_TRUE(bitsEqual(standin::values(whole.result(0)), b.expected.c));
    const long polls = whole.interruptPolls;
    // 20000 agents of about 30 steps and 4 pow calls each: hundreds of polls
    // on one thread. Threaded, only the calling thread asks the host: at its
    // own chunks and every millisecond while it waits, a count that varies
    // from run to run with the machine's load (as few as 3 under
    // ThreadSanitizer on a busy machine). So there a call armed beyond the
    // first poll may end before the flag appears; it must then have polled
    // fewer times and give the whole call's bits.
    const bool threaded = g.gateway != mexFunction_focbisect;
    ASSERT_GT(polls, threaded ? 0 : 100);
    std::vector<long> ks = {1, 2, polls / 3, polls / 2};
    if (!threaded) ks.insert(ks.end(), {polls - 1, polls});
    for (long k : ks) {
      if (k < 1) continue;
      SCOPED_TRACE(k);
      standin::interruptAfter(k);
      const auto out = standin::call(g.gateway, 2, b.inputs());
      if (threaded && k > 1 && !out.failed) {
        EXPECT_LT(out.interruptPolls, k);
        EXPECT_TRUE(bitsEqual(standin::values(out.result(0)), b.expected.c));
        continue;
      }
      ASSERT_TRUE(out.failed);
      EXPECT_EQ(out.id, "focbisect:interrupted");
      EXPECT_EQ(out.arraysAliveAtError, 0);
      EXPECT_FALSE(out.offThreadHostCall);
    }
    const auto again = standin::call(g.gateway, 2, b.inputs());
    ASSERT_FALSE(again.failed) << again.message;
    EXPECT_TRUE(bitsEqual(standin::values(again.result(1)), b.expected.resid));
  }
}

}  // namespace
