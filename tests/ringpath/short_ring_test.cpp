// The short-ring search (ringpath/short_ring.hpp) against the reference
// implementation: every ring length it takes and the first one it leaves to
// the long-ring search, every income shape with NaN and infinite incomes
// planted, households on both sides of G = R and with R < 1 or R < 0,
// through the gateway serial and threaded, with one, two and three results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

#include "bits.hpp"
#include "gateways.hpp"
#include "profiles.hpp"
#include "ringpath/notices.hpp"
#include "ringpath/reference.hpp"
#include "ringpath/short_ring.hpp"
#include "standin.hpp"

namespace {

using testbits::bitsEqual;
using Vec = std::vector<double>;

struct Household {
  const char* name;
  double R, beta, sigma;
};
const Household kHouseholds[] = {
    {"impatient", 1.05, 0.9, 2},  {"weekly", 1.001, 0.985, 2},   {"G = R", 1.04, 1.0, 1},
    {"G = R = 1", 1.0, 1.0, 2},   {"patient", 1.02, 0.999, 0.5}, {"R below 1", 0.98, 0.97, 3},
    {"R below 0", -1.05, 0.9, 1},
};

// One column of each income shape, then a uniform one with a NaN, one with
// +Inf and one with -Inf income at a position of its own.
Vec columnsOfEveryShape(int n, std::mt19937_64& rng, std::size_t* p) {
  const double planted[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
  Vec Y;
  for (int s = 0; s < testprofiles::kShapes; ++s) {
    const Vec X = testprofiles::profile(n, testprofiles::shape(s), rng);
    Y.insert(Y.end(), X.begin(), X.end());
  }
  for (double odd : planted) {
    Vec X = testprofiles::uniform(n, 3, rng);
    X[rng() % static_cast<unsigned>(n)] = odd;
    Y.insert(Y.end(), X.begin(), X.end());
  }
  *p = static_cast<std::size_t>(testprofiles::kShapes) + 3;
  return Y;
}

TEST(RingpathShortRing, EveryLengthAgreesWithTheReferenceImplementation) {
  std::mt19937_64 rng(2412);
  for (int n = 1; n <= ringpath::kShortRing + 1; ++n) {
    for (const Household& h : kHouseholds) {
      SCOPED_TRACE(::testing::Message() << h.name << ", n = " << n);
      std::size_t p = 0;
      const Vec Y = columnsOfEveryShape(n, rng, &p);
      const auto expected = reference::ringpath(Y, n, static_cast<int>(p), h.R, h.beta, h.sigma);
      const std::size_t notices =
          std::min<std::size_t>(static_cast<std::size_t>(expected.warnings), ringpath::kNoStartNotices + 1);
      auto y = standin::doubles(static_cast<std::size_t>(n), p, Y);
      auto r = standin::scalar(h.R), b = standin::scalar(h.beta), s = standin::scalar(h.sigma);
      for (standin::MexGateway g : {mexFunction_ringpath, mexFunction_ringpath_threads}) {
        for (int nlhs : {1, 2, 3}) {
          const standin::Outcome out = standin::call(g, nlhs, {y.get(), r.get(), b.get(), s.get()});
          ASSERT_FALSE(out.failed) << out.message;
          ASSERT_TRUE(bitsEqual(standin::values(out.result(0)), expected.A)) << nlhs << " results";
          if (nlhs >= 2) {
            ASSERT_TRUE(bitsEqual(standin::values(out.result(1)), expected.C));
          }
          if (nlhs == 3) {
            ASSERT_TRUE(bitsEqual(standin::values(out.result(2)), expected.k));
          }
          std::size_t noStart = 0;
          for (const standin::Warning& w : out.warnings) noStart += w.id == "ringpath:noStart";
          EXPECT_EQ(noStart, notices);
        }
      }
    }
  }
}

}  // namespace
