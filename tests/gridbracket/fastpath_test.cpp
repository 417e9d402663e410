// gridbracket's fast searches (interleaved halving on an ordered grid, the walk
// for non-decreasing queries, their choice per block, the driver's chunks and
// the threaded build) against the scan of the reference implementation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "bits.hpp"
#include "gateways.hpp"
#include "gridbracket/bracket.hpp"
#include "gridbracket/driver.hpp"
#include "gridbracket/reference.hpp"
#include "standin.hpp"

#if !GRIDBRACKET_KERNELS_ONLY
// The same gateway compiled with RINGTOOLS_THREADS=1 (see CMakeLists.txt).
extern "C" void mexFunction_gridbracket_threads(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
#endif

namespace {

using testbits::bitsEqual;
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

struct Order {
  const char* name;
  std::vector<double> v;
  bool ordered;  // non-decreasing and free of NaN
};

// Whether a grid allows halving: anything out of order, or a NaN anywhere,
// keeps the scan.
const Order kGrids[] = {
    {"increasing", {1, 2, 3}, true},
    {"ties", {1, 1, 2, 2}, true},
    {"signed zeros count as a tie", {-1, 0.0, -0.0, 1}, true},
    {"infinite ends", {-inf, 0, inf}, true},
    {"one descent", {1, 3, 2, 4}, false},
    {"descent at the end", {1, 2, 3, 2.5}, false},
    {"NaN inside", {1, nan, 3}, false},
    {"NaN first", {nan, 1, 3}, false},
    {"NaN last", {1, 3, nan}, false},
};

TEST(GridbracketSearchChoice, OnlyOrderedGridsAreHalved) {
  for (const Order& c : kGrids) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gridbracket::searchesByHalving({c.v.data(), static_cast<int>(c.v.size())}), c.ordered);
  }
}

// A group of kLanes queries 0, 1, 2, ... with one place changed.
std::vector<double> group(int at, double value) {
  std::vector<double> g(gridbracket::kLanes);
  for (int j = 0; j < gridbracket::kLanes; ++j) g[j] = j;
  if (at >= 0) g[at] = value;
  return g;
}

// Which groups may walk: the tests read every pair of neighbours, the first
// and the last lane included.
TEST(GridbracketSearchChoice, SortedGroups) {
  const int last = gridbracket::kLanes - 1;
  const struct {
    const char* name;
    std::vector<double> g;
    bool sorted;
  } cases[] = {
      {"increasing", group(-1, 0), true},
      {"tie", group(1, 0), true},
      {"signed zeros", group(0, -0.0), true},
      {"descent into the first pair", group(0, 1.5), false},
      {"descent in the middle", group(7, 5.5), false},
      {"descent into the last pair", group(last, last - 1.5), false},
      {"NaN first", group(0, nan), false},
      {"NaN inside", group(8, nan), false},
      {"NaN last", group(last, nan), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gridbracket::groupSorted(c.g.data()), c.sorted);
  }
}

// Which groups keep the interval of the query before: lo not above every
// query, hi above every one.
TEST(GridbracketSearchChoice, GroupsInsideAnInterval) {
  const int last = gridbracket::kLanes - 1;
  const struct {
    const char* name;
    std::vector<double> g;
    double lo, hi;
    bool inside;
  } cases[] = {
      {"inside", group(-1, 0), -1, 100, true},
      {"at the left point", group(-1, 0), 0, 100, true},
      {"at the right point", group(-1, 0), -1, last, false},
      {"below the left point", group(4, -2), -1, 100, false},
      {"above the right point, last lane", group(last, 200), -1, 100, false},
      {"NaN query", group(3, nan), -1, 100, false},
      {"first interval", group(2, -inf), -inf, 100, true},
      {"last interval", group(-1, 0), -1, inf, true},
      {"+Inf query in the last interval", group(5, inf), -1, inf, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gridbracket::allInside(c.g.data(), c.lo, c.hi), c.inside);
  }
}

enum class GridKind { Sorted, ManyTies, InfiniteEnds, Unsorted, WithNaN, Descending, Count };
enum class QueryKind {
  Random,
  Sorted,
  SortedRuns,
  SortedSpecials,
  RandomThenSorted,
  OnGridPoints,
  WithSpecials,
  Count
};

std::vector<double> makeGrid(GridKind kind, int m, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-5.0, 5.0);
  std::vector<double> g(m);
  for (double& v : g) v = u(rng);
  switch (kind) {
    case GridKind::Sorted:
      std::sort(g.begin(), g.end());
      break;
    case GridKind::ManyTies:  // few distinct values: long runs of zero-width intervals
      for (double& v : g) v = std::floor(v);
      std::sort(g.begin(), g.end());
      break;
    case GridKind::InfiniteEnds:
      std::sort(g.begin(), g.end());
      g.front() = -inf;
      if (m > 2) g.back() = inf;
      break;
    case GridKind::Unsorted:
      break;
    case GridKind::WithNaN:
      std::sort(g.begin(), g.end());
      g[rng() % m] = nan;
      break;
    case GridKind::Descending:
      std::sort(g.rbegin(), g.rend());
      break;
    case GridKind::Count:
      break;
  }
  return g;
}

std::vector<double> makeQueries(QueryKind kind, std::size_t n, const std::vector<double>& g, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-7.0, 7.0);
  std::vector<double> x(n);
  for (double& v : x) v = u(rng);
  const auto sortFinite = [](std::vector<double>::iterator b, std::vector<double>::iterator e) {
    std::replace_if(
        b, e, [](double v) { return std::isnan(v); }, 0.0);
    std::sort(b, e);
  };
  switch (kind) {
    case QueryKind::Random:
      break;
    case QueryKind::Sorted:  // with repeats and grid points among them
      for (std::size_t i = 0; i < n; i += 3) x[i] = g[rng() % g.size()];
      sortFinite(x.begin(), x.end());
      break;
    case QueryKind::SortedRuns:  // sorted stretches of any length, across block boundaries
      for (std::size_t b = 0; b < n;) {
        const std::size_t len = std::min<std::size_t>(n - b, 1 + rng() % 700);
        sortFinite(x.begin() + b, x.begin() + b + len);
        b += len;
      }
      break;
    case QueryKind::SortedSpecials:  // -Inf first, +Inf last, NaN inside sorted stretches
      sortFinite(x.begin(), x.end());
      x.front() = -inf;
      for (std::size_t i = n - std::min<std::size_t>(n, 1 + rng() % 40); i < n; ++i) x[i] = inf;
      for (int t = 0; t < 3; ++t) x[rng() % n] = nan;
      break;
    case QueryKind::RandomThenSorted:  // sorted queries after many groups placed by halving
      sortFinite(x.begin() + n / 2, x.end());
      break;
    case QueryKind::OnGridPoints:
      for (double& v : x) v = g[rng() % g.size()];
      break;
    case QueryKind::WithSpecials: {
      const double specials[] = {nan, inf, -inf, 0.0, -0.0};
      for (std::size_t i = 0; i < n; i += 4) x[i] = specials[rng() % 5];
      break;
    }
    case QueryKind::Count:
      break;
  }
  return x;
}

struct Results {
  std::vector<double> idx, w;
  std::vector<std::int64_t> left;
  explicit Results(std::size_t n) : idx(n, -1), w(n, -1), left(n, -7) {}
  gridbracket::Brackets out() { return {{left.data(), idx.data()}, w.data()}; }
};

::testing::AssertionResult sameAsReference(const Results& r, const reference::Bracket& expected) {
  if (auto a = bitsEqual(r.idx, expected.idx); !a) return a << " (idx)";
  if (auto a = bitsEqual(r.w, expected.w); !a) return a << " (w)";
  for (std::size_t i = 0; i < r.left.size(); ++i)
    if (static_cast<double>(r.left[i]) != expected.idx[i] - 1)
      return ::testing::AssertionFailure() << "left[" << i << "] = " << r.left[i];
  return ::testing::AssertionSuccess();
}

// Every search that the order of grid and queries allows gives the scan's bits:
// grids of about 16, 100 and 1000 points, ordered or not, with NaN and with
// zero-width intervals; queries random, sorted, sorted in runs, on grid
// points, and with NaN, Inf and signed zeros.
TEST(GridbracketFastSearch, EveryAllowedSearchAgreesWithTheScanToTheBit) {
  std::mt19937_64 rng(71);
  const int sizes[] = {2, 3, 16, 17, 100, 1000, 1200};
  for (int trial = 0; trial < 2100; ++trial) {
    const auto gk = static_cast<GridKind>(trial % static_cast<int>(GridKind::Count));
    const auto qk = static_cast<QueryKind>((trial / 6) % static_cast<int>(QueryKind::Count));
    const int m = sizes[(trial / 30) % 7] + static_cast<int>(rng() % 3);
    const std::size_t n = 1 + rng() % 900;
    const auto grid = makeGrid(gk, m, rng);
    const auto x = makeQueries(qk, n, grid, rng);
    const auto expected = reference::gridbracket(x, grid);
    SCOPED_TRACE(::testing::Message() << "trial " << trial << " m " << m << " n " << n);

    Results scan(n);
    gridbracket::bracketScan(x.data(), n, grid.data(), m, scan.out());
    ASSERT_TRUE(sameAsReference(scan, expected)) << "scan";

    Results run(n);
    common::Stop stop;
    ASSERT_EQ(gridbracket::run({x.data(), n}, {grid.data(), m}, run.out(), stop, 1), common::Status::Done);
    ASSERT_TRUE(sameAsReference(run, expected)) << "driver";

    if (!common::isOrdered(grid.data(), m)) continue;
    Results ordered(n);
    gridbracket::bracketOrdered(x.data(), n, grid.data(), m, ordered.out());
    ASSERT_TRUE(sameAsReference(ordered, expected)) << "ordered grid";
    // idx and w alone take the pass that stores while it tests.
    Results two(n);
    gridbracket::bracketOrdered(x.data(), n, grid.data(), m, {{nullptr, two.idx.data()}, two.w.data()});
    ASSERT_TRUE(bitsEqual(two.idx, expected.idx));
    ASSERT_TRUE(bitsEqual(two.w, expected.w));
  }
}

TEST(GridbracketFastSearch, SortedGroupsWalkOnAndJumpFarAhead) {
  // Sorted groups that start in the interval before, or further on, or far
  // ahead (found by halving over the rest), or that reach past the grid.
  std::vector<double> grid(200);
  for (int i = 0; i < 200; ++i) grid[i] = i;
  std::vector<double> x;
  for (double v = -3; v < 30; v += 0.5) x.push_back(v);
  for (double v = 30; v < 130; v += 7) x.push_back(v);
  for (double v = 150; v < 260; v += 3.25) x.push_back(v);
  const auto expected = reference::gridbracket(x, grid);
  Results r(x.size());
  gridbracket::bracketOrdered(x.data(), x.size(), grid.data(), 200, r.out());
  EXPECT_TRUE(sameAsReference(r, expected));
}

TEST(GridbracketFastSearch, GroupsAfterManyHalvedOnesUseTheLatestInterval) {
  // After 8 groups placed by halving only every 8th group is tested for a
  // run; the interval such a test uses must be that of the query just before
  // (here in [50, 51)), not that of the last group tested (in [10, 11)).
  const int lanes = gridbracket::kLanes;
  std::vector<double> grid(100);
  for (int i = 0; i < 100; ++i) grid[i] = i;
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> u(0.0, 100.0);
  std::vector<double> x(17 * lanes);
  for (double& v : x) v = u(rng);
  x[9 * lanes - 1] = 10.5;   // last query of the 9th group, tested
  x[16 * lanes - 1] = 50.5;  // last query of the 16th group, not tested
  for (int j = 0; j < lanes; ++j) x[16 * lanes + j] = 10.25 + 0.01 * j;
  const auto expected = reference::gridbracket(x, grid);
  Results r(x.size());
  gridbracket::bracketOrdered(x.data(), x.size(), grid.data(), 100, r.out());
  EXPECT_TRUE(sameAsReference(r, expected));
}

TEST(GridbracketFastSearch, AnyResultMayBeLeftOut) {
  std::mt19937_64 rng(5);
  for (GridKind gk : {GridKind::Sorted, GridKind::Unsorted}) {
    const auto grid = makeGrid(gk, 100, rng);
    const auto x = makeQueries(QueryKind::SortedRuns, 2000, grid, rng);
    const auto expected = reference::gridbracket(x, grid);
    Results r(x.size());
    common::Stop stop;
    const gridbracket::Queries q{x.data(), x.size()};
    const gridbracket::Grid g{grid.data(), 100};
    ASSERT_EQ(gridbracket::run(q, g, {{nullptr, r.idx.data()}, nullptr}, stop, 1), common::Status::Done);
    ASSERT_EQ(gridbracket::run(q, g, {{}, r.w.data()}, stop, 1), common::Status::Done);
    ASSERT_EQ(gridbracket::run(q, g, {{r.left.data(), nullptr}, nullptr}, stop, 1), common::Status::Done);
    EXPECT_TRUE(sameAsReference(r, expected));
  }
}

#if !GRIDBRACKET_KERNELS_ONLY
// The threaded build splits the queries into chunks; each chunk's blocks choose
// their search afresh, and no host function may be called from a worker.
TEST(GridbracketThreads, SameBitsAsTheReferenceAndNoHostCallOffTheCallingThread) {
  std::mt19937_64 rng(72);
  const std::size_t n = 300001;
  struct Kind {
    GridKind grid;
    int m;
    QueryKind queries;
  };
  for (const Kind& k :
       {Kind{GridKind::Sorted, 1000, QueryKind::WithSpecials}, Kind{GridKind::Sorted, 1000, QueryKind::Sorted},
        Kind{GridKind::ManyTies, 100, QueryKind::SortedRuns}, Kind{GridKind::Unsorted, 40, QueryKind::Random}}) {
    const auto grid = makeGrid(k.grid, k.m, rng);
    const auto x = makeQueries(k.queries, n, grid, rng);
    const auto expected = reference::gridbracket(x, grid);
    for (unsigned threads : {2u, 5u, 0u}) {
      Results r(n);
      common::Stop stop;
      ASSERT_EQ(gridbracket::run({x.data(), n}, {grid.data(), k.m}, r.out(), stop, threads), common::Status::Done);
      ASSERT_TRUE(sameAsReference(r, expected)) << threads << " threads";
    }
    auto xa = standin::row(x);
    auto ga = standin::row(grid);
    for (int nlhs : {1, 2}) {
      auto out = standin::call(mexFunction_gridbracket_threads, nlhs, {xa.get(), ga.get()});
      ASSERT_FALSE(out.failed) << out.message;
      EXPECT_FALSE(out.offThreadHostCall);
      ASSERT_TRUE(bitsEqual(standin::values(out.result(0)), expected.idx));
      if (nlhs == 2) {
        ASSERT_TRUE(bitsEqual(standin::values(out.result(1)), expected.w));
      }
    }
  }
}

#endif

}  // namespace
