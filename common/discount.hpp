// The discount vector of a call: the weight of income i periods ahead.
#ifndef RINGTOOLS_COMMON_DISCOUNT_HPP
#define RINGTOOLS_COMMON_DISCOUNT_HPP

#include "common/fp.hpp"
#include "common/interrupt.hpp"

namespace common {

// W[0] = 1, W[i] = W[i-1] / R for i < n (n >= 1). With `stop` given it is
// asked every kPollEvery weights (a ring of 6e7 periods takes a second), and
// false returned, W unfinished, once it was requested.
inline bool discountVector(int n, double R, double* W, Stop* stop = nullptr) {
  W[0] = 1.0;
  // Repeated division, not pow: every weight is pinned to the last bit.
  for (int from = 1, to = 1; from < n; from = to) {
    if (stop != nullptr && stop->requested()) return false;
    to = n - from > kPollEvery ? from + kPollEvery : n;
    for (int i = from; i < to; ++i) W[i] = W[i - 1] / R;
  }
  return true;
}

// One term added to a running total of discounted income: sum + w * x,
// rounded twice (-ffp-contract=off). Every sum whose bits another must
// repeat (a direct sum and the running totals that stand for it, one term
// at a time or several sums side by side) adds its terms with this, in
// index order.
inline double addDiscounted(double sum, double w, double x) { return sum + w * x; }

// sum of W[i] * X[(s + i) mod n] for i < min(L, cap), added in that order; 0 <= s < n.
inline double cappedRingSum(int n, int L, const double* X, const double* W, int s, int cap) {
  const int T = L < cap ? L : cap;
  double sum = 0.0;
  int p = s;
  for (int i = 0; i < T; ++i) {
    sum = addDiscounted(sum, W[i], X[p]);
    if (++p == n) p = 0;
  }
  return sum;
}

}  // namespace common

#endif
