// ringpath's passes from tables (running totals per segment start, spending
// factors per call, candidate horizons side by side) and the threaded build,
// against the straightforward reference implementation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "bits.hpp"
#include "gateways.hpp"
#include "profiles.hpp"
#include "ringpath/expected_notices.hpp"
#include "ringpath/pass.hpp"
#include "ringpath/reference.hpp"
#include "ringpath/ring.hpp"
#include "standin.hpp"

// The same gateway compiled with RINGTOOLS_THREADS=1 (see CMakeLists.txt).
namespace {

using testbits::bitsEqual;
using testbits::sameBits;
using Vec = std::vector<double>;
const double nan = std::numeric_limits<double>::quiet_NaN();

struct Regime {
  const char* name;
  double R, beta, sigma;
};
// G below, equal to (beta = 1 and sigma = 1: q == 1) and above R; R below the floor.
const Regime kRegimes[] = {{"impatient", 1.05, 0.9, 2}, {"weekly", 1.001, 0.985, 2},   {"G = R", 1.04, 1.0, 1},
                           {"G = R = 1", 1.0, 1.0, 2},  {"patient", 1.02, 0.999, 0.5}, {"R below 1", 0.98, 0.97, 3}};

// The shapes ringpath's tests draw from: every one but the rare NaN and
// infinite values, which the tests place themselves where they want them.
Vec profile(int n, int shape, std::mt19937_64& rng) {
  using testprofiles::Shape;
  const Shape shapes[] = {Shape::Uniform, Shape::Sparse, Shape::Seasonal,  Shape::SomeNegative,
                          Shape::Flat,    Shape::Signed, Shape::RareSpikes};
  return testprofiles::profile(n, shapes[shape % 7], rng);
}

struct Tables {
  int n;
  Vec X;
  double R, G;
  ringpath::Economy e;
  Vec& W;
  ringpath::PassScratch scratch;

  Tables(Vec profile, const Regime& g)
      : n(static_cast<int>(profile.size())),
        X(std::move(profile)),
        R(g.R),
        G(std::pow(g.beta * g.R, 1.0 / g.sigma)),
        e(n, R, G),
        W(e.W),
        scratch(n) {}
};

TEST(RingpathTables, RunningTotalsAreEveryTruncatedSum) {
  std::mt19937_64 rng(91);
  for (int n : {1, 2, 7, 699, 700, 701, 1003}) {
    const Vec X = profile(n, static_cast<int>(rng() % 4), rng);
    Tables st(X, kRegimes[0]);
    for (int s : {0, n / 2, n - 1}) {
      ringpath::SegmentTotals totals(n);
      totals.start(X.data(), st.W.data(), s);
      const double* P = totals.upto(0, totals.terms());
      // Horizons (at most n in a pass) beyond 700 periods take the 700th total.
      for (int L : {0, 1, n / 3, n - 1, n, 699, 700, 701}) {
        if (L < 0 || L > n) continue;
        ASSERT_TRUE(sameBits(P[std::min(L, ringpath::kTermCap)], reference::ringSum(n, L, X, st.W, s)))
            << "n " << n << ", s " << s << ", L " << L;
      }
    }
  }
}

TEST(RingpathTables, SpendingFactorsIncludeTheLimitAtGEqualR) {
  ringpath::Economy level(5, 1.04, 1.04);
  for (int left = 1; left <= 5; ++left) EXPECT_TRUE(sameBits(level.F[left], 1.0 / left));
  ringpath::Economy below(5, 1.0, 0.97);
  const double q = 0.97;
  ringpath::LazySpendingFactors& F = below.F;
  for (int left = 1; left <= 5; ++left) EXPECT_TRUE(sameBits(F[left], (1 - q) / (1 - std::pow(q, double(left)))));
}

// The factors are computed as they are first read: in any order, on any
// growth factor, each is the formula's (never the mark of a factor not yet
// read), and the properties the search's cuts ask for are those of the whole
// table however much of it was read before. A Stop requested while they are
// settled says no to every cut.
TEST(RingpathTables, SpendingFactorsReadInAnyOrderAreTheFormulas) {
  const double inf = std::numeric_limits<double>::infinity();
  std::mt19937_64 rng(77);
  for (double G : {0.97, 1.0, 1.04, 1.0 / 1.04, 0.0, -0.5, nan, -nan, inf, 1e-300}) {
    const int n = 1500;
    const double R = 1.04, q = G / R;
    ringpath::Economy e(n, R, G);
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i + 1;
    std::shuffle(order.begin(), order.end(), rng);
    order.resize(n / 3);  // a third read before the properties are asked, the rest after
    for (int left : order) ASSERT_TRUE(sameBits(e.F[left], ringpath::spendingFactor(q, left))) << G << " " << left;
    ringpath::Economy whole(n, R, G);
    for (int left = 1; left <= n; ++left) (void)whole.F[left];
    EXPECT_EQ(e.fallingBeyondCap(), whole.fallingBeyondCap()) << G;
    EXPECT_EQ(e.positiveFactors(), whole.positiveFactors()) << G;
    EXPECT_EQ(e.boundable(), whole.boundable()) << G;
    for (int left = 1; left <= n; ++left)
      ASSERT_TRUE(sameBits(e.F[left], ringpath::spendingFactor(q, left))) << G << " " << left;
  }
  EXPECT_TRUE(ringpath::Economy(1500, 1.04, 0.97).boundable());
  common::Stop stop;
  ringpath::Economy asked(1500, 1.04, 0.97, &stop);
  stop.request();
  EXPECT_FALSE(asked.fallingBeyondCap() || asked.positiveFactors() || asked.boundable());
}

// Every pass from tables equals the reference implementation's pass, from many starts, on
// rings around the recomputation interval, the lanes' threshold, the 700-term
// cap and past 1000 periods, in every regime, with NaN income now and then.
TEST(RingpathTables, PassesAgreeWithTheReferenceImplementationToTheBit) {
  std::mt19937_64 rng(92);
  const int lengths[] = {1, 2, 3, 5, 12, 49, 50, 51, 99, 100, 101, 150, 365, 699, 701, 1001};
  int trial = 0;
  for (int n : lengths) {
    for (const Regime& g : kRegimes) {
      ++trial;
      Vec X = profile(n, trial, rng);
      if (trial % 11 == 0) X[rng() % n] = nan;
      Tables st(X, g);
      const int starts = n > 600 ? 1 : (n > 100 ? 3 : std::min(n, 8));
      for (int j = 0; j < starts; ++j) {
        const int k = static_cast<int>(rng() % n);
        Vec A(n + 1, -9), C(n, -9), At(n + 1), Ct(n), rA(n + 1), rC(n);
        common::Stop never;
        ringpath::planPass(st.e, st.X.data(), k, st.scratch, A.data(), C.data(), never);
        reference::planPass(n, X, k, st.W, st.R, st.G, rA, rC);
        ASSERT_TRUE(bitsEqual(A, rA)) << g.name << ", n " << n << ", start " << k;
        ASSERT_TRUE(bitsEqual(C, rC)) << g.name << ", n " << n << ", start " << k;
      }
    }
  }
}

// The same through the gateway as the threaded build compiles it: many
// profiles of one call on several threads, some without an accepted start
// (NaN income), a long ring past 1000 periods; with one, two or three results.
TEST(RingpathThreads, SameBitsAndWarningsAsTheReferenceImplementationAndNoHostCallOffTheCallingThread) {
  std::mt19937_64 rng(93);
  struct Shape {
    int n, p;
    Regime g;
  } shapes[] = {// several chunks of profiles each (a chunk is some 4e5 / n^2 profiles)
                {12, 9000, kRegimes[0]},
                {52, 600, kRegimes[1]},
                {120, 150, kRegimes[2]},
                {1003, 3, kRegimes[0]}};
  for (const Shape& sh : shapes) {
    Vec Y;
    for (int j = 0; j < sh.p; ++j) {
      Vec X = profile(sh.n, j, rng);
      if (j % 7 == 3) X[rng() % sh.n] = nan;  // this column warns
      Y.insert(Y.end(), X.begin(), X.end());
    }
    const auto expected = reference::ringpath(Y, sh.n, sh.p, sh.g.R, sh.g.beta, sh.g.sigma);
    auto y = standin::doubles(sh.n, sh.p, Y);
    auto r = standin::scalar(sh.g.R), b = standin::scalar(sh.g.beta), s = standin::scalar(sh.g.sigma);
    auto out = standin::call(mexFunction_ringpath_threads, 3, {y.get(), r.get(), b.get(), s.get()});
    ASSERT_FALSE(out.failed) << out.message;
    EXPECT_FALSE(out.offThreadHostCall);
    ASSERT_TRUE(bitsEqual(standin::values(out.result(0)), expected.A)) << "n " << sh.n;
    ASSERT_TRUE(bitsEqual(standin::values(out.result(1)), expected.C)) << "n " << sh.n;
    ASSERT_TRUE(bitsEqual(standin::values(out.result(2)), expected.k)) << "n " << sh.n;
    // beta*R > 1: the patience notice first. Then the first ten columns
    // without an accepted start have a notice each, the rest one line.
    const bool patient = sh.g.beta * sh.g.R > 1;
    std::vector<standin::Warning> notices = out.warnings;
    if (patient) {
      ASSERT_FALSE(notices.empty());
      EXPECT_EQ(notices.front().id, "ringpath:patient");
      notices.erase(notices.begin());
    }
    const std::size_t unaccepted = static_cast<std::size_t>(expected.warnings);
    const std::size_t own = std::min(unaccepted, ringpath::kNoStartNotices);
    ASSERT_EQ(notices.size(), own + (unaccepted > own ? 1 : 0)) << "n " << sh.n;
    // Each names its column, in column order: the columns whose pass did not end as an accepted one.
    std::size_t column = 0;
    for (std::size_t i = 0; i < own; ++i) {
      const std::size_t named = expected::noStartColumn(notices[i].message, static_cast<std::size_t>(sh.p));
      EXPECT_GT(named, column) << notices[i].message;
      column = named;
    }
    if (unaccepted > own) {
      EXPECT_EQ(notices.back().message, expected::noStartSummary(unaccepted - own));
    }
    EXPECT_EQ(out.printed, "");
    // Asked for A alone, or A and C, each thread keeps its consumption in a
    // scratch column of its own: the same bits and the same warnings.
    for (int nlhs : {1, 2}) {
      auto fewer = standin::call(mexFunction_ringpath_threads, nlhs, {y.get(), r.get(), b.get(), s.get()});
      ASSERT_FALSE(fewer.failed) << fewer.message;
      ASSERT_TRUE(bitsEqual(standin::values(fewer.result(0)), expected.A)) << "n " << sh.n << ", nlhs " << nlhs;
      if (nlhs == 2) {
        ASSERT_TRUE(bitsEqual(standin::values(fewer.result(1)), expected.C)) << "n " << sh.n;
      }
      EXPECT_EQ(fewer.warnings.size(), out.warnings.size()) << "n " << sh.n << ", nlhs " << nlhs;
    }
  }
}

}  // namespace
