// focbisect kernels: the interval search, and the bisection on the
// first-order condition for one agent at a time through the driver.
#include "focbisect/bisect.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "bits.hpp"
#include "focbisect/product.hpp"
#include "focbisect/reference.hpp"

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TEST(FocbisectBracketBelow, PointsOnTheGridStayInTheIntervalToTheirLeft) {
  const std::vector<double> grid = {0, 0.5, 1, 1.5, 2};
  const struct {
    double x;
    int l;
  } cases[] = {
      {-inf, 0}, {-1, 0}, {0, 0},   {0.25, 0}, {0.5, 0},  // grid[1] itself: interval 0 (strict comparison)
      {0.7, 1},  {1, 1},  {1.5, 2}, {1.7, 3},  {2, 3},   {5, 3}, {inf, 3}, {nan, 0},  // no comparison holds
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(focbisect::bracketBelow(c.x, grid.data(), 5), c.l);
  }
  const double two[] = {3, 4};
  for (double x : {-1.0, 3.5, 9.0}) EXPECT_EQ(focbisect::bracketBelow(x, two, 2), 0);
}

// The worked economy: grid 0 .. 2, table 0.5 + 0.4*grid + 0.2*state, persistent states.
struct WorkedEconomy {
  std::vector<double> grid = {0, 0.5, 1, 1.5, 2};
  std::vector<double> Cn;
  std::vector<double> P = {0.9, 0.2, 0.1, 0.8};  // rows (0.9, 0.1) and (0.2, 0.8), column-major
  double bR = 0.95 * (0.04 + 1);
  double sigma = 2;
  WorkedEconomy() {
    for (double g : grid)
      for (int j = 0; j < 2; ++j) Cn.push_back(0.5 + 0.4 * g + 0.2 * j);
  }
  double solve(double lo, double hi, int s, double cash, double* resid) const {
    return product::bisectConsumption(lo, hi, Cn.data(), grid.data(), s, P.data(), 2, 5, cash, bR, sigma, resid);
  }
  double oracle(double lo, double hi, int s, double cash, double* resid) const {
    return reference::bisectConsumption(lo, hi, Cn, grid, s, P, 2, 5, cash, bR, sigma, *resid);
  }
};

TEST(FocbisectBisectConsumption, WorkedEconomy) {
  const WorkedEconomy e;
  const struct {
    const char* name;
    int s;
    double cash;
    double c;
  } cases[] = {
      {"cash 1, state 1", 0, 1, 0.656},
      {"cash 1, state 2", 1, 1, 0.749},
      {"cash 5, state 2: assets beyond the grid", 1, 5, 1.46},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double resid = nan;
    const double got = e.solve(0.01, c.cash, c.s, c.cash, &resid);
    EXPECT_NEAR(got, c.c, 5e-3);                           // the values are given to three digits
    EXPECT_TRUE(testbits::sameBits(resid, 0.0)) << resid;  // +0, not -0
  }
}

TEST(FocbisectBisectConsumption, UnconvergedBracketsReturnTheLastMidpointAndTheImbalance) {
  const WorkedEconomy e;
  const struct {
    const char* name;
    double lo, hi, cash;
  } cases[] = {
      {"no root in the bracket", 0.01, 0.2, 0.2},
      {"lo = hi away from the root", 0.3, 0.3, 1},
      {"lo above hi", 0.9, 0.1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double resid = 0, expected = 0;
    const double got = e.solve(c.lo, c.hi, 0, c.cash, &resid);
    EXPECT_TRUE(testbits::sameBits(got, e.oracle(c.lo, c.hi, 0, c.cash, &expected)));
    EXPECT_TRUE(testbits::sameBits(resid, expected));
    EXPECT_GE(resid, 1e-6);
  }
  double resid = 0;
  // Tomorrow is valued above today all the way: hi never moves, and c closes in on it.
  const double nearHi = e.solve(0.01, 0.2, 0, 0.2, &resid);
  EXPECT_LE(nearHi, 0.2);
  EXPECT_GT(nearHi, 0.2 - 1e-12);
  // Every midpoint of lo = hi is lo itself.
  EXPECT_EQ(e.solve(0.3, 0.3, 0, 1, &resid), 0.3);
}

TEST(FocbisectBisectConsumption, NaNRunsAllIterationsAndLeavesANaNImbalance) {
  const WorkedEconomy e;
  double resid = 0;
  EXPECT_TRUE(std::isnan(e.solve(nan, 1, 0, 1, &resid)));
  EXPECT_TRUE(std::isnan(resid));
  // A NaN on the right-hand side fails "rhs > u", so lo moves up every time.
  WorkedEconomy bad;
  bad.Cn[0] = nan;
  double expected = 0;
  const double got = bad.solve(0.01, 1, 0, 1, &resid);
  EXPECT_TRUE(std::isnan(resid));
  EXPECT_TRUE(testbits::sameBits(got, bad.oracle(0.01, 1, 0, 1, &expected)));
  EXPECT_GT(got, 1 - 1e-12);
  // From [-1, 0] every step halves the midpoint exactly: after k steps it is
  // -2^-k, so the result counts the steps.
  const double grid[] = {0, 1}, Cn[] = {nan, nan}, P[] = {1};
  const double last = product::bisectConsumption(-1, 0, Cn, grid, 0, P, 1, 2, 1, 1, 1, &resid);
  EXPECT_EQ(last, -std::ldexp(1.0, -100));
  EXPECT_TRUE(std::isnan(resid));
}

// One state, sigma = 1, bR = 1: the condition reads 1/c = 1/c'(cash - c), so
// c is the table's value wherever the interpolation ends up, and a bracket
// centred on it converges at its first midpoint. Any second iteration would
// move the midpoint off it.
TEST(FocbisectBisectConsumption, ClosedFormRootsShowTheClampAndTheFirstMidpoint) {
  const double P[] = {1};
  const struct {
    const char* name;
    std::vector<double> grid, Cn;
    double lo, hi, cash, c;
  } cases[] = {
      {"first midpoint meets the tolerance", {0, 10}, {1.5, 1.5}, 0, 3, 4, 1.5},
      {"lo = hi already at the root", {0, 10}, {1.5, 1.5}, 1.5, 1.5, 4, 1.5},
      {"assets below the grid use its first point", {5, 6}, {1, 2}, 0, 2, 1, 1},
      {"assets beyond the grid use its last point", {0, 1}, {1, 2}, 0, 4, 10, 2},
      // x = cash - c = 1 sits on the inner point: interval 0 with weight 0, so
      // the NaN at point 2 is never touched (interval 1 with weight 1 would be).
      {"assets on an inner grid point", {0, 1, 2}, {1, 2, nan}, 2, 2, 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double resid = nan;
    const int m = static_cast<int>(c.grid.size());
    const double got =
        product::bisectConsumption(c.lo, c.hi, c.Cn.data(), c.grid.data(), 0, P, 1, m, c.cash, 1.0, 1.0, &resid);
    EXPECT_EQ(got, c.c);
    EXPECT_TRUE(testbits::sameBits(resid, 0.0)) << resid;
  }
}

}  // namespace
