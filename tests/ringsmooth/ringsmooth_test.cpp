// ringsmooth: perpetual value, its peak and the constant-consumption path, in
// the kernels and through the stand-in host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "bits.hpp"
#include "common/discount.hpp"
#include "gateways.hpp"
#include "refusals.hpp"
#include "ringsmooth/driver.hpp"
#include "ringsmooth/reference.hpp"
#include "ringsmooth/smooth.hpp"
#include "standin.hpp"

namespace {

using standin::call;
using testbits::bitsEqual;
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

standin::Outcome smooth(const mxArray* Y, double R, int nlhs = 3) {
  auto r = standin::scalar(R);
  return call(mexFunction_ringsmooth, nlhs, {Y, r.get()});
}

std::vector<double> discount(int n, double R) {
  std::vector<double> W(n);
  common::discountVector(n, R, W.data());
  return W;
}

// Worked profiles at R = 1.05, figured by hand. v is the exact perpetual value
// (n <= 1000, so the direct sum covers a whole turn); the path is given to
// two decimals.
struct Case {
  const char* name;
  std::vector<double> X;
  double k;               // 1-based; 0: not checked (every value ties up to rounding)
  double v;               // expected largest value
  std::vector<double> A;  // expected path, to within pathTol
  double pathTol;
};

double turns(double oneTurn, double R, int n) { return oneTurn / (1 - std::pow(R, -n)); }

const double R5 = 1.05;
const Case kCases[] = {
    {"constant", {1, 1, 1, 1}, 0, turns(1 + 1 / R5 + 1 / (R5 * R5) + 1 / (R5 * R5 * R5), R5, 4), {0, 0, 0, 0}, 1e-13},
    {"spike at period 2", {0, 0, 4, 0}, 3, turns(4, R5, 4), {2.00, 1.02, 0, 2.93}, 0.005},
    {"peak at period 0", {3, 0, 0, 1}, 1, turns(3 + 1 / (R5 * R5 * R5), R5, 4), {0, 1.96, 1.02, 0.036}, 0.005},
    {"all zero", {0, 0, 0, 0}, 1, 0, {0, 0, 0, 0}, 0},
    {"no positive value", {-1, 0, 0, 0}, 1, 0, {0, -0.731, -0.499, -0.256}, 0.0005},
    {"one period", {2}, 1, 2 / (1 - 1 / R5), {0}, 0},
    {"one period, negative", {-3}, 1, 0, {0}, 0},
};

TEST(RingsmoothWorkedCases, PeakValueAndPathThroughTheGateway) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto Y = standin::column(c.X);
    auto out = smooth(Y.get(), R5);
    ASSERT_FALSE(out.failed) << out.message;
    const auto A = standin::values(out.result(0));
    const auto k = standin::values(out.result(1));
    const auto v = standin::values(out.result(2));
    ASSERT_EQ(A.size(), c.X.size());
    ASSERT_EQ(k.size(), 1u);
    if (c.k > 0) {
      EXPECT_EQ(k[0], c.k);
    }
    EXPECT_NEAR(v[0], c.v, 1e-12 * std::max(1.0, c.v));
    EXPECT_EQ(A[static_cast<std::size_t>(k[0]) - 1], 0.0);  // zero at the peak, exactly
    for (std::size_t i = 0; i < A.size(); ++i) EXPECT_NEAR(A[i], c.A[i], c.pathTol) << "period " << i;
  }
}

TEST(RingsmoothWorkedCases, TwoProfilesInOneCall) {
  auto Y = standin::doubles(4, 2, {0, 0, 4, 0, 3, 0, 0, 1});
  auto out = smooth(Y.get(), R5);
  ASSERT_FALSE(out.failed) << out.message;
  EXPECT_EQ(standin::rows(out.result(0)), 4u);
  EXPECT_EQ(standin::cols(out.result(0)), 2u);
  EXPECT_TRUE(bitsEqual(standin::values(out.result(1)), {3, 1}));
  const auto v = standin::values(out.result(2));
  EXPECT_NEAR(v[0], 22.6, 0.05);
  EXPECT_NEAR(v[1], 21.8, 0.05);
  const std::vector<double> A = standin::values(out.result(0));
  const double expected[] = {2.00, 1.02, 0, 2.93, 0, 1.96, 1.02, 0.036};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(A[i], expected[i], 0.005) << "element " << i;
  // Each column is computed as if it came alone: the scratch carries nothing over.
  const std::vector<double> profiles[] = {{0, 0, 4, 0}, {3, 0, 0, 1}};
  for (int j = 0; j < 2; ++j) {
    auto single = standin::column(profiles[j]);
    auto alone = smooth(single.get(), R5);
    ASSERT_FALSE(alone.failed);
    EXPECT_TRUE(
        bitsEqual(standin::values(alone.result(0)), std::vector<double>(A.begin() + 4 * j, A.begin() + 4 * j + 4)));
    EXPECT_TRUE(bitsEqual(standin::values(alone.result(2)), {v[j]}));
  }
}

// For R > 1, n <= 1000 and a positive peak the path is R*A(p) = V(k) - V(p):
// it holds what the income ahead is worth less than at the peak, so it never
// goes below zero.
TEST(RingsmoothPath, HoldsTheValueGapToThePeakAndNeverGoesNegative) {
  std::mt19937_64 rng(4041);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int checked = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int n = trial < 3 ? 1 + trial : 1 + static_cast<int>(rng() % 1000);
    const double R = 1.0 + 0.1 * u(rng) + 1e-4;
    std::vector<double> X(n);
    for (double& x : X) x = trial % 2 ? 5 * u(rng) : (u(rng) < 0.3 ? 10 * u(rng) - 4 : 0);
    const auto W = discount(n, R);
    int k = -1;
    const double best = ringsmooth::peakValue(n, X.data(), W.data(), R, &k, nullptr);
    if (!(best > 0)) continue;
    ++checked;
    std::vector<double> A(n, nan);
    ringsmooth::smoothPath(n, X.data(), k, W.data(), R, A.data(), nullptr);
    const double Vk = ringsmooth::perpetualValue(n, X.data(), W.data(), R, k);
    const double tol = 1e-9 * std::max(1.0, std::fabs(Vk));
    for (int p = 0; p < n; ++p) {
      const double gap = Vk - ringsmooth::perpetualValue(n, X.data(), W.data(), R, p);
      ASSERT_NEAR(R * A[p], gap, tol) << "trial " << trial << ", n " << n << ", period " << p;
      ASSERT_GE(A[p], -tol) << "trial " << trial << ", period " << p;
    }
  }
  EXPECT_GT(checked, 40);  // the profiles above mostly have a positive peak
}

TEST(RingsmoothPeak, ATieKeepsTheEarlierPosition) {
  // A ring of whole repeats of 50 periods: the direct sum re-anchored at 100,
  // 200, ... has exactly the bits of the one at 0, and so has every rolling
  // value after it; only the first of the tied positions may win, across
  // blocks taken side by side, across groups of them, and with a last block
  // cut short (n = 350, 850).
  for (int n : {200, 350, 800, 850, 1000}) {
    SCOPED_TRACE(n);
    std::vector<double> X(n, 0.5);
    for (int i = 0; i < n; i += 50) {
      X[i] = 7;
      X[i + 37] = 2;
    }
    const double R = 1.02;
    const auto W = discount(n, R);
    EXPECT_TRUE(bitsEqual({ringsmooth::perpetualValue(n, X.data(), W.data(), R, 100)},
                          {ringsmooth::perpetualValue(n, X.data(), W.data(), R, 0)}));
    int k = -1, kRef = -2;
    const double best = ringsmooth::peakValue(n, X.data(), W.data(), R, &k, nullptr);
    const double bestRef = reference::peak(n, X, W, R, kRef);
    EXPECT_EQ(k, kRef);
    EXPECT_LT(k, 100);  // in the first block: the later blocks only tie with it
    EXPECT_TRUE(bitsEqual({best}, {bestRef}));
  }
}

TEST(RingsmoothLong, BeyondAThousandPeriodsTheSumIsCutButDividedByTheWholeTurn) {
  // A constant profile of 1200 periods with R close to 1, where the cut-off
  // matters: the first 1000 terms over 1 - R^-1200, well below the exact 1/(1 - 1/R).
  const int n = 1200;
  const double R = 1.001;
  auto Y = standin::column(std::vector<double>(n, 1.0));
  auto out = smooth(Y.get(), R);
  ASSERT_FALSE(out.failed) << out.message;
  const double cut = (1 - std::pow(R, -1000)) / (1 - 1 / R) / (1 - std::pow(R, -n));
  const auto v = standin::values(out.result(2));
  EXPECT_NEAR(v[0], cut, 1e-9 * cut);
  EXPECT_LT(v[0], 0.95 / (1 - 1 / R));
  // The rolling values fall away from the cut value and the re-anchored ones
  // only equal it, so the first position stays the peak.
  EXPECT_TRUE(bitsEqual(standin::values(out.result(1)), {1}));
  // Consumption is below income, so assets build up round the ring.
  const auto A = standin::values(out.result(0));
  EXPECT_EQ(A[0], 0.0);
  EXPECT_GT(A[n - 1], A[1]);
  EXPECT_GT(A[1], 0.0);
}

TEST(RingsmoothSlots, OneResultIsThePathOfThree) {
  auto Y = standin::doubles(4, 2, {0, 0, 4, 0, 3, 0, 0, 1});
  auto three = smooth(Y.get(), R5, 3);
  ASSERT_FALSE(three.failed);
  ASSERT_EQ(three.results.size(), 3u);
  for (int nlhs : {0, 1}) {
    SCOPED_TRACE(nlhs);
    auto one = smooth(Y.get(), R5, nlhs);
    ASSERT_FALSE(one.failed) << one.message;
    ASSERT_EQ(one.results.size(), 1u);
    EXPECT_TRUE(bitsEqual(standin::values(one.result(0)), standin::values(three.result(0))));
  }
  auto two = smooth(Y.get(), R5, 2);
  ASSERT_EQ(two.results.size(), 2u);
  EXPECT_TRUE(bitsEqual(standin::values(two.result(1)), {3, 1}));
}

TEST(RingsmoothSlots, NoProfilesGiveEmptyResults) {
  for (std::size_t n : {4u, 0u}) {
    SCOPED_TRACE(n);
    auto Y = standin::doubles(n, 0);
    auto out = smooth(Y.get(), R5);
    ASSERT_FALSE(out.failed) << out.message;
    EXPECT_EQ(standin::rows(out.result(0)), n);
    EXPECT_EQ(standin::cols(out.result(0)), 0u);
    for (int slot : {1, 2}) {
      EXPECT_EQ(standin::rows(out.result(slot)), 1u);
      EXPECT_EQ(standin::cols(out.result(slot)), 0u);
    }
  }
}

TEST(RingsmoothInputs, RIsTheFirstElementOfItsArray) {
  auto Y = standin::column({0, 0, 4, 0});
  auto R = standin::row({R5, 0.5, nan});
  auto out = call(mexFunction_ringsmooth, 3, {Y.get(), R.get()});
  ASSERT_FALSE(out.failed) << out.message;
  auto plain = smooth(Y.get(), R5);
  for (int slot = 0; slot < 3; ++slot)
    EXPECT_TRUE(bitsEqual(standin::values(out.result(slot)), standin::values(plain.result(slot))));
}

// A 1-by-p Y (p > 1) is p one-period profiles, computed as such, with one
// warning that says so; no other shape warns.
TEST(RingsmoothInputs, ARowIsOnePeriodProfilesAndWarns) {
  struct Shape {
    std::size_t rows, cols;
    bool warns;
  } shapes[] = {{1, 3, true}, {1, 2, true}, {3, 1, false}, {1, 1, false}, {1, 0, false}, {2, 3, false}};
  const std::vector<double> values = {2, -3, 4, 0.5, 7, 1};
  for (const Shape& sh : shapes) {
    SCOPED_TRACE(std::to_string(sh.rows) + "-by-" + std::to_string(sh.cols));
    const std::vector<double> data(values.begin(), values.begin() + sh.rows * sh.cols);
    auto Y = standin::doubles(sh.rows, sh.cols, data);
    auto out = smooth(Y.get(), R5);
    ASSERT_FALSE(out.failed) << out.message;
    EXPECT_EQ(out.printed, "");
    if (sh.warns) {
      ASSERT_EQ(out.warnings.size(), 1u);
      EXPECT_EQ(out.warnings[0].id, "ringsmooth:rowVector");
      EXPECT_EQ(out.warnings[0].message,
                "Y is a single row, so each of its columns is taken as a one-period profile. To pass one profile, "
                "give it as a column: Y(:).");
    } else {
      EXPECT_TRUE(out.warnings.empty());
    }
    if (sh.rows * sh.cols == 0) continue;
    const auto expected = reference::ringsmooth(data, static_cast<int>(sh.rows), static_cast<int>(sh.cols), R5);
    EXPECT_TRUE(bitsEqual(standin::values(out.result(0)), expected.A));
    EXPECT_TRUE(bitsEqual(standin::values(out.result(1)), expected.k));
    EXPECT_TRUE(bitsEqual(standin::values(out.result(2)), expected.v));
  }
}

// The driver as a host without 1-based doubles calls it: 0-based positions,
// and no paths wanted (each worker then uses scratch of its own).
TEST(RingsmoothDriver, PositionsFromZeroAndNoPathGiveTheSameBits) {
  std::mt19937_64 rng(77);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int n = 1301;
  const std::size_t p = 5;
  std::vector<double> Y(n * p);
  for (double& y : Y) y = u(rng) < 0.1 ? 8 * u(rng) : u(rng);
  const double R = 1.004;
  const auto expected = reference::ringsmooth(Y, n, static_cast<int>(p), R);
  std::vector<std::int64_t> zero(p, -1);
  std::vector<double> v(p, -1);
  ringsmooth::Results out;
  out.index.zeroBased = zero.data();
  out.v = v.data();
  const ringsmooth::Smoother smoother(n, R);
  common::Stop never;
  ASSERT_EQ(smoother.run(ringsmooth::Profiles{Y.data(), n, p}, out, never, 0), common::Status::Done);
  for (std::size_t j = 0; j < p; ++j) EXPECT_EQ(static_cast<double>(zero[j] + 1), expected.k[j]) << "profile " << j;
  EXPECT_TRUE(bitsEqual(v, expected.v));
}

refusals::Table badCalls() {
  // The identifier and message of each case are in tests/ringsmooth/refusals.tsv.
  refusals::Table v;
  using refusals::args;
  using namespace standin;
  auto Y = [] { return column({0, 0, 4, 0}); };
  v.add("one input", 1, args(Y()));
  v.add("no inputs", 0, args());
  v.add("three inputs and four results", 4, args(Y(), scalar(1.05), scalar(1)));
  v.add("four results", 4, args(Y(), scalar(1.05)));
  v.add("single Y", 1, args(numeric(mxSINGLE_CLASS, 2, 1, {1, 2}), scalar(1.05)));
  v.add("int32 R", 1, args(Y(), numeric(mxINT32_CLASS, 1, 1, {2})));
  v.add("complex Y", 1, args(complexDoubles(4, 1), scalar(1.05)));
  v.add("complex R", 1, args(Y(), complexDoubles(1, 1)));
  v.add("sparse Y", 1, args(sparseDoubles(4, 1, 1), scalar(1.05)));
  v.add("logical R", 1, args(Y(), logicals(1, 1, {true})));
  v.add("char Y", 1, args(text("abcd"), scalar(1.05)));
  v.add("cell R", 1, args(Y(), cells(1, 1)));
  for (auto& a : refusals::otherClasses())
    v.add("every argument in every other class", 1, args(std::move(a), scalar(1.05)));
  for (auto& a : refusals::otherClasses()) v.add("every argument in every other class", 1, args(Y(), std::move(a)));
  v.add("empty R", 1, args(Y(), doubles(0, 0)));
  v.add("R = 1", 1, args(Y(), scalar(1)));
  v.add("R below 1", 3, args(Y(), scalar(0.95)));
  v.add("R = 0", 1, args(Y(), scalar(0)));
  v.add("negative R", 1, args(Y(), scalar(-1.05)));
  v.add("NaN R", 1, args(Y(), scalar(nan)));
  v.add("infinite R", 1, args(Y(), scalar(inf)));
  v.add("R = 1 with no profiles", 1, args(doubles(4, 0), scalar(1)));
  v.add("Y with columns but no rows", 3, args(doubles(0, 3), scalar(1.05)));
  v.add("Y with one column and no rows", 1, args(doubles(0, 1), scalar(1.05)));
  v.add("infinite R, as the user types it", 1, args(Y(), scalar(inf)));
  v.add("negative R shown with every digit it needs", 1, args(Y(), scalar(-1.0000000000000002)));
  return v;
}

TEST(RingsmoothErrors, BadCallsEndWithTheirMessageBeforeCreatingAnything) {
  refusals::expectRefused(mexFunction_ringsmooth, badCalls(), RINGTOOLS_REFUSALS_FILE);
}

// Profiles of every kind and length 1 .. 1300 (the 1000-term cut-off, the
// re-anchoring every 100 positions and the recomputation every 80 steps all
// crossed), against the reference implementation, to the bit.
TEST(RingsmoothReference, AgreesToTheBitOnRandomProfiles) {
  std::mt19937_64 rng(20260104);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int edges[] = {1, 2, 3, 79, 80, 81, 99, 100, 101, 999, 1000, 1001, 1300};
  for (int trial = 0; trial < 400; ++trial) {
    const int n = trial < 13 ? edges[trial] : 1 + static_cast<int>(rng() % 1300);
    const int p = 1 + static_cast<int>(rng() % 3);
    double R;
    switch (trial % 4) {
      case 0:
        R = 1.0 + 1e-3 * u(rng) + 1e-9;
        break;  // near 1: the cut-off weighs
      case 1:
        R = 1.0 + 0.1 * u(rng) + 1e-9;
        break;
      case 2:
        R = 1.0 + 2.0 * u(rng) + 1e-9;
        break;
      default:
        R = 1.05;
        break;
    }
    std::vector<double> Y(static_cast<std::size_t>(n) * p);
    for (int j = 0; j < p; ++j) {
      double* X = Y.data() + static_cast<std::size_t>(j) * n;
      const int kind = static_cast<int>(rng() % 7);
      const int period = 1 + static_cast<int>(rng() % 150);
      for (int i = 0; i < n; ++i) {
        switch (kind) {
          case 0:
            X[i] = 3 * u(rng);
            break;  // positive
          case 1:
            X[i] = 6 * u(rng) - 3;
            break;  // either sign
          case 2:
            X[i] = u(rng) < 0.05 ? 20 * u(rng) : 0;
            break;  // rare spikes
          case 3:
            X[i] = -2 * u(rng);
            break;  // no positive value
          case 4:
            X[i] = i % period == 0 ? 5 : 1;
            break;  // repeats: ties
          case 5:
            X[i] = 1.25;
            break;  // constant
          default:
            X[i] = u(rng) < 0.01 ? (u(rng) < 0.5 ? nan : inf) : u(rng);
            break;
        }
      }
    }
    const auto expected = reference::ringsmooth(Y, n, p, R);
    auto Ya = standin::doubles(n, p, Y);
    auto out = smooth(Ya.get(), R);
    ASSERT_FALSE(out.failed) << out.message;
    ASSERT_TRUE(bitsEqual(standin::values(out.result(0)), expected.A)) << "trial " << trial << ", n " << n;
    ASSERT_TRUE(bitsEqual(standin::values(out.result(1)), expected.k)) << "trial " << trial << ", n " << n;
    ASSERT_TRUE(bitsEqual(standin::values(out.result(2)), expected.v)) << "trial " << trial << ", n " << n;
  }
}

}  // namespace
