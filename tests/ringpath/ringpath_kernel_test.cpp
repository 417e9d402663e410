// ringpath kernels: ring present values, the peak search, segment plans and
// the pass, against the worked cases and the reference implementation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "bits.hpp"
#include "common/discount.hpp"
#include "ringpath/pass.hpp"
#include "ringpath/product.hpp"
#include "ringpath/reference.hpp"
#include "ringpath/ring.hpp"

namespace {

using testbits::bitsEqual;
using testbits::sameBits;
using Vec = std::vector<double>;

Vec discount(int n, double R) {
  Vec W(n);
  common::discountVector(n, R, W.data());
  return W;
}

TEST(RingpathRing, DiscountVectorIsRepeatedDivision) {
  const double R = 1.07;
  Vec W = discount(40, R);
  double w = 1;
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(sameBits(W[i], w)) << "W[" << i << "]";
    w = w / R;
  }
  // pow would round differently somewhere along the way.
  bool anyDiffers = false;
  for (int i = 0; i < 40; ++i) anyDiffers |= !sameBits(W[i], std::pow(R, -i));
  EXPECT_TRUE(anyDiffers);
}

TEST(RingpathRing, RingSumWrapsAndStopsAfter700Terms) {
  const int n = 1000;
  Vec X(n), W = discount(n, 1.0001);
  for (int i = 0; i < n; ++i) X[i] = 1 + (i % 7);
  EXPECT_EQ(ringpath::ringSum(n, 0, X.data(), W.data(), 5), 0.0);
  const double at700 = ringpath::ringSum(n, 700, X.data(), W.data(), 900);
  EXPECT_TRUE(sameBits(ringpath::ringSum(n, 701, X.data(), W.data(), 900), at700));
  EXPECT_TRUE(sameBits(ringpath::ringSum(n, 5000, X.data(), W.data(), 900), at700));
  EXPECT_NE(ringpath::ringSum(n, 699, X.data(), W.data(), 900), at700);
  // From 998 the walk is 998, 999, 0, 1, ...
  const double three[] = {2, 3, 5};
  const double w3[] = {1, 0.5, 0.25};
  EXPECT_EQ(ringpath::ringSum(3, 3, three, w3, 2), 5 + 0.5 * 2 + 0.25 * 3);
  EXPECT_TRUE(sameBits(ringpath::ringSum(n, 700, X.data(), W.data(), 998), reference::ringSum(n, 700, X, W, 998)));
}

struct PeakCase {
  const char* name;
  Vec X;
  double R;
  int peak;
};

const PeakCase kPeaks[] = {
    {"one period", {3}, 1.05, 0},
    {"one period, negative", {-3}, 1.05, 0},
    {"all values negative", {-1, -2, -0.5}, 1.05, 0},
    {"all zero", {0, 0, 0, 0}, 1.05, 0},
    {"single bump", {0, 0, 0, 5, 0, 0}, 1.05, 3},
    {"value at the end wins", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, 1.05, 11},
    // Anchors at 0 and 70 see the same turn, to the bit: the earlier is kept.
    {"tie keeps the earlier",
     [] {
       Vec x(140, 0.0);
       x[0] = x[70] = 1;
       return x;
     }(),
     1.05, 0},
    // With R = 1 the rolling update discounts (1.0001) while W does not, so
    // the value grows slightly from each position to the next.
    {"R below the rate floor", {1, 1, 1, 1, 1}, 1.0, 4},
};

TEST(RingpathRing, PeakStartCases) {
  for (const PeakCase& c : kPeaks) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.X.size());
    Vec W = discount(n, c.R);
    const double rate = c.R < 1.0001 ? 1.0001 : c.R;
    EXPECT_EQ(ringpath::peakStart(n, c.X.data(), W.data(), rate), c.peak);
  }
}

// Beyond 700 periods the anchors at 0, 70, 140, ... are truncated sums while
// the rolling update carries the full turn: the two must mix exactly as written.
TEST(RingpathRing, PeakStartAgreesWithReferenceOnLongRings) {
  std::mt19937_64 rng(71);
  std::uniform_real_distribution<double> u(0.0, 2.0);
  const double rates[] = {1.0, 0.999, 1.0001, 1.0003, 1.002, 1.05};
  for (int trial = 0; trial < 120; ++trial) {
    const int n = 650 + static_cast<int>(rng() % 900);
    Vec X(n);
    for (double& x : X) x = (rng() % 4 == 0) ? 0.0 : u(rng);
    const double R = rates[trial % 6];
    const double rate = R < 1.0001 ? 1.0001 : R;
    Vec W = discount(n, R);
    ASSERT_EQ(ringpath::peakStart(n, X.data(), W.data(), rate), reference::peakStart(n, X, W, rate))
        << "trial " << trial << ", n = " << n;
  }
}

// A constant ring of 1000 periods with R = 1.0001: every anchor is the same
// truncated sum, and the update rolls away from it (the missing 300 periods),
// so the first anchor is the peak.
TEST(RingpathRing, TruncatedAnchorsDecideTheLongConstantRing) {
  const int n = 1000;
  Vec X(n, 1.0), W = discount(n, 1.0001);
  EXPECT_EQ(ringpath::peakStart(n, X.data(), W.data(), 1.0001), 0);
}

TEST(RingpathSegment, OnePeriodPlanConsumesIncomeAndAssets) {
  const double X[] = {0.5, 2.25, 4};
  const double R = 1.05, G = std::sqrt(0.9 * 1.05);
  double A[2] = {0, -7}, C[1] = {-7};
  int flag = -1;
  flag = product::simulateSegment(3, 1, X, 1, R, G, A, C);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(C[0], 2.25);
  EXPECT_EQ(A[1], 0.0);
  A[0] = 1.5;
  flag = product::simulateSegment(3, 1, X, 2, R, G, A, C);
  EXPECT_EQ(C[0], R * 1.5 + 4);
  EXPECT_EQ(flag, 0);
}

// With G = R the factor (1 - q) / (1 - q^L) is 0/0; the plan must use its
// limit 1/L and stay finite.
TEST(RingpathSegment, GrowthEqualToInterestSpendsWealthEvenly) {
  const int n = 4;
  const double X[] = {4, 0, 0, 0};
  const double R = 1.0;
  Vec W = discount(n, R);
  double A[5] = {0}, C[4];
  int flag = -1;
  flag = product::simulateSegment(n, 4, X, 0, R, 1.0, A, C);
  EXPECT_EQ(flag, 0);
  EXPECT_TRUE(bitsEqual(Vec(C, C + 4), {1, 1, 1, 1}));
  EXPECT_TRUE(bitsEqual(Vec(A, A + 5), {0, 3, 2, 1, 0}));
  EXPECT_EQ(ringpath::spendingFactor(1.0, 3), 1.0 / 3.0);
  // Next to 1 the formula itself is used.
  const double q = std::nextafter(1.0, 2.0);
  EXPECT_TRUE(sameBits(ringpath::spendingFactor(q, 3), (1 - q) / (1 - std::pow(q, 3.0))));
}

// A plan of many periods on a profile that front-loads income stays above
// zero; its consumption is re-derived from wealth at periods 0, 50, 100, ...
TEST(RingpathSegment, LongSegmentsAgreeWithReferenceToTheBit) {
  const int n = 230;
  Vec X(n);
  // Income falls faster than any consumption path below, so saving comes first.
  for (int i = 0; i < n; ++i) X[i] = 3.0 * std::pow(0.97, i);
  const double params[][2] = {{1.03, 0.96}, {1.0, 0.99}, {0.98, 1.0}, {1.05, 1.0 / 1.05}};
  for (const auto& rb : params) {
    const double R = rb[0], G = std::pow(rb[1] * R, 0.5);
    Vec W = discount(n, R);
    for (int L : {1, 2, 49, 50, 51, 99, 100, 101, 151, 229, 230}) {
      SCOPED_TRACE(::testing::Message() << "R = " << R << ", L = " << L);
      Vec A(n + 1, 0.0), C(n, 0.0), rA(n + 1, 0.0), rC(n, 0.0);
      int flag = -1;
      flag = product::simulateSegment(n, L, X.data(), 0, R, G, A.data(), C.data());
      const int rflag = reference::simulateSegment(n, L, X, 0, W, R, G, rA, rC);
      EXPECT_EQ(flag, rflag);
      EXPECT_TRUE(bitsEqual(A, rA));
      EXPECT_TRUE(bitsEqual(C, rC));
      EXPECT_EQ(flag, 0);
    }
  }
}

TEST(RingpathSegment, NegativeAssetsEndThePlanAtOnce) {
  // Income comes late: a plan over the whole ring borrows in its first period.
  const int n = 6;
  const double X[] = {0, 0, 0, 5, 0, 0};
  const double R = 1.05, G = std::pow(0.9 * 1.05, 0.5);
  Vec W = discount(n, R);
  Vec A(n + 1, -9.0), C(n, -9.0);
  A[0] = 0;
  int flag = -1;
  flag = product::simulateSegment(n, n, X, 0, R, G, A.data(), C.data());
  EXPECT_EQ(flag, 1);
  EXPECT_LT(A[1], 0.0);
  EXPECT_EQ(A[2], -9.0);  // nothing beyond the failing period is written
  EXPECT_EQ(C[1], -9.0);
}

TEST(RingpathPass, BumpProfileFromItsPeakIsOneSegment) {
  const int n = 6;
  const double X[] = {0, 0, 0, 5, 0, 0};
  const double R = 1.05, G = std::pow(0.9 * 1.05, 0.5);
  Vec W = discount(n, R);
  Vec A(n + 1), C(n), At(n + 1), Ct(n);
  product::planPass(n, X, 3, R, G, A.data(), C.data());
  const double approx[] = {0, 4.00, 3.22, 2.44, 1.64, 0.828, 0};
  for (int i = 0; i <= n; ++i) EXPECT_NEAR(A[i], approx[i], 5e-3) << "A[" << i << "]";
  EXPECT_NEAR(C[0], 1.00, 5e-3);
  for (int i = 1; i < n; ++i) EXPECT_TRUE(sameBits(C[i], C[i - 1] * G)) << "C[" << i << "]";
}

TEST(RingpathPass, ConstantIncomeIsConsumedPeriodByPeriod) {
  const int n = 5;
  const double X[] = {1, 1, 1, 1, 1};
  const double R = 1.05, G = std::pow(0.9 * 1.05, 0.5);
  Vec W = discount(n, R);
  Vec A(n + 1, -1), C(n, -1), At(n + 1), Ct(n);
  for (int k = 0; k < n; ++k) {
    product::planPass(n, X, k, R, G, A.data(), C.data());
    EXPECT_TRUE(bitsEqual(A, Vec(n + 1, 0.0)));
    EXPECT_TRUE(bitsEqual(C, Vec(n, 1.0)));
  }
}

TEST(RingpathPass, AgreesWithReferenceFromEveryStart) {
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> u(0.0, 3.0);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 1 + static_cast<int>(rng() % 40);
    Vec X(n);
    for (double& x : X) x = (rng() % 3 == 0) ? 0.0 : u(rng);
    const double R = 0.97 + 0.01 * static_cast<double>(rng() % 12);
    const double G = std::pow((0.85 + 0.15 * u(rng) / 3.0) * R, 1.0 / (0.5 + u(rng)));
    Vec W = discount(n, R);
    for (int k = 0; k < n; ++k) {
      Vec A(n + 1, -1), C(n, -1), At(n + 1), Ct(n), rA(n + 1, -2), rC(n, -2);
      product::planPass(n, X.data(), k, R, G, A.data(), C.data());
      reference::planPass(n, X, k, W, R, G, rA, rC);
      ASSERT_TRUE(bitsEqual(A, rA)) << "trial " << trial << ", k = " << k;
      ASSERT_TRUE(bitsEqual(C, rC)) << "trial " << trial << ", k = " << k;
    }
  }
}

}  // namespace
