// gridbracket's fast searches (binary search on an ordered grid, a walk for
// ordered queries, the threaded build) against the scan of the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "bits.hpp"
#include "gateways.hpp"
#include "gridbracket/bracket.hpp"
#include "gridbracket/reference.hpp"
#include "standin.hpp"

// The same gateway compiled with RINGTOOLS_THREADS=1 (see CMakeLists.txt).
extern "C" void mexFunction_gridbracket_threads(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

using gridbracket::Search;
using testbits::bitsEqual;
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

struct Order {
  const char* name;
  std::vector<double> grid, x;
  Search expected;
};

// What one pass over grid and queries allows: anything out of order or NaN in
// the grid keeps the scan; NaN among the queries only gives up the walk.
const Order kOrders[] = {
    {"increasing grid, unordered queries", {1, 2, 3}, {2.5, 1.5}, Search::Binary},
    {"increasing grid, ordered queries", {1, 2, 3}, {1.5, 1.5, 2.5}, Search::Walk},
    {"ties in the grid", {1, 1, 2, 2}, {0, 3}, Search::Walk},
    {"signed zeros count as a tie", {-1, 0.0, -0.0, 1}, {0}, Search::Walk},
    {"infinite grid ends", {-inf, 0, inf}, {1, -1}, Search::Binary},
    {"one descent", {1, 3, 2, 4}, {2.5}, Search::Scan},
    {"NaN grid point", {1, nan, 3}, {1.5}, Search::Scan},
    {"NaN first grid point", {nan, 1, 3}, {1.5}, Search::Scan},
    {"NaN query", {1, 2, 3}, {1.5, nan, 2.5}, Search::Binary},
};

TEST(GridbracketSearchChoice, OrderOfGridAndQueries) {
  for (const Order& c : kOrders) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gridbracket::chooseSearch(c.x.data(), static_cast<int>(c.x.size()), c.grid.data(),
                                        static_cast<int>(c.grid.size())),
              c.expected);
  }
}

enum class GridKind { Sorted, ManyTies, InfiniteEnds, Unsorted, WithNaN, Descending, Count };
enum class QueryKind { Random, Sorted, OnGridPoints, WithSpecials, Count };

std::vector<double> makeGrid(GridKind kind, int m, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-5.0, 5.0);
  std::vector<double> g(m);
  for (double& v : g) v = u(rng);
  switch (kind) {
    case GridKind::Sorted:
      std::sort(g.begin(), g.end());
      break;
    case GridKind::ManyTies:
      for (double& v : g) v = std::floor(v);  // few distinct values, long runs of ties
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

std::vector<double> makeQueries(QueryKind kind, int n, const std::vector<double>& g, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-7.0, 7.0);
  std::vector<double> x(n);
  for (double& v : x) v = u(rng);
  switch (kind) {
    case QueryKind::Random:
      break;
    case QueryKind::Sorted:
      for (int i = 0; i < n; i += 3) x[i] = g[rng() % g.size()];
      std::sort(x.begin(), x.end(), [](double a, double b) { return a < b; });
      if (std::any_of(x.begin(), x.end(), [](double v) { return std::isnan(v); })) x.assign(n, 0.0);
      break;
    case QueryKind::OnGridPoints:
      for (double& v : x) v = g[rng() % g.size()];
      break;
    case QueryKind::WithSpecials: {
      const double specials[] = {nan, inf, -inf, 0.0, -0.0};
      for (int i = 0; i < n; i += 4) x[i] = specials[rng() % 5];
      break;
    }
    case QueryKind::Count:
      break;
  }
  return x;
}

// Every search that the order of grid and queries allows gives the scan's bits.
TEST(GridbracketFastSearch, EveryAllowedSearchAgreesWithTheScanToTheBit) {
  std::mt19937_64 rng(71);
  for (int trial = 0; trial < 3000; ++trial) {
    const auto gk = static_cast<GridKind>(trial % static_cast<int>(GridKind::Count));
    const auto qk = static_cast<QueryKind>((trial / 7) % static_cast<int>(QueryKind::Count));
    const int m = 2 + static_cast<int>(rng() % (trial % 3 == 0 ? 1200 : 30));
    const int n = 1 + static_cast<int>(rng() % 300);
    const auto grid = makeGrid(gk, m, rng);
    const auto x = makeQueries(qk, n, grid, rng);
    const auto expected = reference::gridbracket(x, grid);

    const Search chosen = gridbracket::chooseSearch(x.data(), n, grid.data(), m);
    std::vector<Search> allowed{chosen, Search::Scan};
    if (chosen == Search::Walk) allowed.push_back(Search::Binary);
    for (Search how : allowed) {
      std::vector<double> idx(n, -1), w(n, -1);
      gridbracket::bracketAll(n, x.data(), grid.data(), m, how, idx.data(), w.data());
      ASSERT_TRUE(bitsEqual(idx, expected.idx)) << "trial " << trial << " search " << static_cast<int>(how);
      ASSERT_TRUE(bitsEqual(w, expected.w)) << "trial " << trial << " search " << static_cast<int>(how);
    }
  }
}

TEST(GridbracketFastSearch, WalkStartsFromTheFirstQueryWhereverItIs) {
  // The walk must not assume the first query lies below the grid.
  const std::vector<double> grid{0, 1, 2, 3, 4};
  const std::vector<double> x{3.5, 3.5, 4, 9};
  const auto expected = reference::gridbracket(x, grid);
  std::vector<double> idx(4), w(4);
  gridbracket::bracketAll(4, x.data(), grid.data(), 5, Search::Walk, idx.data(), w.data());
  EXPECT_TRUE(bitsEqual(idx, expected.idx));
  EXPECT_TRUE(bitsEqual(w, expected.w));
}

// The threaded build splits the queries into blocks; each block's walk starts
// afresh, and no host function may be called from a worker.
TEST(GridbracketThreads, SameBitsAsOneThreadAndNoHostCallOffTheCallingThread) {
  std::mt19937_64 rng(72);
  const int n = 300001;
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    const auto grid = makeGrid(kind == 2 ? GridKind::Unsorted : GridKind::Sorted, kind == 2 ? 40 : 1000, rng);
    const auto x = makeQueries(kind == 1 ? QueryKind::Sorted : QueryKind::WithSpecials, n, grid, rng);
    const auto expected = reference::gridbracket(x, grid);
    auto xa = standin::row(x);
    auto ga = standin::row(grid);
    for (int nlhs : {1, 2}) {
      auto out = standin::call(mexFunction_gridbracket_threads, nlhs, {xa.get(), ga.get()});
      ASSERT_FALSE(out.failed) << out.message;
      EXPECT_FALSE(out.offThreadHostCall);
      ASSERT_TRUE(bitsEqual(standin::values(out.result(0)), expected.idx));
      if (nlhs == 2) ASSERT_TRUE(bitsEqual(standin::values(out.result(1)), expected.w));
    }
  }
}

}  // namespace
