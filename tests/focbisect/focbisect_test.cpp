// focbisect gateway through the stand-in host: the population loop, the held
// flag in every class, shapes, sizes from par, and each refused input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bits.hpp"
#include "focbisect/reference.hpp"
#include "gateways.hpp"
#include "refusals.hpp"
#include "standin.hpp"

namespace {

using testbits::bitsEqual;
const double nan = std::numeric_limits<double>::quiet_NaN();

// The inputs of one call, as doubles; `held` is converted to `heldClass`.
struct Call {
  std::vector<double> lo, hi, held, Cnext, grid, state, P, cash, par;
  mxClassID heldClass = mxLOGICAL_CLASS;
  bool columns = false;  // per-agent inputs as N-by-1 instead of 1-by-N
};

// The worked economy (grid 0 .. 2, two persistent states) with three agents:
// cash 1 in state 1, cash 1 in state 2, cash 5 in state 2 (assets beyond the grid).
Call workedEconomy() {
  Call c;
  c.grid = {0, 0.5, 1, 1.5, 2};
  for (double g : c.grid)
    for (int j = 0; j < 2; ++j) c.Cnext.push_back(0.5 + 0.4 * g + 0.2 * j);
  c.P = {0.9, 0.2, 0.1, 0.8};
  c.par = {2, 5, 0.95, 0.04, 2};
  c.lo = {0.01, 0.01, 0.01};
  c.hi = {1, 1, 5};
  c.cash = {1, 1, 5};
  c.state = {1, 2, 2};
  c.held = {0, 0, 0};
  return c;
}

standin::Array agents(const std::vector<double>& v, bool columns) {
  return columns ? standin::column(v) : standin::row(v);
}

standin::Array flags(const std::vector<double>& v, mxClassID cls, bool columns) {
  const std::size_t m = columns ? v.size() : 1, n = columns ? 1 : v.size();
  if (cls != mxLOGICAL_CLASS) return standin::numeric(cls, m, n, v);
  std::vector<bool> b;
  for (double x : v) b.push_back(x != 0);
  return standin::logicals(m, n, b);
}

struct Built {
  std::vector<standin::Array> arrays;
  std::vector<const mxArray*> inputs() const {
    std::vector<const mxArray*> in;
    for (const auto& a : arrays) in.push_back(a.get());
    return in;
  }
};

Built build(const Call& c) {
  Built b;
  b.arrays.push_back(agents(c.lo, c.columns));
  b.arrays.push_back(agents(c.hi, c.columns));
  b.arrays.push_back(flags(c.held, c.heldClass, c.columns));
  b.arrays.push_back(standin::doubles(2, c.Cnext.size() / 2, c.Cnext));
  b.arrays.push_back(standin::row(c.grid));
  b.arrays.push_back(agents(c.state, c.columns));
  b.arrays.push_back(standin::doubles(2, c.P.size() / 2, c.P));
  b.arrays.push_back(agents(c.cash, c.columns));
  b.arrays.push_back(standin::row(c.par));
  return b;
}

standin::Outcome run(const Built& b, int nlhs = 2) { return standin::call(mexFunction_focbisect, nlhs, b.inputs()); }
standin::Outcome run(const Call& c, int nlhs = 2) { return run(build(c), nlhs); }

reference::Population expected(const Call& c, const std::vector<bool>& held) {
  return reference::focbisect(c.lo, c.hi, held, c.Cnext, c.grid, c.state, c.P, c.cash, c.par);
}

TEST(FocbisectGateway, WorkedEconomyAsRowsOrColumns) {
  for (bool columns : {false, true}) {
    SCOPED_TRACE(columns ? "columns" : "rows");
    Call c = workedEconomy();
    c.columns = columns;
    auto out = run(c);
    ASSERT_FALSE(out.failed) << out.message;
    for (int slot : {0, 1}) {
      EXPECT_EQ(standin::rows(out.result(slot)), 1u);
      EXPECT_EQ(standin::cols(out.result(slot)), 3u);
    }
    const auto got = standin::values(out.result(0));
    EXPECT_NEAR(got[0], 0.656, 5e-4);
    EXPECT_NEAR(got[1], 0.749, 5e-4);
    EXPECT_NEAR(got[2], 1.46, 5e-3);
    EXPECT_TRUE(bitsEqual(standin::values(out.result(1)), {0, 0, 0}));
    const auto ref = expected(c, {false, false, false});
    EXPECT_TRUE(bitsEqual(got, ref.c));
  }
}

TEST(FocbisectGateway, AGrossFactorGivenAsTheNetRateIsAskedAboutAndKeepsItsResults) {
  // r is the net rate; r >= 1 asks whether the gross factor was given (par(4) = 1.03 for r = 0.03).
  const struct {
    double r;
    const char* notice;  // "" for none
  } cases[] = {
      {0.04, ""},
      {0.999, ""},
      {1.0,
       "par(4) = 1 is read as the net interest rate r, so the gross factor 1 + r is 2. Was the gross factor "
       "given? Then pass par(4) = 0 instead."},
      {1.03,
       "par(4) = 1.03 is read as the net interest rate r, so the gross factor 1 + r is 2.03. Was the gross "
       "factor given? Then pass par(4) = 0.03 instead."},
      {std::nan(""), ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.r);
    Call c = workedEconomy();
    c.par[3] = k.r;
    auto out = run(c);
    ASSERT_FALSE(out.failed) << out.message;
    if (*k.notice == '\0') {
      EXPECT_TRUE(out.warnings.empty());
    } else {
      ASSERT_EQ(out.warnings.size(), 1u);
      EXPECT_EQ(out.warnings[0].id, "focbisect:grossRate");
      EXPECT_EQ(out.warnings[0].message, k.notice);
    }
    const auto ref = expected(c, {false, false, false});
    EXPECT_TRUE(bitsEqual(standin::values(out.result(0)), ref.c));  // results as for the r given
    EXPECT_TRUE(bitsEqual(standin::values(out.result(1)), ref.resid));
  }
}

TEST(FocbisectGateway, MixedShapesGiveTheSameAgents) {
  // lo as a row, the others as columns: element i is agent i either way.
  Call c = workedEconomy();
  Built b = build(c);
  b.arrays[1] = standin::column(c.hi);
  b.arrays[4] = standin::column(c.grid);
  b.arrays[5] = standin::column(c.state);
  b.arrays[7] = standin::column(c.cash);
  auto out = run(b);
  ASSERT_FALSE(out.failed) << out.message;
  const auto ref = expected(c, {false, false, false});
  EXPECT_TRUE(bitsEqual(standin::values(out.result(0)), ref.c));
  // The table as a vector of ns*m elements, in the same column-major order.
  b.arrays[3] = standin::row(c.Cnext);
  out = run(b);
  ASSERT_FALSE(out.failed) << out.message;
  EXPECT_TRUE(bitsEqual(standin::values(out.result(0)), ref.c));
  b.arrays[3] = standin::column(c.Cnext);
  out = run(b);
  ASSERT_FALSE(out.failed) << out.message;
  EXPECT_TRUE(bitsEqual(standin::values(out.result(0)), ref.c));
}

TEST(FocbisectGateway, HeldAgentsConsumeTheirCashInEveryFlagClass) {
  const struct {
    const char* name;
    mxClassID cls;
    std::vector<double> flag;
    std::vector<bool> held;
  } cases[] = {
      {"logical", mxLOGICAL_CLASS, {1, 0, 1}, {true, false, true}},
      {"int8", mxINT8_CLASS, {1, -1, 127}, {true, false, true}},
      {"uint8 200 is held", mxUINT8_CLASS, {200, 0, 1}, {true, false, true}},
      {"int16", mxINT16_CLASS, {-300, 300, 0}, {false, true, false}},
      {"uint16 256 has a zero low byte", mxUINT16_CLASS, {256, 0, 2}, {true, false, true}},
      {"int32", mxINT32_CLASS, {-1, 70000, 0}, {false, true, false}},
      {"uint32", mxUINT32_CLASS, {0, 1 << 24, 5}, {false, true, true}},
      {"int64", mxINT64_CLASS, {-2, 0, 4294967296.0}, {false, false, true}},
      {"uint64", mxUINT64_CLASS, {4294967296.0, 0, 1}, {true, false, true}},
      {"single", mxSINGLE_CLASS, {0.25f, -0.5f, 0}, {true, false, false}},
      {"double 1 by value, not by byte", mxDOUBLE_CLASS, {1, 0, -1}, {true, false, false}},
      {"double NaN is not held", mxDOUBLE_CLASS, {nan, 0.5, 1e-300}, {false, true, true}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Call c = workedEconomy();
    c.heldClass = k.cls;
    c.held = k.flag;
    // A held agent's bracket and state are never read: make them unusable.
    for (std::size_t i = 0; i < 3; ++i)
      if (k.held[i]) {
        c.lo[i] = nan;
        c.hi[i] = nan;
        c.state[i] = i == 0 ? 0 : nan;
      }
    auto out = run(c);
    ASSERT_FALSE(out.failed) << out.message;
    const auto ref = expected(c, k.held);
    const auto got = standin::values(out.result(0)), resid = standin::values(out.result(1));
    EXPECT_TRUE(bitsEqual(got, ref.c));
    EXPECT_TRUE(bitsEqual(resid, ref.resid));
    for (std::size_t i = 0; i < 3; ++i) {
      if (!k.held[i]) continue;
      EXPECT_EQ(got[i], c.cash[i]);
      EXPECT_EQ(resid[i], -1.0);
    }
  }
}

TEST(FocbisectGateway, CountsInParAndStatesAreTruncated) {
  Call five = workedEconomy();
  Call truncated = five;
  truncated.par = {2.7, 5.9, 0.95, 0.04, 2, 123};  // further elements ignored
  truncated.state = {1.99, 2.5, 2.999};            // a fractional state truncates to the same row
  auto a = run(five), b = run(truncated);
  ASSERT_FALSE(a.failed || b.failed) << a.message << b.message;
  EXPECT_TRUE(bitsEqual(standin::values(b.result(0)), standin::values(a.result(0))));
  EXPECT_TRUE(bitsEqual(standin::values(b.result(1)), standin::values(a.result(1))));
}

TEST(FocbisectGateway, NoAgentsGiveEmptyResults) {
  // 1-by-0, 0-by-0, 0-by-1 and 0-by-3 all count no agents (N = numel(lo));
  // the per-agent inputs are then empty too.
  const std::size_t shapes[][2] = {{1, 0}, {0, 0}, {0, 1}, {0, 3}};
  for (const auto& shape : shapes) {
    Built b = build(workedEconomy());
    b.arrays[0] = standin::doubles(shape[0], shape[1]);
    b.arrays[1] = standin::doubles(0, 0);
    b.arrays[2] = standin::logicals(0, 0);
    b.arrays[5] = standin::doubles(0, 0);
    b.arrays[7] = standin::doubles(0, 0);
    auto out = run(b);
    ASSERT_FALSE(out.failed) << out.message;
    for (int slot : {0, 1}) {
      EXPECT_EQ(standin::rows(out.result(slot)), 1u);
      EXPECT_EQ(standin::cols(out.result(slot)), 0u);
    }
  }
}

TEST(FocbisectGateway, ResultsOnlyForRequestedSlots) {
  const Call c = workedEconomy();
  const auto all = run(c);
  ASSERT_FALSE(all.failed);
  for (int nlhs : {0, 1}) {
    auto out = run(c, nlhs);
    ASSERT_FALSE(out.failed) << out.message;
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_TRUE(bitsEqual(standin::values(out.result(0)), standin::values(all.result(0))));
  }
}

refusals::Table badCalls() {
  using namespace standin;
  refusals::Table v;
  // The worked economy with slot `slot` replaced.
  auto with = [](int slot, Array a) {
    Built b = build(workedEconomy());
    b.arrays[static_cast<std::size_t>(slot)] = std::move(a);
    return std::move(b.arrays);
  };
  auto withPar = [&](std::vector<double> par) { return with(8, row(par)); };
  auto withState = [&](std::vector<double> s) { return with(5, row(s)); };
  // The identifier and message of each case are in tests/focbisect/refusals.tsv.
  auto add = [&](const char* name, std::vector<Array> in, int nlhs = 2) { v.add(name, nlhs, std::move(in)); };
  auto eight = build(workedEconomy()).arrays;
  eight.pop_back();
  add("eight inputs", std::move(eight));
  auto ten = [] {
    auto in = build(workedEconomy()).arrays;
    in.push_back(scalar(1));
    return in;
  };
  add("ten inputs", ten(), 1);
  add("ten inputs and three results", ten(), 3);
  add("three results", build(workedEconomy()).arrays, 3);

  add("single lo", with(0, numeric(mxSINGLE_CLASS, 1, 3, {0.01, 0.01, 0.01})));
  add("int32 hi", with(1, numeric(mxINT32_CLASS, 1, 3, {1, 1, 5})));
  add("complex Cnext", with(3, complexDoubles(2, 5)));
  add("sparse grid", with(4, sparseDoubles(1, 5, 5)));
  add("logical state", with(5, logicals(1, 3, {true, true, true})));
  add("char P", with(6, text("abcd")));
  add("cell cash", with(7, cells(1, 3)));
  add("uint8 par", with(8, numeric(mxUINT8_CLASS, 1, 5, {2, 5, 1, 0, 2})));
  add("char held", with(2, text("abc")));
  add("cell held", with(2, cells(1, 3)));
  add("complex double held", with(2, complexDoubles(1, 3)));
  add("complex int8 held", with(2, Array(mxCreateNumericMatrix(1, 3, mxINT8_CLASS, mxCOMPLEX))));
  add("sparse held", with(2, sparseDoubles(1, 3, 1)));
  for (int slot : {0, 1, 3, 4, 5, 6, 7, 8}) {
    for (auto& a : refusals::otherClasses())
      add("every double argument in every other class", with(slot, std::move(a)));
  }
  for (auto& a :
       refusals::args(ofClass(mxDOUBLE_CLASS, {1, 1}, true, false, 1), ofClass(mxLOGICAL_CLASS, {1, 1}, false, true, 1),
                      text("ab"), cells(1, 2), ofClass(mxSTRUCT_CLASS, {1, 2}, false, false, 2),
                      ofClass(mxFUNCTION_CLASS, {1, 1}, false, false, 1))) {
    add("held in every refused class", with(2, std::move(a)));
  }

  // Per-agent inputs: vectors of exactly N = numel(lo) elements.
  add("lo a 3-by-2 matrix", with(0, doubles(3, 2)));
  add("lo 2-by-2 (once counted as 2 agents)", with(0, doubles(2, 2)));
  add("lo 1-by-3-by-2", with(0, ndDoubles({1, 3, 2})));
  add("lo with columns but no rows: N = 0", with(0, doubles(0, 3)));
  add("short hi", with(1, row({1, 1})));
  add("hi 2-by-1-by-2", with(1, ndDoubles({2, 1, 2})));
  add("short held", with(2, logicals(1, 1, {false})));
  add("held as a matrix", with(2, logicals(3, 3)));
  add("short state", with(5, column({1})));
  add("state a 2-by-2 matrix", with(5, doubles(2, 2, {1, 1, 2, 2})));
  add("short cash", with(7, scalar(1)));
  add("cash longer than lo", with(7, row({1, 1, 5, 5})));
  add("empty cash", with(7, doubles(0, 0)));
  {
    // One agent: "N = 1 element".
    auto one = with(0, scalar(0.01));
    add("one agent, three his", std::move(one));
  }

  // par, and the sizes it asks of the economy's arrays.
  add("par of four", withPar({2, 5, 0.95, 0.04}));
  add("ns below 1", withPar({0.9, 5, 0.95, 0.04, 2}));
  add("ns = 0", withPar({0, 5, 0.95, 0.04, 2}));
  add("ns = -3", withPar({-3, 5, 0.95, 0.04, 2}));
  add("ns NaN", withPar({nan, 5, 0.95, 0.04, 2}));
  add("ns = 1e12", withPar({1e12, 5, 0.95, 0.04, 2}));
  add("ns beyond the limit", withPar({2147483647, 5, 0.95, 0.04, 2}));
  add("par misordered: beta where ns goes", withPar({0.95, 2, 5, 0.04, 2}));
  add("m = 1", withPar({2, 1, 0.95, 0.04, 2}));
  add("m below 2", withPar({2, 1.9, 0.95, 0.04, 2}));
  add("m negative", withPar({2, -5, 0.95, 0.04, 2}));
  add("m Inf", withPar({2, INFINITY, 0.95, 0.04, 2}));
  add("m = 4 with a 5-point grid", withPar({2, 4, 0.95, 0.04, 2}));
  add("table wider than m", with(3, doubles(2, 6)));
  add("table narrower than m", with(3, doubles(2, 4)));
  add("table m-by-ns (transposed)", with(3, doubles(5, 2)));
  add("table a vector of 11", with(3, row(std::vector<double>(11, 1.0))));
  add("table 2-by-5-by-1-by-2", with(3, ndDoubles({2, 5, 1, 2})));
  add("grid shorter than m", with(4, row({0, 0.5, 1, 1.5})));
  add("grid longer than m", with(4, column({0, 0.5, 1, 1.5, 2, 3})));
  add("P of three elements", with(6, row({0.9, 0.2, 0.1})));
  add("P one row", with(6, row({0.9, 0.1})));
  add("P a vector of ns*ns", with(6, row({0.9, 0.2, 0.1, 0.8})));
  add("P 3-by-3", with(6, doubles(3, 3)));

  add("state above ns", withState({1, 2, 7}));
  add("state 3 with two states", withState({3, 1, 1}));
  add("state below 1", withState({1, 0.5, 1}));
  add("state 0", withState({0, 1, 1}));
  add("state -1", withState({-1, 1, 1}));
  add("state NaN", withState({1, nan, 1}));
  add("state -Inf", withState({-INFINITY, 1, 1}));
  return v;
}

TEST(FocbisectErrors, BadCallsEndWithTheirMessageBeforeCreatingOrPrintingAnything) {
  refusals::expectRefused(mexFunction_focbisect, badCalls(), RINGTOOLS_REFUSALS_FILE);
}

// Random economies, agents and flag classes against the reference implementation.
TEST(FocbisectReference, AgreesToTheBitOnRandomEconomies) {
  std::mt19937_64 rng(20261223);
  auto u = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const mxClassID classes[] = {mxLOGICAL_CLASS, mxINT8_CLASS,  mxUINT8_CLASS, mxDOUBLE_CLASS,
                               mxSINGLE_CLASS,  mxINT32_CLASS, mxUINT16_CLASS};
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    const int ns = 1 + pick(4), m = 2 + pick(20), n = pick(25);
    Call c;
    c.grid.resize(m);
    for (double& g : c.grid) g = u(0, 3);
    std::sort(c.grid.begin(), c.grid.end());
    if (trial % 9 == 0) c.grid[1] = c.grid[0];  // a zero-width first interval
    for (int k = 0; k < ns * m; ++k) c.Cnext.push_back(u(0.2, 3));
    for (int k = 0; k < ns * ns; ++k) c.P.push_back(u(0, 1));
    c.par = {ns + u(0, 0.99), m + u(0, 0.99), u(0.8, 1), u(-0.05, 0.1), u(0.5, 5)};
    c.heldClass = classes[trial % 7];
    c.columns = trial % 2 == 1;
    std::vector<bool> held;
    for (int i = 0; i < n; ++i) {
      const double cash = pick(10) == 0 ? nan : u(-1, 6);
      double lo = u(0, 0.5), hi = lo + u(0, 4);
      switch (pick(8)) {
        case 0:
          hi = lo;
          break;
        case 1:
          std::swap(lo, hi);
          break;
        case 2:
          hi = cash;
          break;
        default:
          break;
      }
      const bool h = pick(5) == 0;
      held.push_back(h);
      c.held.push_back(h ? 1 : 0);
      c.lo.push_back(lo);
      c.hi.push_back(hi);
      c.cash.push_back(cash);
      c.state.push_back(h && pick(2) ? 0 : 1 + pick(ns) + u(0, 0.999));
    }
    // Build with the real shapes: Cnext ns-by-m, P ns-by-ns.
    Built b = build(c);
    b.arrays[3] = standin::doubles(ns, m, c.Cnext);
    b.arrays[6] = standin::doubles(ns, ns, c.P);
    auto out = run(b);
    ASSERT_FALSE(out.failed) << out.message;
    const auto ref = expected(c, held);
    ASSERT_TRUE(bitsEqual(standin::values(out.result(0)), ref.c));
    ASSERT_TRUE(bitsEqual(standin::values(out.result(1)), ref.resid));
  }
}

}  // namespace
