// ringsmooth's batched direct sums and the threaded build, against the
// straightforward reference implementation.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "bits.hpp"
#include "common/discount.hpp"
#include "profiles.hpp"
#include "ringsmooth/reference.hpp"
#include "ringsmooth/smooth.hpp"
#include "standin.hpp"

// The same gateway compiled with RINGTOOLS_THREADS=1 (see CMakeLists.txt).
extern "C" void mexFunction_ringsmooth_threads(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

using testbits::bitsEqual;

// Any shape, NaN and infinite income included: ringsmooth takes them all.
std::vector<double> profile(int n, std::mt19937_64& rng) {
  return testprofiles::profile(n, testprofiles::shape(static_cast<int>(rng() % testprofiles::kShapes)), rng);
}

std::vector<double> discount(int n, double R) {
  std::vector<double> W(n);
  common::discountVector(n, R, W.data());
  return W;
}

// Lengths around the groups of sums side by side (800 positions of the peak
// search in eight blocks of 100, a last group of 1 to 8 whole blocks with or
// without a block cut short, 640 steps of the path) and around the 1000-term
// cap, where walks wrap differently.
const int kLengths[] = {1,   2,   3,   5,   99,   100,  101,  199,  200,  237,  300,  319,  320,  321,
                        322, 399, 400, 401, 437,  500,  600,  637,  639,  640,  641,  642,  700,  799,
                        800, 801, 837, 999, 1000, 1001, 1237, 1599, 1600, 1601, 1999, 2000, 2001, 2403};

TEST(RingsmoothBatchedSums, EachOfABatchIsItsOwnDirectSum) {
  std::mt19937_64 rng(81);
  for (int n : kLengths) {
    const double R = 1.0 + 0.2 * std::ldexp(static_cast<double>(rng() % 1024), -10) + 1e-6;
    const auto X = profile(n, rng), W = discount(n, R);
    for (int trial = 0; trial < 20; ++trial) {
      const int count = 1 + static_cast<int>(rng() % ringsmooth::kBatch);
      int s[ringsmooth::kBatch];
      for (int j = 0; j < count; ++j) s[j] = trial == 0 ? n - 1 - j % n : static_cast<int>(rng() % n);
      double V[ringsmooth::kBatch];
      ringsmooth::perpetualValues(n, X.data(), W.data(), R, s, count, V);
      for (int j = 0; j < count; ++j)
        ASSERT_TRUE(bitsEqual({V[j]}, {reference::perpetual(n, X, W, R, s[j])})) << "n " << n << ", s " << s[j];
    }
  }
}

TEST(RingsmoothBatchedSums, PeakAndPathFromAnyPositionMatchTheReference) {
  std::mt19937_64 rng(82);
  for (int n : kLengths) {
    for (int trial = 0; trial < 6; ++trial) {
      const double R = trial % 2 ? 1.05 : 1.0 + 1e-3 * (1 + static_cast<double>(rng() % 100));
      const auto X = profile(n, rng), W = discount(n, R);
      int k = -1, kRef = -2;
      const double best = ringsmooth::peakValue(n, X.data(), W.data(), R, &k, nullptr);
      const double bestRef = reference::peak(n, X, W, R, kRef);
      ASSERT_EQ(k, kRef) << "n " << n;
      ASSERT_TRUE(bitsEqual({best}, {bestRef})) << "n " << n;
      // The gateway starts the path at the peak; the kernel must hold for any zero position.
      const int zero = trial < 2 ? (trial == 0 ? 0 : n - 1) : static_cast<int>(rng() % n);
      std::vector<double> A(n, -7), ARef(n, -7);
      ringsmooth::smoothPath(n, X.data(), zero, W.data(), R, A.data(), nullptr);
      reference::path(n, X, zero, W, R, ARef);
      ASSERT_TRUE(bitsEqual(A, ARef)) << "n " << n << ", zero position " << zero;
    }
  }
}

TEST(RingsmoothThreads, SameBitsAsTheReferenceAndNoHostCallOffTheCallingThread) {
  std::mt19937_64 rng(83);
  struct Shape {
    int n, p;
  } shapes[] = {{12, 4000}, {365, 200}, {1201, 31}};
  for (const Shape& sh : shapes) {
    std::vector<double> Y;
    for (int j = 0; j < sh.p; ++j) {
      const auto X = profile(sh.n, rng);
      Y.insert(Y.end(), X.begin(), X.end());
    }
    const double R = 1.03;
    const auto expected = reference::ringsmooth(Y, sh.n, sh.p, R);
    auto Ya = standin::doubles(sh.n, sh.p, Y);
    auto Ra = standin::scalar(R);
    for (int nlhs : {1, 3}) {
      auto out = standin::call(mexFunction_ringsmooth_threads, nlhs, {Ya.get(), Ra.get()});
      ASSERT_FALSE(out.failed) << out.message;
      EXPECT_FALSE(out.offThreadHostCall);
      ASSERT_TRUE(bitsEqual(standin::values(out.result(0)), expected.A)) << "n " << sh.n;
      if (nlhs == 3) {
        ASSERT_TRUE(bitsEqual(standin::values(out.result(1)), expected.k)) << "n " << sh.n;
        ASSERT_TRUE(bitsEqual(standin::values(out.result(2)), expected.v)) << "n " << sh.n;
      }
    }
  }
}

}  // namespace
