// ringpath through the stand-in host: the worked profiles, the warning, the
// budget identity, columns, bad calls, and bit-agreement with the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bits.hpp"
#include "common/discount.hpp"
#include "gateways.hpp"
#include "refusals.hpp"
#include "ringpath/contract.hpp"
#include "ringpath/expected_notices.hpp"
#include "ringpath/notices.hpp"
#include "ringpath/pass.hpp"
#include "ringpath/product.hpp"
#include "ringpath/reference.hpp"
#include "ringpath/ring.hpp"
#include "standin.hpp"

namespace {

using testbits::bitsEqual;
using testbits::sameBits;
using Vec = std::vector<double>;
const double nan = std::numeric_limits<double>::quiet_NaN();

struct Called {
  standin::Outcome out;
  Vec A, C, k;
};

// Y column-major, n x p.
Called ringpath(const Vec& Y, std::size_t n, std::size_t p, double R, double beta, double sigma) {
  auto y = standin::doubles(n, p, Y);
  auto r = standin::scalar(R), b = standin::scalar(beta), s = standin::scalar(sigma);
  Called run{standin::call(mexFunction_ringpath, 3, {y.get(), r.get(), b.get(), s.get()}), {}, {}, {}};
  if (!run.out.failed) {
    EXPECT_EQ(standin::rows(run.out.result(0)), n + 1);
    EXPECT_EQ(standin::rows(run.out.result(1)), n);
    EXPECT_EQ(standin::rows(run.out.result(2)), 1u);
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(standin::cols(run.out.result(slot)), p);
    run.A = standin::values(run.out.result(0));
    run.C = standin::values(run.out.result(1));
    run.k = standin::values(run.out.result(2));
  }
  return run;
}

// Number of no-start warnings the call gave (beside the row and patience warnings); it prints nothing.
int warnings(const standin::Outcome& out) {
  int count = 0;
  for (const standin::Warning& w : out.warnings) {
    if (w.id == "ringpath:rowVector" || w.id == "ringpath:patient") continue;
    EXPECT_EQ(w.id, "ringpath:noStart");
    const std::string notice = "k = T!!! (column ";
    EXPECT_EQ(w.message.compare(0, notice.size(), notice), 0) << w.message;
    count += w.id == "ringpath:noStart";
  }
  EXPECT_EQ(out.printed, "");
  return count;
}

// A(i+1) = R*A(i) + y - c along every returned path, in pass order from k.
::testing::AssertionResult budgetHolds(const Vec& Y, std::size_t n, std::size_t p, double R, const Called& run) {
  for (std::size_t j = 0; j < p; ++j) {
    const std::size_t k = static_cast<std::size_t>(run.k[j]) - 1;
    if (!(run.k[j] >= 1 && k < n)) return ::testing::AssertionFailure() << "column " << j << ": k = " << run.k[j];
    for (std::size_t i = 0; i < n; ++i) {
      const double a = run.A[i + j * (n + 1)], next = run.A[i + 1 + j * (n + 1)];
      const double y = Y[(k + i) % n + j * n], c = run.C[i + j * n];
      // The pass computes each asset exactly this way, so no rounding slack.
      if (!sameBits(next, R * a + y - c))
        return ::testing::AssertionFailure()
               << "column " << j << ", row " << i + 1 << ": " << next << " vs " << R * a + y - c;
    }
  }
  return ::testing::AssertionSuccess();
}

const Vec kTwelve = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4};

struct Worked {
  const char* name;
  Vec Y;
  double R, beta, sigma;
  double k;
  Vec Afront, Aback;   // leading and trailing rows of A, to within 5e-3
  Vec exactA, exactC;  // the whole columns to the bit (when given)
};

const Worked kWorked[] = {
    {"twelve periods: starts 9 and 10 rejected", kTwelve, 1.05, 0.9, 2, 12, {0, 3.27, 4.73}, {0.506, 0}, {}, {}},
    {"six periods: first start accepted",
     {0, 0, 0, 5, 0, 0},
     1.05,
     0.9,
     2,
     4,
     {0, 4.00, 3.22, 2.44, 1.64, 0.828, 0},
     {},
     {},
     {}},
    {"constant income", {1, 1, 1, 1, 1}, 1.05, 0.9, 2, 1, {}, {}, Vec(6, 0.0), Vec(5, 1.0)},
    {"constant income, R = 1", {1, 1, 1, 1, 1}, 1.0, 0.95, 2, 5, {}, {}, Vec(6, 0.0), Vec(5, 1.0)},
    {"one period", {3.5}, 1.05, 0.9, 2, 1, {}, {}, {0, 0}, {3.5}},
    // G = R: with the limiting factor the household spends evenly.
    {"G = R = 1", kTwelve, 1.0, 1.0, 2, 12, {}, {}, {0, 3.5, 5, 4.5, 4, 3.5, 3, 2.5, 2, 1.5, 1, 0.5, 0}, Vec(12, 0.5)},
    {"G = R = 1.05 (beta = 1, sigma = 1)", kTwelve, 1.05, 1.0, 1, 12, {0, 3.508, 5.167}, {0.8015, 0}, {}, {}},
};

TEST(RingpathWorked, ProfilesGiveTheirStartsAndPaths) {
  for (const Worked& w : kWorked) {
    SCOPED_TRACE(w.name);
    const std::size_t n = w.Y.size();
    Called run = ringpath(w.Y, n, 1, w.R, w.beta, w.sigma);
    ASSERT_FALSE(run.out.failed) << run.out.message;
    EXPECT_EQ(run.out.printed, "");
    EXPECT_EQ(run.k[0], w.k);
    for (std::size_t i = 0; i < w.Afront.size(); ++i) EXPECT_NEAR(run.A[i], w.Afront[i], 5e-3) << "A row " << i;
    for (std::size_t i = 0; i < w.Aback.size(); ++i) {
      const std::size_t row = n + 1 - w.Aback.size() + i;
      EXPECT_NEAR(run.A[row], w.Aback[i], 5e-3) << "A row " << row;
    }
    if (!w.exactA.empty()) {
      EXPECT_TRUE(bitsEqual(run.A, w.exactA));
    }
    if (!w.exactC.empty()) {
      EXPECT_TRUE(bitsEqual(run.C, w.exactC));
    }
    for (double c : run.C) EXPECT_TRUE(std::isfinite(c) && c > 0);
    EXPECT_LT(run.A[n], 1e-6);
    EXPECT_TRUE(budgetHolds(w.Y, n, 1, w.R, run));
  }
}

// The twelve-period profile, step by step: the peak, the first start two
// positions before it, and the two rejected starts.
TEST(RingpathWorked, TwelvePeriodStartSearch) {
  const int n = 12;
  const double R = 1.05, G = std::pow(0.9 * 1.05, 1.0 / 2);
  Vec W(n), A(n + 1), C(n), At(n + 1), Ct(n);
  common::discountVector(n, R, W.data());
  EXPECT_EQ(ringpath::peakStart(n, kTwelve.data(), W.data(), R), 11);
  for (int s : {9, 10}) {
    product::planPass(n, kTwelve.data(), s, R, G, A.data(), C.data());
    EXPECT_GE(A[n], 1e-6) << "start " << s;
  }
  // The accepted pass ends a hair below zero: negative ends are accepted.
  Called run = ringpath(kTwelve, n, 1, R, 0.9, 2);
  EXPECT_LT(run.A[n], 0.0);
}

TEST(RingpathWarning, ColumnWithoutAcceptedStartWarnsOnceAndKeepsTheLastTried) {
  // NaN income is data: NaN plans never end below 1e-6. The first start is
  // position 0, so the start tried last is n - 1.
  const Vec bad = {1, nan, 1};
  const Vec good = {0, 5, 0};
  Vec Y = bad;
  Y.insert(Y.end(), good.begin(), good.end());
  Y.insert(Y.end(), bad.begin(), bad.end());
  Called run = ringpath(Y, 3, 3, 1.05, 0.9, 2);
  ASSERT_FALSE(run.out.failed);
  EXPECT_EQ(warnings(run.out), 2);
  ASSERT_EQ(run.out.warnings.size(), 2u);  // each names its column, in column order
  EXPECT_EQ(run.out.warnings[0].message, expected::noStartNotice(1, 3));
  EXPECT_EQ(run.out.warnings[1].message, expected::noStartNotice(3, 3));
  EXPECT_EQ(run.k[0], 3);
  EXPECT_EQ(run.k[2], 3);
  Called alone = ringpath(good, 3, 1, 1.05, 0.9, 2);
  EXPECT_EQ(alone.out.printed, "");
  EXPECT_EQ(run.k[1], alone.k[0]);
  EXPECT_TRUE(bitsEqual(Vec(run.A.begin() + 4, run.A.begin() + 8), alone.A));
  EXPECT_TRUE(bitsEqual(Vec(run.C.begin() + 3, run.C.begin() + 6), alone.C));

  // The held pass is that of the start tried last.
  const int n = 3;
  const double R = 1.05, G = std::pow(0.9 * 1.05, 0.5);
  Vec W(n), A(n + 1), C(n), At(n + 1), Ct(n);
  common::discountVector(n, R, W.data());
  product::planPass(n, bad.data(), n - 1, R, G, A.data(), C.data());
  EXPECT_TRUE(bitsEqual(Vec(run.A.begin(), run.A.begin() + 4), A));
  EXPECT_TRUE(bitsEqual(Vec(run.C.begin(), run.C.begin() + 3), C));

  // A NaN interest factor reaches every column the same way.
  Called nanR = ringpath({1, 2, 3, 4}, 4, 1, nan, 0.9, 2);
  EXPECT_EQ(warnings(nanR.out), 1);
  EXPECT_EQ(nanR.k[0], 4);
}

// beta*R > 1 warns once per call, whatever the columns, and changes no
// result; beta*R = 1 exactly (and a NaN product) does not warn.
TEST(RingpathWarning, PatientHouseholdWarnsOnceAboveBetaROfOne) {
  struct Case {
    double R, beta;
    bool warns;
  };
  const Case cases[] = {{1.01, 1.0, true},  {1.05, 0.96, true}, {2.0, 0.5, false},  {1.0, 1.0, false},
                        {1.05, 0.9, false}, {nan, 1.0, false},  {-1.05, -1.0, true}};
  const Vec Y = {1, 0, 3, 0, 0, 2, 1, 0, 0, 4, 0.5, 0, 2, 0, 1, 0, 0, 3};  // 6 x 3
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "R = " << c.R << ", beta = " << c.beta);
    const Called run = ringpath(Y, 6, 3, c.R, c.beta, 2.0);
    ASSERT_FALSE(run.out.failed) << run.out.message;
    int patient = 0;
    for (const standin::Warning& w : run.out.warnings) {
      if (w.id != "ringpath:patient") continue;
      ++patient;
      EXPECT_EQ(w.message, ringpath::patientWarning());
    }
    EXPECT_EQ(patient, c.warns ? 1 : 0);
    const reference::Result ref = reference::ringpath(Y, 6, 3, c.R, c.beta, 2.0);
    EXPECT_TRUE(bitsEqual(run.A, ref.A) && bitsEqual(run.C, ref.C) && bitsEqual(run.k, ref.k));
  }
}

TEST(RingpathColumns, SeveralColumnsGiveTheSameAsOneAtATime) {
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> u(0.0, 3.0);
  const std::size_t n = 23, p = 6;
  Vec Y(n * p);
  for (double& y : Y) y = (rng() % 3 == 0) ? 0.0 : u(rng);
  Y[2 * n + 5] = nan;  // a warning column among good ones
  Called all = ringpath(Y, n, p, 1.03, 0.95, 1.5);
  ASSERT_FALSE(all.out.failed);
  int warned = 0;
  for (std::size_t j = 0; j < p; ++j) {
    Vec col(Y.begin() + j * n, Y.begin() + (j + 1) * n);
    Called one = ringpath(col, n, 1, 1.03, 0.95, 1.5);
    warned += warnings(one.out);
    EXPECT_EQ(all.k[j], one.k[0]) << "column " << j;
    EXPECT_TRUE(bitsEqual(Vec(all.A.begin() + j * (n + 1), all.A.begin() + (j + 1) * (n + 1)), one.A)) << j;
    EXPECT_TRUE(bitsEqual(Vec(all.C.begin() + j * n, all.C.begin() + (j + 1) * n), one.C)) << j;
  }
  EXPECT_EQ(warned, 1);
  EXPECT_EQ(warnings(all.out), 1);
}

TEST(RingpathColumns, NoColumnsGiveEmptyResults) {
  for (std::size_t n : {0u, 1u, 5u}) {
    SCOPED_TRACE(n);
    Called run = ringpath({}, n, 0, 1.05, 0.9, 2);
    ASSERT_FALSE(run.out.failed) << run.out.message;  // sizes checked in ringpath()
    EXPECT_EQ(run.out.printed, "");
  }
}

refusals::Table badCalls() {
  using namespace standin;
  refusals::Table v;
  // Four good inputs, with slot `slot` replaced by `a` (slot < 0: none).
  auto with = [](int slot, Array a) {
    std::vector<Array> in;
    in.push_back(column({1, 2, 3}));
    in.push_back(scalar(1.05));
    in.push_back(scalar(0.9));
    in.push_back(scalar(2));
    if (slot >= 0) in[slot] = std::move(a);
    return in;
  };
  auto three = [&] {
    auto in = with(-1, nullptr);
    in.pop_back();
    return in;
  };
  auto five = [&] {
    auto in = with(-1, nullptr);
    in.push_back(scalar(1));
    return in;
  };
  // The identifier and message of each case are in tests/ringpath/refusals.tsv.
  v.add("three inputs", 3, three());
  v.add("five inputs", 3, five());
  v.add("three inputs and two results", 2, three());
  v.add("three inputs and one result", 1, three());
  v.add("no inputs", 0, {});
  v.add("no inputs and three results", 3, {});
  v.add("four results", 4, with(-1, nullptr));
  v.add("single Y", 3, with(0, numeric(mxSINGLE_CLASS, 3, 1, {1, 2, 3})));
  v.add("complex Y", 3, with(0, complexDoubles(3, 1)));
  v.add("sparse Y", 3, with(0, sparseDoubles(3, 1, 3)));
  v.add("int32 R", 3, with(1, numeric(mxINT32_CLASS, 1, 1, {1})));
  v.add("logical beta", 3, with(2, logicals(1, 1, {true})));
  v.add("char sigma", 3, with(3, text("2")));
  v.add("cell R", 3, with(1, cells(1, 1)));
  v.add("complex sigma", 3, with(3, complexDoubles(1, 1)));
  for (int slot = 0; slot < 4; ++slot) {
    for (auto& a : refusals::otherClasses()) v.add("every argument in every other class", 3, with(slot, std::move(a)));
  }
  v.add("empty R", 3, with(1, doubles(0, 0)));
  v.add("empty beta", 3, with(2, doubles(1, 0)));
  v.add("empty sigma", 3, with(3, doubles(0, 3)));
  v.add("Y with columns but no rows", 3, with(0, doubles(0, 4)));
  v.add("Y with one column but no rows", 3, with(0, doubles(0, 1)));
  return v;
}

TEST(RingpathErrors, BadCallsEndWithTheirMessageBeforeCreatingAnything) {
  refusals::expectRefused(mexFunction_ringpath, badCalls(), RINGTOOLS_REFUSALS_FILE);
}

// Random profiles of 1 to 800 periods, several regimes of R, beta and sigma
// (R below 1 and below the rate floor, G = R, G above R), some with zeros,
// negative income or NaN; the plug-in must match the reference implementation bit for bit.
// Long rings are kept to the cheap regimes: the reference search is slow there.
TEST(RingpathReference, AgreesToTheBitOnRandomProfiles) {
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  struct Regime {
    double R, beta, sigma;
  };
  const Regime regimes[] = {{1.05, 0.9, 2},     {1.02, 0.95, 1.5}, {1.0, 0.95, 2},  {0.98, 0.97, 3},
                            {1.00005, 0.99, 1}, {1.04, 1.0, 1},    {1.0, 1.0, 2},   {1.03, 1.0, 0.5},
                            {1.2, 0.8, 1.5},    {1.1, 0.95, 0.7},  {0.95, 1.06, 2}, {1.01, 0.99, 4}};
  const Regime longRegimes[] = {{1.05, 0.9, 2}, {1.2, 0.8, 1.5}, {1.04, 1.0, 1}, {1.03, 0.96, 0.5}};
  int longRings = 0, warned = 0, trials = 0;
  for (int trial = 0; trial < 260; ++trial) {
    int n;
    Regime g;
    std::size_t p = 1 + rng() % 3;
    if (trial % 20 == 19) {  // long rings, the longest past the 700-term cap
      n = 600 + static_cast<int>(rng() % 201);
      g = longRegimes[(trial / 20) % 4];
      p = 1;
    } else if (trial % 5 == 4) {
      n = 51 + static_cast<int>(rng() % 150);
      g = regimes[rng() % 12];
      p = 1;
    } else {
      n = 1 + static_cast<int>(rng() % 50);
      g = regimes[rng() % 12];
    }
    Vec Y(static_cast<std::size_t>(n) * p);
    const int shape = static_cast<int>(rng() % 4);
    for (std::size_t i = 0; i < Y.size(); ++i) {
      switch (shape) {
        case 0:
          Y[i] = u(rng) * 3;
          break;
        case 1:
          Y[i] = (rng() % 4 == 0) ? 4 * u(rng) : 0.0;
          break;
        case 2:
          Y[i] = 1 + 0.8 * std::sin(6.2831853 * static_cast<double>(i % n) / n) + 0.1 * u(rng);
          break;
        case 3:
          Y[i] = (rng() % 9 == 0) ? -u(rng) : 2 * u(rng);
          break;
      }
    }
    if (trial % 37 == 3) Y[rng() % Y.size()] = nan;
    SCOPED_TRACE(::testing::Message() << "trial " << trial << ", n = " << n << ", p = " << p << ", R = " << g.R
                                      << ", beta = " << g.beta << ", sigma = " << g.sigma);
    Called run = ringpath(Y, n, p, g.R, g.beta, g.sigma);
    ASSERT_FALSE(run.out.failed);
    reference::Result expected = reference::ringpath(Y, n, static_cast<int>(p), g.R, g.beta, g.sigma);
    ASSERT_TRUE(bitsEqual(run.k, expected.k));
    ASSERT_TRUE(bitsEqual(run.A, expected.A));
    ASSERT_TRUE(bitsEqual(run.C, expected.C));
    EXPECT_EQ(warnings(run.out), expected.warnings);
    EXPECT_TRUE(budgetHolds(Y, n, p, g.R, run));
    longRings += n > 700;
    warned += expected.warnings;
    ++trials;
  }
  // The draw must reach past the term cap and include warning columns.
  EXPECT_GE(longRings, 3);
  EXPECT_GE(warned, 1);
}

}  // namespace

// The notice rule itself (ringpath/notices.hpp), as both hosts and a split
// call use it: the first ten profiles in order, then the count of the rest,
// the same from flags (across the blocks between looks at Ctrl-C) as from a
// split call's joined lists.
TEST(RingpathNotices, FirstTenInOrderThenTheRestCountedFromFlagsOrLists) {
  const std::size_t block = static_cast<std::size_t>(common::kPollEvery) * 64;
  const std::vector<std::vector<std::size_t>> cases = {
      {},
      {0},
      {3, 7},
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
      // own notices on both sides of a block boundary, and further ones past another
      {5, block - 1, block, block + 2, block + 3, block + 4, block + 5, block + 6, block + 7, block + 8, block + 9,
       2 * block + 1, 3 * block - 1}};
  for (const auto& flagged : cases) {
    SCOPED_TRACE(flagged.size());
    const std::size_t p = 3 * block;
    std::vector<char> flags(p, 0);
    std::vector<std::int64_t> joined;
    for (std::size_t j : flagged) {
      flags[j] = 1;
      joined.push_back(static_cast<std::int64_t>(j));
    }
    common::Stop stop;
    ringpath::NoStartNotices fromFlags;
    ASSERT_TRUE(ringpath::collectNoStart(flags.data(), p, &fromFlags, stop));
    const ringpath::NoStartNotices fromLists = ringpath::noStartNotices(joined.data(), joined.size());
    for (const ringpath::NoStartNotices& n : {fromFlags, fromLists}) {
      std::vector<std::size_t> given;
      std::size_t further = 0, total = 0;
      ringpath::giveNoStart(
          n, [&](std::size_t j) { return given.push_back(j), true; },
          [&](std::size_t count, std::size_t all) { return further = count, total = all, true; });
      const std::size_t own = std::min<std::size_t>(flagged.size(), ringpath::kNoStartNotices);
      EXPECT_EQ(given, std::vector<std::size_t>(flagged.begin(), flagged.begin() + static_cast<std::ptrdiff_t>(own)));
      EXPECT_EQ(further, flagged.size() - own);
      EXPECT_EQ(total, flagged.size() > own ? flagged.size() : 0u);
    }
  }
  // Ctrl-C before the count is done: no notices.
  std::vector<char> flags(2 * block, 1);
  common::Stop stop;
  stop.request();
  ringpath::NoStartNotices n;
  EXPECT_FALSE(ringpath::collectNoStart(flags.data(), flags.size(), &n, stop));
}
