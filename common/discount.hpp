// The discount vector of a call: the weight of income i periods ahead.
#ifndef RINGTOOLS_COMMON_DISCOUNT_HPP
#define RINGTOOLS_COMMON_DISCOUNT_HPP

#include "common/fp.hpp"

namespace common {

// W[0] = 1, W[i] = W[i-1] / R for i < n (n >= 1).
inline void discountVector(int n, double R, double* W) {
  W[0] = 1.0;
  // Repeated division, not pow: every weight is pinned to the last bit.
  for (int i = 1; i < n; ++i) W[i] = W[i - 1] / R;
}

// sum of W[i] * X[(s + i) mod n] for i < min(L, cap), added in that order; 0 <= s < n.
inline double cappedRingSum(int n, int L, const double* X, const double* W, int s, int cap) {
  const int T = L < cap ? L : cap;
  double sum = 0.0;
  int p = s;
  for (int i = 0; i < T; ++i) {
    sum = sum + W[i] * X[p];
    if (++p == n) p = 0;
  }
  return sum;
}

}  // namespace common

#endif
