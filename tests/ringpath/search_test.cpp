// ringpath's start search: the saved work (segments kept from pass to pass,
// the skip of horizons past 700 periods, one pass for a column with NaN
// income) against the reference implementation on the families where every
// start is tried; the acceptance rule on both sides of its thresholds; Ctrl-C
// at every point of a long call, serial and threaded.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bits.hpp"
#include "gateways.hpp"
#include "profiles.hpp"
#include "ringpath/cuts/tail.hpp"
#include "ringpath/driver.hpp"
#include "ringpath/pass.hpp"
#include "ringpath/reference.hpp"
#include "ringpath/search.hpp"
#include "standin.hpp"

namespace {

using testbits::bitsEqual;
using Vec = std::vector<double>;
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

struct Household {
  double R, beta, sigma;
};

standin::Outcome call(standin::MexGateway gateway, const Vec& Y, std::size_t n, std::size_t p, const Household& h) {
  auto y = standin::doubles(n, p, Y);
  auto r = standin::scalar(h.R), b = standin::scalar(h.beta), s = standin::scalar(h.sigma);
  return standin::call(gateway, 3, {y.get(), r.get(), b.get(), s.get()});
}

// The call's ringpath:noStart warnings (a one-row Y also gives ringpath:rowVector).
int noStarts(const standin::Outcome& out) {
  int count = 0;
  for (const standin::Warning& w : out.warnings) count += w.id == "ringpath:noStart";
  return count;
}

using testprofiles::uniform;

// The families without an accepted start (or with one found late): the
// reference tries every start, and so must the plug-in, with the same bits.
struct Family {
  const char* name;
  Household h;
  double base;  // income level (uniform on [0, 3 base], or flat when flat)
  bool flat;
  double odd;  // the odd income ...
  int at;      // ... at this position (-1: the last)
};
const Family kFamilies[] = {
    {"one Inf income, impatient", {1.05, 0.9, 2}, 1, false, inf, 7},
    {"one Inf income, weekly", {1.001, 0.985, 2}, 1, false, inf, 0},
    {"one -Inf income", {1.02, 0.95, 1.5}, 1, false, -inf, 3},
    {"one NaN income", {1.05, 0.9, 2}, 1, false, nan, 5},
    {"one NaN income, G = R = 1", {1.0, 1.0, 2}, 1, false, nan, -1},
    {"spike 1e15 x base, patient", {1.05, 0.985, 2}, 1, true, 1e15, 11},
    {"spike 1e15 x base, G > R", {1.02, 0.999, 0.5}, 1, false, 1e15, 2},
    {"flat, final spike, R = 1", {1.0, 0.985, 2}, 1, true, 1e15, -1},
    {"flat, final spike, R = 1, G = 1", {1.0, 1.0, 2}, 1, true, 1e6, -1},
    {"G > R, no spike", {1.02, 0.999, 0.5}, 1, false, 1.5, 1},
    // Assets overflow to +Inf, then NaN: plans and passes that spoil.
    {"one income of 1.7e308, patient", {1.05, 0.985, 2}, 1, false, 1.7e308, 5},
    {"one income of 1.7e308, G > R", {1.02, 0.999, 0.5}, 1, false, 1.7e308, 5},
    // With R < 0, R*Inf is -Inf: +Inf assets fail the next test, they spoil nothing.
    {"one Inf income, R < 0", {-1.05, 0.9, 1}, 1, false, inf, 7},
    {"one Inf income, R < 0, G > 0", {-1.05, -0.9, 1}, 1, false, inf, 7},
};

TEST(RingpathSearch, FamiliesWhereEveryStartIsTriedAgreeWithTheReferenceImplementation) {
  std::mt19937_64 rng(1201);
  int unaccepted = 0;
  for (const Family& f : kFamilies) {
    for (int n : {1, 2, 13, 60, 151, 400}) {
      if (n == 400 && f.h.R == 1.0) continue;  // the reference alone takes seconds there
      Vec X = f.flat ? Vec(static_cast<std::size_t>(n), f.base) : uniform(n, 3 * f.base, rng);
      X[static_cast<std::size_t>(f.at < 0 ? n - 1 : f.at % n)] = f.odd;
      // Two profiles in one call: the second must not see what the first kept.
      Vec Y = X;
      Vec other = uniform(n, 3, rng);
      Y.insert(Y.end(), other.begin(), other.end());
      SCOPED_TRACE(::testing::Message() << f.name << ", n = " << n);
      const auto expected = reference::ringpath(Y, n, 2, f.h.R, f.h.beta, f.h.sigma);
      for (standin::MexGateway g : {mexFunction_ringpath, mexFunction_ringpath_threads}) {
        const standin::Outcome out = call(g, Y, static_cast<std::size_t>(n), 2, f.h);
        ASSERT_FALSE(out.failed) << out.message;
        ASSERT_TRUE(bitsEqual(standin::values(out.result(2)), expected.k));
        ASSERT_TRUE(bitsEqual(standin::values(out.result(0)), expected.A));
        ASSERT_TRUE(bitsEqual(standin::values(out.result(1)), expected.C));
        EXPECT_EQ(noStarts(out), expected.warnings);
      }
      unaccepted += expected.warnings;
    }
  }
  EXPECT_GE(unaccepted, 20);  // the table is made of searches that try every start
}

// One column with NaN income runs a single pass: it must be the pass the full
// search ends with, and every start's pass must indeed end in NaN.
TEST(RingpathSearch, EveryPassOfAProfileWithNaNIncomeEndsInNaN) {
  std::mt19937_64 rng(1202);
  const Household hs[] = {{1.05, 0.9, 2}, {1.0, 1.0, 2}, {1.02, 0.999, 0.5}, {0.98, 0.97, 3}};
  for (const Household& h : hs) {
    for (int n : {1, 2, 5, 31, 120}) {
      Vec X = uniform(n, 3, rng);
      X[rng() % static_cast<unsigned>(n)] = nan;
      if (n > 2) X[0] = inf;  // NaN wins over an infinite income too
      const double G = std::pow(h.beta * h.R, 1 / h.sigma);
      Vec W(static_cast<std::size_t>(n)), A(n + 1), C(n);
      W[0] = 1;
      for (int i = 1; i < n; ++i) W[i] = W[i - 1] / h.R;
      for (int k = 0; k < n; ++k) {
        reference::planPass(n, X, k, W, h.R, G, A, C);
        ASSERT_TRUE(std::isnan(A[static_cast<std::size_t>(n)])) << "n = " << n << ", start " << k;
      }
    }
  }
}

// Past 700 periods every horizon's first period uses one income value; the
// search skips from a failing horizon beyond 701 to 700. Every horizon it
// skips must fail its first period, on economies of every kind.
TEST(RingpathSearch, HorizonsSkippedPast700PeriodsAllFailTheirFirstPeriod) {
  std::mt19937_64 rng(1203);
  const Household hs[] = {{1.001, 0.985, 2}, {1.05, 0.9, 2}, {1.0, 1.0, 2}, {1.02, 0.999, 0.5}, {0.98, 0.97, 3}};
  int skips = 0;
  for (const Household& h : hs) {
    const int n = 1400;
    ringpath::Economy e(n, h.R, std::pow(h.beta * h.R, 1 / h.sigma));
    EXPECT_TRUE(e.fallingBeyondCap());
    Vec X = uniform(n, 3, rng);
    ringpath::SegmentTotals totals(n);
    for (int trial = 0; trial < 40; ++trial) {
      const int pos = static_cast<int>(rng() % n);
      const double a0 = trial % 4 == 0 ? 0.0 : std::ldexp(uniform(1, 1, rng)[0], trial % 40 - 10);
      totals.start(X.data(), e.W.data(), pos);
      const double* P = totals.upto(0, totals.terms());
      const double grown = e.R * a0, d = grown + X[static_cast<std::size_t>(pos)];
      const double w = grown + P[ringpath::kTermCap];
      int failedAbove = -1;  // a failing horizon above 701 seen so far
      for (int next = n; next > ringpath::kTermCap; --next) {
        const bool fails = ringpath::firstPeriodFails(e, d, w, next);
        if (failedAbove > 0) {
          ASSERT_TRUE(fails) << "horizon " << next << " after " << failedAbove;
        }
        if (fails && next > ringpath::kTermCap + 1 && failedAbove < 0) failedAbove = next, ++skips;
      }
    }
  }
  EXPECT_GT(skips, 50);
  // A table that is not finite beyond 701 (a NaN growth factor) turns the skip off.
  EXPECT_FALSE(ringpath::Economy(900, 1.05, nan).fallingBeyondCap());
  EXPECT_FALSE(ringpath::Economy(701, 1.05, 1.0).fallingBeyondCap());
}

// Long rings, where the skip and the kept segments both work, against the
// reference pass from several starts (the reference search itself is too slow here).
TEST(RingpathSearch, LongRingPassesAgreeWithTheReferenceImplementation) {
  std::mt19937_64 rng(1204);
  const Household hs[] = {{1.001, 0.985, 2}, {1.05, 0.9, 2}, {1.02, 0.999, 0.5}};
  for (const Household& h : hs) {
    for (int n : {702, 1300}) {
      Vec X = uniform(n, 3, rng);
      if (n == 1300) X[17] = 1e15;
      const double G = std::pow(h.beta * h.R, 1 / h.sigma);
      ringpath::Economy e(n, h.R, G);
      ringpath::PassScratch scratch(n);
      Vec A(n + 1), C(n), rA(n + 1), rC(n);
      common::Stop never;
      for (int j = 0; j < 3; ++j) {
        const int k = static_cast<int>(rng() % n);
        ringpath::planPass(e, X.data(), k, scratch, A.data(), C.data(), never);
        reference::planPass(n, X, k, e.W, h.R, G, rA, rC);
        ASSERT_TRUE(bitsEqual(A, rA)) << "n " << n << ", start " << k;
        ASSERT_TRUE(bitsEqual(C, rC)) << "n " << n << ", start " << k;
      }
    }
  }
}

// The families whose candidate horizons pass their first period and fail
// hundreds of periods later (a huge income ahead, a patient household):
// ranges of horizons ruled out at once by bounds, horizons that repeat a
// failed one's steps, the hinted end, segments found again by their start
// assets. Whole searches where the reference is affordable, and on longer
// rings the passes of a run of starts in search order with one scratch
// (what one pass keeps, the next one uses), every start against the
// reference pass.
struct SpikeFamily {
  const char* name;
  Household h;
  enum Base { Flat, Seasonal, Uniform } base;
  double spike;  // 0: none
  bool two;      // a second spike
};
const SpikeFamily kSpikeFamilies[] = {
    {"flat, spike 1e15, beta R > 1", {1.05, 0.985, 2}, SpikeFamily::Flat, 1e15, false},
    {"flat, spike 1e15, beta R = 1", {1.25, 0.8, 2}, SpikeFamily::Flat, 1e15, false},
    {"flat, spike 1e15, R = 1.001, beta = 0.9995", {1.001, 0.9995, 2}, SpikeFamily::Flat, 1e15, false},
    {"seasonal, spike 1e15, beta R > 1", {1.05, 0.985, 2}, SpikeFamily::Seasonal, 1e15, false},
    {"flat, two spikes 1e15", {1.05, 0.985, 2}, SpikeFamily::Flat, 1e15, true},
    {"flat, spike 1e6", {1.05, 0.985, 2}, SpikeFamily::Flat, 1e6, false},
    {"flat, beta R > 1", {1.05, 0.985, 2}, SpikeFamily::Flat, 0, false},
    {"uniform, beta R > 1", {1.05, 0.985, 2}, SpikeFamily::Uniform, 0, false},
    {"seasonal, beta R = 1", {1.25, 0.8, 2}, SpikeFamily::Seasonal, 0, false},
    {"seasonal, spike 1e15, G > R", {1.02, 0.999, 0.5}, SpikeFamily::Seasonal, 1e15, false},
};

Vec spikeProfile(const SpikeFamily& f, int n, std::mt19937_64& rng) {
  Vec X = f.base == SpikeFamily::Flat       ? Vec(static_cast<std::size_t>(n), 1.0)
          : f.base == SpikeFamily::Seasonal ? testprofiles::profile(n, testprofiles::Shape::Seasonal, rng)
                                            : uniform(n, 3, rng);
  if (f.spike > 0) X[static_cast<std::size_t>(n / 3)] = f.spike;
  if (f.two) X[static_cast<std::size_t>(n / 8)] = f.spike;
  return X;
}

TEST(RingpathSearch, SpikeFamilySearchesAgreeWithTheReferenceImplementation) {
  std::mt19937_64 rng(1207);
  for (const SpikeFamily& f : kSpikeFamilies) {
    for (int n : {160, 300, 420}) {
      const Vec X = spikeProfile(f, n, rng);
      SCOPED_TRACE(::testing::Message() << f.name << ", n = " << n);
      const auto expected = reference::ringpath(X, n, 1, f.h.R, f.h.beta, f.h.sigma);
      for (standin::MexGateway g : {mexFunction_ringpath, mexFunction_ringpath_threads}) {
        const standin::Outcome out = call(g, X, static_cast<std::size_t>(n), 1, f.h);
        ASSERT_FALSE(out.failed) << out.message;
        ASSERT_TRUE(bitsEqual(standin::values(out.result(2)), expected.k));
        ASSERT_TRUE(bitsEqual(standin::values(out.result(0)), expected.A));
        ASSERT_TRUE(bitsEqual(standin::values(out.result(1)), expected.C));
      }
    }
  }
}

TEST(RingpathSearch, SpikeFamilyPassesOnLongRingsAgreeWithTheReferenceImplementation) {
  std::mt19937_64 rng(1208);
  for (const SpikeFamily& f : kSpikeFamilies) {
    const int n = 900;
    const Vec X = spikeProfile(f, n, rng);
    const double G = std::pow(f.h.beta * f.h.R, 1 / f.h.sigma);
    ringpath::Economy e(n, f.h.R, G);
    ringpath::PassScratch scratch(n);
    Vec A(n + 1), C(n), rA(n + 1), rC(n);
    common::Stop never;
    // Starts on both sides of the spike, in search order, then some far on.
    const int first = static_cast<int>(rng() % n);
    for (int j = 0; j < 24; ++j) {
      const int k = j < 16 ? (first + j) % n : static_cast<int>(rng() % n);
      ringpath::planPass(e, X.data(), k, scratch, A.data(), C.data(), never);
      reference::planPass(n, X, k, e.W, f.h.R, G, rA, rC);
      ASSERT_TRUE(bitsEqual(A, rA)) << f.name << ", start " << k;
      ASSERT_TRUE(bitsEqual(C, rC)) << f.name << ", start " << k;
    }
  }
}

// The bound that accepts the periods of a plan beyond the pass without
// running them (ringpath/cuts/tail.hpp) must never claim a tail that fails. Plans
// of every kind of household and profile, with a large income late in the
// horizon at magnitudes on both sides of the one the plan can carry without
// borrowing (tails that fail by a little, hold by a little, or hold by
// far), from periods 50 j: wherever the bound says the tail holds, the plan
// run to its end has no asset below 0 there.
TEST(RingpathTail, ShownTailsHoldWhenRun) {
  std::mt19937_64 rng(1209);
  const Household hs[] = {{1.05, 0.985, 2},   {1.001, 0.9995, 2}, {1.25, 0.8, 2},
                          {1.02, 0.999, 0.5}, {0.98, 0.97, 3},    {1.05, 0.9, 2}};
  int shown = 0, failing = 0;
  for (const Household& h : hs) {
    const int n = 1200;
    const double G = std::pow(h.beta * h.R, 1 / h.sigma);
    ringpath::Economy e(n, h.R, G);
    ringpath::SegmentTotals totals(n);
    Vec A(n + 1), C(n);
    for (int trial = 0; trial < 120; ++trial) {
      Vec X = trial % 3 == 0 ? Vec(n, 1.0) : testprofiles::profile(n, testprofiles::shape(trial), rng);
      for (double& x : X) x = std::fabs(x);  // the bound is for incomes >= 0
      const int b = static_cast<int>(rng() % n), L = 150 + static_cast<int>(rng() % (n - 149));
      // A large income at the start makes the assets large; one late in the
      // horizon, of 10^-2 .. 10^14, is what the plan must not borrow for.
      if (trial % 2 == 0) X[static_cast<std::size_t>(b)] = 1e15;
      const int late = L - 1 - static_cast<int>(rng() % 120);
      X[static_cast<std::size_t>((b + late) % n)] = std::pow(10.0, -2.0 + static_cast<double>(rng() % 17));
      const double a0 = trial % 4 == 0 ? 0.0 : std::ldexp(1.0, static_cast<int>(rng() % 60) - 10);
      totals.forgetProfile();  // a new profile, perhaps in the old one's storage
      totals.start(X.data(), e.W.data(), b);
      A[0] = a0;
      ringpath::replaySegment(e, X.data(), L, b, L, nullptr, A.data(), C.data());
      bool tailFails = false;
      for (int r0 = ringpath::kRecomputeEvery; r0 < L; r0 += ringpath::kRecomputeEvery) {
        for (int i = r0 + 1; i < L; ++i) tailFails = tailFails || A[static_cast<std::size_t>(i)] < 0;
        if (!ringpath::tailHolds(e, X.data(), totals, L, b, r0, A[static_cast<std::size_t>(r0)])) continue;
        ++shown;
        for (int i = r0 + 1; i < L; ++i)
          ASSERT_GE(A[static_cast<std::size_t>(i)], 0.0)
              << "R " << h.R << ", beta " << h.beta << ", L " << L << ", from " << r0 << ", period " << i;
        tailFails = false;
      }
      failing += tailFails;
    }
  }
  EXPECT_GT(shown, 1000);  // the bound is reached, not only refused ...
  EXPECT_GT(failing, 20);  // ... and plans that fail in their tail are among the cases
}

// The same at the edge: the last tested asset, A[L-1], made to cross 0 by
// an income in the horizon's last period (received after it, and the only
// income besides a large one at the start, so the bound's only slack is its
// rounding allowance). Its size is bisected to where the tail just holds,
// then moved by 10^-3 .. 10^-12 of itself either way: the bound may claim
// the side that holds, never the side that fails.
TEST(RingpathTail, TailsAtTheEdgeAreClaimedOnlyWhenTheyHold) {
  const Household hs[] = {{1.05, 0.985, 2}, {1.001, 0.9995, 2}, {1.02, 0.999, 0.5}, {0.98, 0.97, 3}};
  int claimedNear = 0;
  for (const Household& h : hs) {
    const int n = 1200;
    const double G = std::pow(h.beta * h.R, 1 / h.sigma);
    ringpath::Economy e(n, h.R, G);
    ringpath::SegmentTotals totals(n);
    Vec A(n + 1), C(n);
    for (int L : {151, 260, 401, 500}) {
      const int b = 37, r0 = 100;
      // The lowest of A[r0+1..L-1] for a final income y, and whether the bound claims the tail.
      auto run = [&](double y, bool* claimed) {
        Vec X(static_cast<std::size_t>(n), 0.0);
        X[b] = 1e6;
        X[static_cast<std::size_t>(b + L - 1)] = y;
        totals.forgetProfile();
        totals.start(X.data(), e.W.data(), b);
        A[0] = 0.0;
        ringpath::replaySegment(e, X.data(), L, b, L, nullptr, A.data(), C.data());
        double low = HUGE_VAL;
        for (int i = r0 + 1; i < L; ++i) low = std::min(low, A[static_cast<std::size_t>(i)]);
        *claimed = ringpath::tailHolds(e, X.data(), totals, L, b, r0, A[r0]);
        return low;
      };
      bool claimed = false;
      double holds = 0.0, fails = 1e30;  // the final income at which the tail holds, and one where it fails
      if (run(fails, &claimed) >= 0) continue;
      // To adjacent doubles: there the plan's own rounding decides, and only
      // the bound's allowance keeps it from claiming the failing side.
      while (std::nextafter(holds, fails) < fails) {
        const double mid = holds + (fails - holds) / 2;
        const double m = mid == holds || mid == fails ? std::nextafter(holds, fails) : mid;
        (run(m, &claimed) >= 0 ? holds : fails) = m;
      }
      double y = fails;
      for (int k = 0; k < 64; ++k, y = std::nextafter(y, 1e300)) {
        const double low = run(y, &claimed);
        if (claimed) {
          ASSERT_GE(low, 0.0) << "R " << h.R << ", L " << L << ", " << k << " ulps above the edge";
        }
      }
      for (int k = 3; k <= 12; ++k) {
        for (double near : {holds * (1 - std::pow(10.0, -k)), fails * (1 + std::pow(10.0, -k))}) {
          const double low = run(near, &claimed);
          if (claimed) {
            ASSERT_GE(low, 0.0) << "R " << h.R << ", L " << L << ", income " << near;
            claimedNear += k >= 6;
          }
        }
      }
    }
  }
  EXPECT_GT(claimedNear, 0);  // the bound reaches within 10^-6 of the edge
}

// A candidate may start where it stops taking a failed candidate's steps
// (sharedPrefix): up to that period the two plans, run in full, have the
// same bits, on households whose factors and income values stop changing
// with the horizon (R = 1.25 with beta R = 1, a small G/R) and on ones whose
// do not; and the prefix is long where they stop changing.
TEST(RingpathSearch, SharedPrefixesAreTheSameBitsInBothPlans) {
  std::mt19937_64 rng(1210);
  const Household hs[] = {{1.25, 0.8, 2}, {1.05, 0.985, 2}, {1.001, 0.9995, 2}, {1.5, 0.5, 1}, {0.98, 0.97, 3}};
  int longShared = 0;
  for (const Household& h : hs) {
    const int n = 1500;
    const double G = std::pow(h.beta * h.R, 1 / h.sigma);
    ringpath::Economy e(n, h.R, G);
    ringpath::SegmentTotals totals(n);
    Vec A(n + 1), C(n), B(n + 1), D(n);
    for (int trial = 0; trial < 40; ++trial) {
      const Vec X = trial % 2 ? Vec(n, 1.0) : testprofiles::profile(n, testprofiles::shape(trial), rng);
      const int b = static_cast<int>(rng() % n), ref = 2 + static_cast<int>(rng() % (n - 1));
      const int L = 1 + static_cast<int>(rng() % (ref - 1));
      totals.forgetProfile();
      totals.start(X.data(), e.W.data(), b);
      A[0] = B[0] = trial % 3 ? 0.0 : 0.5;
      ringpath::replaySegment(e, X.data(), ref, b, ref, nullptr, A.data(), C.data());
      ringpath::replaySegment(e, X.data(), L, b, L, nullptr, B.data(), D.data());
      const int from = ringpath::sharedPrefix(e, totals, ref, L, L - 1);
      for (int i = 0; i <= from; ++i)
        ASSERT_TRUE(testbits::sameBits(A[static_cast<std::size_t>(i)], B[static_cast<std::size_t>(i)]))
            << "R " << h.R << ", ref " << ref << ", L " << L << ", shared to " << from << ", period " << i;
      longShared += h.R == 1.25 && L > 400 && from >= L - 400;
    }
  }
  EXPECT_GT(longShared, 3);
}

// With little or no room for kept segments and their income values (as when
// memory runs short) the passes are planned afresh or replayed from direct
// sums: the same bits, pass after pass of one profile's search.
TEST(RingpathSearch, PassesWithoutRoomToKeepSegmentsAgreeWithTheReferenceImplementation) {
  std::mt19937_64 rng(1206);
  const Household h{1.05, 0.9, 2};
  const int n = 160;
  Vec X = uniform(n, 3, rng);
  X[40] = inf;
  const double G = std::pow(h.beta * h.R, 1 / h.sigma);
  ringpath::Economy e(n, h.R, G);
  const std::size_t rooms[][2] = {{0, 0}, {5, 0}, {40, 3}, {100000, 0}};
  for (const auto& room : rooms) {
    ringpath::PassScratch scratch(n);
    scratch.capacity = room[0];
    scratch.valueCapacity = room[1];
    Vec A(n + 1), C(n), rA(n + 1), rC(n);
    common::Stop never;
    for (int k = 0; k < n; k += 3) {
      ringpath::planPass(e, X.data(), k, scratch, A.data(), C.data(), never);
      reference::planPass(n, X, k, e.W, h.R, G, rA, rC);
      ASSERT_TRUE(bitsEqual(A, rA)) << "room " << room[0] << "/" << room[1] << ", start " << k;
      ASSERT_TRUE(bitsEqual(C, rC)) << "room " << room[0] << "/" << room[1] << ", start " << k;
    }
    EXPECT_LE(scratch.segments.size(), room[0]);
  }
}

// The acceptance rule: end below 1e-6, and not below -1e-9 times the largest
// |income| of the profile. Both implementations on the same table.
TEST(RingpathAcceptance, EndsOnBothSidesOfEachThreshold) {
  struct Case {
    const char* name;
    Vec X, A;  // A: a pass, n + 1 values (only the end is read)
    bool accepted;
  } cases[] = {
      {"ordinary end a hair below zero", {1, 3}, {0, 0.5, -6e-13}, true},
      {"zero", {1, 3}, {0, 0.5, 0}, true},
      {"just below 1e-6", {1, 3}, {0, 0.5, 9.99e-7}, true},
      {"1e-6 itself", {1, 3}, {0, 0.5, 1e-6}, false},
      {"owes more than roundoff at unit scale", {1, 3}, {0, 0.5, -1e-6}, false},
      {"at -1e-9 times the largest income exactly", {1, -3}, {0, 1, -3e-9}, true},
      {"just beyond it", {1, -3}, {0, 1, -3.0001e-9}, false},
      {"-1.07e-4 against an income of 1e15", {1e15, 1}, {0, 5e14, -1.07e-4}, true},
      {"-1.3e38 at unit scale", {1, 3}, {0, 0.5, -1.3e38}, false},
      {"-1.3e38 after assets of 2e53: still owed", {1, 3}, {0, 2e53, -1.3e38}, false},
      {"NaN end", {1, 3}, {0, 0.5, nan}, false},
      {"-Inf end", {1, 3}, {0, 0.5, -inf}, false},
      {"-Inf end, infinite income (scale infinite)", {inf, 3}, {0, 0.5, -inf}, true},
      {"NaN income, negative end (scale NaN)", {nan, 3}, {0, 0.5, -1}, true},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.X.size());
    EXPECT_EQ(ringpath::acceptedEnd(c.A[n], ringpath::incomeScale(n, c.X.data())), c.accepted) << c.name;
    EXPECT_EQ(reference::accepted(n, c.X, c.A), c.accepted) << c.name;
  }
}

// A whole call: a 365-period ring with one income of 1e15 whose accepted pass
// ends below -1e-6 (a plain "> -1e-6" rule would refuse it).
TEST(RingpathAcceptance, LargeScaleEndStaysAccepted) {
  std::mt19937_64 rng(12);
  Vec X = uniform(365, 3, rng);
  X[rng() % 365] = 1e15;
  const Household h{1.05, 0.9, 2};
  const standin::Outcome out = call(mexFunction_ringpath, X, 365, 1, h);
  ASSERT_FALSE(out.failed);
  const Vec A = standin::values(out.result(0));
  EXPECT_LT(A[365], -1e-6);
  EXPECT_GT(A[365], -1e-3);
  EXPECT_TRUE(out.warnings.empty());
  const auto expected = reference::ringpath(X, 365, 1, h.R, h.beta, h.sigma);
  EXPECT_TRUE(bitsEqual(A, expected.A));
}

// Ctrl-C: a long call (worst families, several columns) polled P times when
// left alone; interrupted at the first, the last and polls between, it ends
// with ringpath:interrupted and leaves no array behind, serial and threaded.
// (The threaded call also polls while it waits for its workers, so its count
// varies from run to run: a call that never reached poll k may end normally.)
TEST(RingpathInterrupt, EveryPollEndsTheCallCleanly) {
  // The long-ring search and the short-ring one (ringpath/short_ring.hpp),
  // each in at least three chunks of profiles: several threads.
  struct Shape {
    int n;
    std::size_t p;
  };
  for (const Shape shape : {Shape{90, 200}, Shape{12, 6000}}) {
    std::mt19937_64 rng(1205);
    const int n = shape.n;
    const std::size_t p = shape.p;
    SCOPED_TRACE(::testing::Message() << "n = " << n);
    Vec Y;
    for (std::size_t j = 0; j < p; ++j) {
      Vec X = uniform(n, 3, rng);
      if (j % 2 == 0) X[j % n] = j % 4 == 0 ? nan : inf;
      Y.insert(Y.end(), X.begin(), X.end());
    }
    const Household h{1.05, 0.9, 2};
    for (standin::MexGateway g : {mexFunction_ringpath, mexFunction_ringpath_threads}) {
      const standin::Outcome whole = call(g, Y, n, p, h);
      ASSERT_FALSE(whole.failed);
      const long P = whole.interruptPolls;
      // One thread polls at every pass; threaded, only the calling thread polls,
      // at its own chunks and while it waits, which on two busy cores can be
      // as few as three times.
      ASSERT_GT(P, g == mexFunction_ringpath_threads ? 0 : 100);
      for (long k : {1L, 2L, P / 7, P / 3, P / 2, P - 1, P}) {
        if (k < 1) continue;  // 0 would mean no interrupt
        standin::interruptAfter(k);
        const standin::Outcome out = call(g, Y, n, p, h);
        if (g == mexFunction_ringpath_threads && !out.failed && out.interruptPolls < k) continue;
        EXPECT_TRUE(out.failed) << "poll " << k << " of " << P;
        EXPECT_EQ(out.id, "ringpath:interrupted") << "poll " << k;
        EXPECT_EQ(out.arraysAliveAtError, 0) << "poll " << k;
        // Ctrl-C during the notices (they too are polled) keeps those already given.
        ASSERT_LE(out.warnings.size(), whole.warnings.size()) << "poll " << k;
        if (g == mexFunction_ringpath && k <= P - static_cast<long>(whole.warnings.size())) {
          EXPECT_TRUE(out.warnings.empty()) << "poll " << k;
        }
        for (std::size_t i = 0; i < out.warnings.size(); ++i)
          EXPECT_EQ(out.warnings[i].message, whole.warnings[i].message) << "poll " << k;
        EXPECT_FALSE(out.offThreadHostCall);
      }
      // The next call is not interrupted.
      EXPECT_FALSE(call(g, Y, n, p, h).failed);
    }
  }
}

}  // namespace

namespace {

// One income followed by a long run of zeros: consumption decays by G a
// period, through the subnormal numbers to 0, where rounding is absolute
// (2^-1075), not relative. Every bound on a plan's rounding must allow for
// that. The first case is one where a bound allowing only relative rounding
// ruled out a horizon the plan accepts (23 rows of A and 7 of C differed,
// all below 1.5e-323); the rest draw rings of 2100 to 3000 periods with G
// from 0.68 to 0.78, where about one in five did.
TEST(RingpathSearch, ConsumptionDecayingIntoSubnormalsAgreesWithTheReferenceImplementation) {
  struct Ring {
    int n;
    double y, R, beta, sigma;
  };
  std::vector<Ring> rings = {{2700, 131.37879006132701, 1.05, 0.8515077846186867, 0.40068499967281884}};
  std::mt19937_64 rng(1230);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int t = 0; t < 40; ++t) {
    const double G = 0.68 + 0.1 * u(rng), sigma = 0.3 + 0.5 * u(rng);
    rings.push_back({2100 + static_cast<int>(rng() % 900), 1 + 200 * u(rng), 1.05, std::pow(G, sigma) / 1.05, sigma});
  }
  for (const Ring& r : rings) {
    Vec Y(static_cast<std::size_t>(r.n), 0.0);
    Y[0] = r.y;
    SCOPED_TRACE(::testing::Message() << "n = " << r.n << ", y = " << r.y << ", beta = " << r.beta
                                      << ", sigma = " << r.sigma);
    const auto expected = reference::ringpath(Y, r.n, 1, r.R, r.beta, r.sigma);
    const standin::Outcome out =
        call(mexFunction_ringpath, Y, static_cast<std::size_t>(r.n), 1, {r.R, r.beta, r.sigma});
    ASSERT_FALSE(out.failed) << out.message;
    ASSERT_TRUE(bitsEqual(standin::values(out.result(0)), expected.A));
    ASSERT_TRUE(bitsEqual(standin::values(out.result(1)), expected.C));
    ASSERT_TRUE(bitsEqual(standin::values(out.result(2)), expected.k));
  }
}

// The first-block cut: a candidate that starts consuming at least what a
// failed one did fails by that one's failure period, if that lies within
// the first block (before the recomputation at period 50), and if its own
// horizon reaches past that period (its last assets are not tested). Held
// against the straightforward plans of every horizon from many segment
// starts, for every pair of a failed plan and another horizon, in any
// order: each failure alone is fed to a fresh cut, and every candidate it
// then rules out must fail when run. Failures close to the recomputation
// (periods 49 to 52) are among them: there a plan that consumed more may
// recover at period 50.
TEST(RingpathSearch, FirstBlockRulesOutOnlyCandidatesThatFail) {
  std::mt19937_64 rng(1231);
  const Household hs[] = {{1.02, 0.95, 2}, {1.05, 0.9, 5}, {1.001, 0.998, 1}, {0.98, 0.97, 3}, {1.03, 0.99, 0.5}};
  int ruledOut = 0, nearEdge = 0;
  for (const Household& h : hs) {
    for (int trial = 0; trial < 12; ++trial) {
      const int n = 120 + static_cast<int>(rng() % 200);
      Vec X = testprofiles::profile(n, testprofiles::shape(trial), rng);
      for (double& x : X)
        if (!std::isfinite(x)) x = 1.0;  // the cut assumes finite income
      const double G = std::pow(h.beta * h.R, 1 / h.sigma);
      Vec W(static_cast<std::size_t>(n)), A(n + 2), C(n + 1);
      W[0] = 1;
      for (int i = 1; i < n; ++i) W[i] = W[i - 1] / h.R;
      ringpath::Economy e(n, h.R, G);
      for (int start = 0; start < 6; ++start) {
        const int b = static_cast<int>(rng() % n);
        const double a0 = start % 2 == 0 ? 0.0 : 3 * std::ldexp(1.0, -static_cast<int>(rng() % 8));
        std::vector<double> c0(static_cast<std::size_t>(n) + 1);
        std::vector<int> failedAt(static_cast<std::size_t>(n) + 1, 0);
        for (int L = 1; L <= n; ++L) {
          A[0] = a0;
          c0[L] = e.F[L] * (h.R * a0 + reference::ringSum(n, L, X, W, b));
          if (reference::simulateSegment(n, L, X, b, W, h.R, G, A, C) == 0) continue;
          int f = 1;
          while (!(A[static_cast<std::size_t>(f)] < 0)) ++f;
          failedAt[L] = f;
        }
        for (int ref = 1; ref <= n; ++ref) {
          if (failedAt[ref] == 0) continue;
          ringpath::FirstBlock block(e, true);
          block.failed(c0[ref], failedAt[ref]);
          nearEdge += failedAt[ref] >= 49 && failedAt[ref] <= 52;
          for (int L = 1; L <= n; ++L) {
            if (!block.fails(c0[L], L)) continue;
            ++ruledOut;
            ASSERT_GT(failedAt[L], 0) << "R " << h.R << ", n " << n << ", b " << b << ", failed " << ref << " at "
                                      << failedAt[ref] << ", ruled out " << L;
          }
        }
      }
    }
  }
  EXPECT_GT(ruledOut, 1000);
  EXPECT_GT(nearEdge, 20);
}

}  // namespace

namespace {

// The range bound (cuts/range_bound.hpp) at its edge: a large income at the
// segment's start, nothing else but one income y some periods on, which
// every horizon of the range counts and consumes in advance; the larger y,
// the sooner the plans borrow. y is bisected to adjacent doubles at the
// edge where the last plan of the range still passing starts to fail, and
// there, a few ulps either way, the bound may claim that every plan fails
// only where every one does. The ranges are short and their factors a few
// ulps apart (q^left near 1e-15), so that the plans of the range differ by
// rounding alone: the bound's rounding allowance is all that keeps it from
// claiming a range one of whose plans passes by an ulp.
TEST(RingpathRanges, RangesAtTheEdgeAreShownToFailOnlyWhenEveryPlanFails) {
  const Household hs[] = {{1.02, 0.95, 2}, {1.05, 0.9, 2}, {1.05, 0.85, 1}, {1.1, 0.8, 1.5}, {0.99, 0.97, 3}};
  std::mt19937_64 rng(1240);
  int claimed = 0, edges = 0;
  for (const Household& h : hs) {
    const int n = 1400;
    const double G = std::pow(h.beta * h.R, 1 / h.sigma);
    ringpath::Economy e(n, h.R, G);
    ASSERT_TRUE(e.boundable());
    ringpath::SegmentTotals totals(n);
    Vec W(e.W), A(n + 1), C(n);
    // Where q^left is near 1e-15, neighbouring factors differ by a few ulps.
    const int flat = static_cast<int>(std::log(1e-15) / std::log(G / h.R));
    for (int trial = 0; trial < 24; ++trial) {
      const int b = static_cast<int>(rng() % n), m = 20 + static_cast<int>(rng() % 150);
      const int lo = std::max(
          m + 2, flat + ringpath::kRecomputeEvery * static_cast<int>(rng() % 3) - static_cast<int>(rng() % 20));
      const int hi = lo + 1 + static_cast<int>(rng() % 6);
      if (hi >= n) continue;
      const double a0 = trial % 3 == 0 ? 0.0 : std::ldexp(1.0, static_cast<int>(rng() % 8));
      Vec X(static_cast<std::size_t>(n), 0.0);
      X[static_cast<std::size_t>(b)] = 100.0 + static_cast<double>(rng() % 1000);
      const std::size_t late = static_cast<std::size_t>((b + m) % n);
      // Crumbs of income in the last periods of the range's horizons: the
      // shortest horizon counts fewer of them, so no plan of the range is
      // the bound's upper plan, yet all are within rounding of it.
      const double crumb = std::ldexp(1.0, -40 - static_cast<int>(rng() % 12));
      for (int j = lo - 1; j < hi; ++j) X[static_cast<std::size_t>((b + j) % n)] = crumb;
      // Whether every plan of the range fails, for late income y; and the bound's claim.
      auto every = [&](double y) {
        X[late] = y;
        for (int L = lo; L <= hi; ++L) {
          A[0] = a0;
          if (reference::simulateSegment(n, L, X, b, W, h.R, G, A, C) == 0) return false;
        }
        return true;
      };
      auto shown = [&](double y) {
        X[late] = y;
        totals.forgetProfile();
        totals.start(X.data(), e.W.data(), b);
        return ringpath::horizonsFail(e, X.data(), lo, hi, b, a0, totals, n);
      };
      double passes = 0.0, fails = 1e12;
      if (every(passes) || !every(fails)) continue;
      while (std::nextafter(passes, fails) < fails) {
        const double mid = passes + (fails - passes) / 2;
        (every(mid) ? fails : passes) = mid == passes || mid == fails ? std::nextafter(passes, fails) : mid;
      }
      ++edges;
      double y = passes;
      for (int k = 0; k < 64; ++k, y = std::nextafter(y, 0.0)) {
        if (!shown(y)) continue;
        ++claimed;
        ASSERT_TRUE(every(y)) << "R " << h.R << ", beta " << h.beta << ", lo " << lo << ", hi " << hi << ", y " << y
                              << " (" << k << " ulps below the edge)";
      }
      // Above the edge the bound claims what it can show, with its allowance.
      for (int k = 15; k >= 3; --k) {
        y = fails * (1 + std::pow(10.0, -k));
        if (shown(y)) {
          ++claimed;
          ASSERT_TRUE(every(y)) << "R " << h.R << ", lo " << lo << ", hi " << hi << ", y " << y;
        }
      }
    }
  }
  EXPECT_GT(edges, 40);
  EXPECT_GT(claimed, 0);  // the bound reaches the edge
}

}  // namespace
