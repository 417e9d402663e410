// gridbracket: the interval search and weight, through the stand-in host.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "bits.hpp"
#include "gateways.hpp"
#include "gridbracket/bracket.hpp"
#include "gridbracket/reference.hpp"
#include "refusals.hpp"
#include "standin.hpp"

namespace {

using standin::call;
using testbits::bitsEqual;
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

standin::Outcome bracket(const mxArray* x, const mxArray* grid, int nlhs = 2) {
  return call(mexFunction_gridbracket, nlhs, {x, grid});
}

struct Case {
  const char* name;
  std::vector<double> grid;
  double x;
  double idx;
  double w;  // NaN: expect NaN
};

// The documented conventions: inner points start the interval to their right,
// the last point belongs to the last interval, outside points extrapolate.
const Case kCases[] = {
    {"below", {1, 2, 3}, 0.5, 1, 1.5},
    {"first point", {1, 2, 3}, 1, 1, 1},
    {"inside first", {1, 2, 3}, 1.5, 1, 0.5},
    {"inner point", {1, 2, 3}, 2, 2, 1},
    {"inside last", {1, 2, 3}, 2.5, 2, 0.5},
    {"last point", {1, 2, 3}, 3, 2, 0},
    {"above", {1, 2, 3}, 3.5, 2, -0.5},
    {"minus infinity", {1, 2, 3}, -inf, 1, inf},
    {"plus infinity", {1, 2, 3}, inf, 2, -inf},
    {"NaN query", {1, 2, 3}, nan, 2, nan},
    {"unsorted grid", {1, 3, 2, 4}, 2.5, 1, 0.25},
    {"NaN grid point", {1, nan, 3}, 1.5, 2, nan},
    {"zero-width interval below", {1, 1, 2}, 0.5, 1, inf},
    {"zero-width interval at tie", {1, 1, 2}, 1, 2, 1},
    {"two points", {0, 10}, 2.5, 1, 0.75},
};

TEST(GridbracketTable, EachCaseThroughKernelAndGateway) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int m = static_cast<int>(c.grid.size());
    const int k = gridbracket::bracketAbove(c.x, c.grid.data(), m);
    EXPECT_EQ(k, static_cast<int>(c.idx));
    auto x = standin::row({c.x});
    auto grid = standin::row(c.grid);
    auto out = bracket(x.get(), grid.get());
    ASSERT_FALSE(out.failed) << out.message;
    EXPECT_TRUE(bitsEqual(standin::values(out.result(0)), {c.idx}));
    EXPECT_TRUE(bitsEqual(standin::values(out.result(1)), {c.w}));
  }
}

// x and grid are vectors either way round: the counts are numbers of
// elements, and the results are rows whatever the shape of x.
TEST(GridbracketCounts, VectorsEitherWayRoundGiveTheSameRows) {
  const std::vector<double> q{0.5, 2.5, 3}, g{1, 2, 3};
  const std::vector<double> idx{1, 2, 2}, w{1.5, 0.5, 0};
  using standin::column;
  using standin::row;
  struct Shapes {
    const char* name;
    standin::Array x, grid;
  };
  Shapes shapes[] = {{"row, row", row(q), row(g)},
                     {"column, row", column(q), row(g)},
                     {"row, column", row(q), column(g)},
                     {"column, column", column(q), column(g)}};
  for (const Shapes& c : shapes) {
    SCOPED_TRACE(c.name);
    auto out = bracket(c.x.get(), c.grid.get());
    ASSERT_FALSE(out.failed) << out.message;
    for (int slot : {0, 1}) {
      EXPECT_EQ(standin::rows(out.result(slot)), 1u);
      EXPECT_EQ(standin::cols(out.result(slot)), 3u);
    }
    EXPECT_TRUE(bitsEqual(standin::values(out.result(0)), idx));
    EXPECT_TRUE(bitsEqual(standin::values(out.result(1)), w));
  }
}

TEST(GridbracketCounts, NoQueriesGiveEmptyRowsWithoutReadingTheGrid) {
  // No query: the grid may have any number of points (it is not read), and
  // an x of no rows or no columns is empty either way round.
  for (auto& x : {standin::doubles(1, 0), standin::doubles(0, 0), standin::doubles(0, 4), standin::doubles(5, 0)}) {
    for (auto& grid :
         {standin::doubles(0, 0), standin::scalar(2), standin::column({1, 2, 3}), standin::doubles(0, 3)}) {
      auto out = bracket(x.get(), grid.get());
      ASSERT_FALSE(out.failed) << out.message;
      for (int slot : {0, 1}) {
        EXPECT_EQ(standin::rows(out.result(slot)), 1u);
        EXPECT_EQ(standin::cols(out.result(slot)), 0u);
      }
    }
  }
}

TEST(GridbracketSlots, ResultsOnlyForRequestedSlots) {
  auto x = standin::row({1.5});
  auto grid = standin::row({1, 2, 3});
  auto none = bracket(x.get(), grid.get(), 0);
  ASSERT_FALSE(none.failed);
  ASSERT_EQ(none.results.size(), 1u);
  EXPECT_TRUE(bitsEqual(standin::values(none.result(0)), {1}));
  auto one = bracket(x.get(), grid.get(), 1);
  ASSERT_EQ(one.results.size(), 1u);
  EXPECT_TRUE(bitsEqual(standin::values(one.result(0)), {1}));
}

refusals::Table badCalls() {
  // The identifier and message of each case are in tests/gridbracket/refusals.tsv.
  refusals::Table v;
  using refusals::args;
  using namespace standin;
  v.add("one input", 1, args(row({1})));
  v.add("three inputs and three results", 3, args(row({1}), row({1, 2}), row({1})));
  v.add("three results", 3, args(row({1}), row({1, 2})));
  v.add("single x", 1, args(numeric(mxSINGLE_CLASS, 1, 1, {1}), row({1, 2})));
  v.add("int32 grid", 1, args(row({1}), numeric(mxINT32_CLASS, 1, 2, {1, 2})));
  v.add("complex x", 1, args(complexDoubles(1, 1), row({1, 2})));
  v.add("sparse grid", 1, args(row({1}), sparseDoubles(1, 2, 1)));
  v.add("logical x", 1, args(logicals(1, 1, {true}), row({1, 2})));
  v.add("char grid", 1, args(row({1}), text("ab")));
  v.add("cell x", 1, args(cells(1, 1), row({1, 2})));
  for (auto& a : refusals::otherClasses())
    v.add("every argument in every other class", 1, args(std::move(a), row({1, 2, 3})));
  for (auto& a : refusals::otherClasses())
    v.add("every argument in every other class", 1, args(row({0.5, 1.5}), std::move(a)));
  // The class is checked before the shape.
  v.add("int8 matrix x", 1, args(numeric(mxINT8_CLASS, 2, 2), row({1, 2})));
  v.add("matrix x", 1, args(doubles(2, 3), row({1, 2})));
  v.add("matrix grid", 1, args(row({1}), doubles(3, 2)));
  v.add("matrix grid, no queries", 1, args(doubles(1, 0), doubles(2, 2)));
  v.add("3-D x", 1, args(ndDoubles({1, 1, 3}), row({1, 2})));
  v.add("3-D grid", 1, args(row({1}), ndDoubles({2, 1, 2})));
  v.add("grid of one point", 1, args(row({1}), row({1})));
  v.add("column x, grid of one point", 1, args(column({0.5, 1.5}), row({1})));
  v.add("empty grid", 1, args(column({1, 2}), doubles(0, 0)));
  v.add("grid with columns but no rows", 1, args(row({1}), doubles(0, 3)));
  return v;
}

TEST(GridbracketErrors, BadCallsEndWithTheirMessageBeforeCreatingAnything) {
  refusals::expectRefused(mexFunction_gridbracket, badCalls(), RINGTOOLS_REFUSALS_FILE);
}

TEST(GridbracketReference, AgreesToTheBitOnRandomGrids) {
  std::mt19937_64 rng(20261222);
  std::uniform_real_distribution<double> u(-2.0, 12.0);
  for (int trial = 0; trial < 300; ++trial) {
    const int m = 2 + static_cast<int>(rng() % 40);
    std::vector<double> grid(m), x(1 + rng() % 60);
    for (double& g : grid) g = u(rng);
    switch (trial % 4) {
      case 0:
        std::sort(grid.begin(), grid.end());
        break;
      case 1:
        std::sort(grid.begin(), grid.end());
        grid[m / 2] = grid[(m - 1) / 2];
        break;  // a tie
      case 2:
        break;  // unsorted
      case 3:
        grid[rng() % m] = nan;
        break;
    }
    for (double& xi : x) xi = (rng() % 5 == 0) ? grid[rng() % m] : u(rng);
    auto expected = reference::gridbracket(x, grid);
    auto xa = standin::row(x);
    auto ga = standin::row(grid);
    auto out = bracket(xa.get(), ga.get());
    ASSERT_FALSE(out.failed);
    ASSERT_TRUE(bitsEqual(standin::values(out.result(0)), expected.idx)) << "trial " << trial;
    ASSERT_TRUE(bitsEqual(standin::values(out.result(1)), expected.w)) << "trial " << trial;
  }
}

}  // namespace
