// Present values along the ring of a repeating income profile, and the
// position where the value of one whole turn of the ring is largest.
#ifndef RINGTOOLS_RINGPATH_RING_HPP
#define RINGTOOLS_RINGPATH_RING_HPP

#include <cmath>

#include "common/discount.hpp"
#include "common/fp.hpp"
#include "common/interrupt.hpp"

namespace ringpath {

// A direct sum never looks further ahead than this many periods.
constexpr int kTermCap = 700;
// The peak search replaces its rolling value by a direct sum this often.
constexpr int kReanchorEvery = 70;

// sum of W[i] * X[(s + i) mod n] for i < min(L, 700), added in that order; 0 <= s < n.
inline double ringSum(int n, int L, const double* X, const double* W, int s) {
  return common::cappedRingSum(n, L, X, W, s, kTermCap);
}

// rate^(1-n): the income that leaves the front of a turn of n periods comes
// back n-1 periods away. The same for every profile of a call.
inline double returnFactor(int n, double rate) { return std::pow(rate, static_cast<double>(1 - n)); }

// First position 0..n-1 whose one-turn value is strictly largest and above 0
// (0 if none), the value rolled from position to position with `rate`; `a`
// is returnFactor(n, rate). With `stop` given it is asked every kPollEvery
// positions; once it was requested the position returned means nothing.
inline int peakStart(int n, const double* X, const double* W, double rate, double a, common::Stop* stop = nullptr) {
  double best = 0.0;
  int bestPos = 0;
  double v = 0.0;
  for (int i = 0; i < n; ++i) {
    if (stop != nullptr && i % common::kPollEvery == 0 && stop->requested()) break;
    if (i % kReanchorEvery == 0) {
      // Re-anchoring keeps the rounding of the rolling update from piling up;
      // beyond 700 periods the anchor is the truncated sum, not the full turn.
      v = ringSum(n, n, X, W, i);
    } else {
      v = rate * (v - X[i - 1]) + a * X[i - 1];
    }
    if (best < v) {
      best = v;
      bestPos = i;
    }
  }
  return bestPos;
}

inline int peakStart(int n, const double* X, const double* W, double rate, common::Stop* stop = nullptr) {
  return peakStart(n, X, W, rate, returnFactor(n, rate), stop);
}

}  // namespace ringpath

#endif
