// focbisect's interval search by halving on ordered grids, and the threaded
// build, against the straightforward transcription.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "bits.hpp"
#include "focbisect/bisect.hpp"
#include "focbisect/reference.hpp"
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
  for (const Case& c : cases)
    EXPECT_EQ(focbisect::isOrdered(c.grid.data(), static_cast<int>(c.grid.size())), c.ordered);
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

TEST(FocbisectOrder, HalvingFindsTheIntervalTheScanFinds) {
  std::mt19937_64 rng(101);
  std::uniform_real_distribution<double> u(-1.0, 11.0);
  for (int trial = 0; trial < 2000; ++trial) {
    const int m = 2 + static_cast<int>(rng() % (trial % 4 == 0 ? 700 : 8));
    const Vec g = grid(static_cast<Grid>(trial % static_cast<int>(Grid::Count)), m, rng);
    for (int q = 0; q < 20; ++q) {
      const double specials[] = {nan, inf, -inf, g[rng() % m], g[m - 1], g[0]};
      const double x = q < 6 ? specials[q] : u(rng);
      ASSERT_EQ(focbisect::bracketBelowOrdered(x, g.data(), m), reference::bracketBelow(x, g, m))
          << "m " << m << ", x " << x << ", trial " << trial;
    }
  }
}

struct Economy {
  int ns, m;
  Vec grid, Cn, P;
};

Economy economy(int ns, int m, bool ordered, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Economy e{ns, m, Vec(m), Vec(static_cast<std::size_t>(ns) * m), Vec(static_cast<std::size_t>(ns) * ns)};
  for (int l = 0; l < m; ++l) e.grid[l] = 20.0 * std::pow(static_cast<double>(l) / (m - 1), 2.0);
  if (m > 3 && rng() % 3 == 0) {  // a tie
    const int k = 1 + static_cast<int>(rng() % (m - 2));
    e.grid[k] = e.grid[k - 1];
  }
  if (!ordered) std::swap(e.grid[m / 3], e.grid[2 * m / 3]);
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

TEST(FocbisectOrder, OrderedBisectionGivesTheTranscriptionsBits) {
  std::mt19937_64 rng(102);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int trial = 0; trial < 400; ++trial) {
    const int ns = 1 + static_cast<int>(rng() % 10), m = 2 + static_cast<int>(rng() % 600);
    const Economy e = economy(ns, m, true, rng);
    ASSERT_TRUE(focbisect::isOrdered(e.grid.data(), m));
    const double sigma = 0.5 + 3 * u(rng), bR = 0.9 + 0.15 * u(rng);
    for (int agent = 0; agent < 10; ++agent) {
      const double cash = agent == 0 ? 30.0 : 25 * u(rng);  // cash 30: x beyond the grid
      const double lo = agent == 1 ? nan : 0.01, hi = agent == 2 ? lo : cash;
      const int s = static_cast<int>(rng() % ns);
      double r1 = -7, r2 = -7;
      const double c1 = focbisect::bisectConsumptionOrdered(lo, hi, e.Cn.data(), e.grid.data(), s, e.P.data(), ns, m,
                                                            cash, bR, sigma, &r1);
      const double c2 = reference::bisectConsumption(lo, hi, e.Cn, e.grid, s, e.P, ns, m, cash, bR, sigma, r2);
      ASSERT_TRUE(sameBits(c1, c2)) << "trial " << trial << ", agent " << agent;
      ASSERT_TRUE(sameBits(r1, r2)) << "trial " << trial << ", agent " << agent;
    }
  }
}

// The gateway as the threaded build compiles it, on ordered and unordered
// grids, with held agents among the others.
TEST(FocbisectThreads, SameBitsAsTheTranscriptionAndNoHostCallOffTheCallingThread) {
  std::mt19937_64 rng(103);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (bool ordered : {true, false}) {
    const int ns = 3, m = 200, N = 20011;
    const Economy e = economy(ns, m, ordered, rng);
    ASSERT_EQ(focbisect::isOrdered(e.grid.data(), m), ordered);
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
    const auto expected = reference::focbisect(lo, hi, held, e.Cn, e.grid, state, e.P, cash, par);
    auto a0 = standin::row(lo), a1 = standin::row(hi), a2 = standin::logicals(1, N, held);
    auto a3 = standin::doubles(ns, m, e.Cn), a4 = standin::row(e.grid), a5 = standin::row(state);
    auto a6 = standin::doubles(ns, ns, e.P), a7 = standin::row(cash), a8 = standin::row(par);
    auto out =
        standin::call(mexFunction_focbisect_threads, 2,
                      {a0.get(), a1.get(), a2.get(), a3.get(), a4.get(), a5.get(), a6.get(), a7.get(), a8.get()});
    ASSERT_FALSE(out.failed) << out.message;
    EXPECT_FALSE(out.offThreadHostCall);
    ASSERT_TRUE(bitsEqual(standin::values(out.result(0)), expected.c)) << (ordered ? "ordered" : "unordered");
    ASSERT_TRUE(bitsEqual(standin::values(out.result(1)), expected.resid)) << (ordered ? "ordered" : "unordered");
  }
}

}  // namespace
