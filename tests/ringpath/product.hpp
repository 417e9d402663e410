// The product's ringpath kernels called the way the tests want them: one
// segment plan or one pass from plain arguments, each building the call's
// tables itself (the weights are the discount vector of R).
#ifndef RINGTOOLS_TESTS_RINGPATH_PRODUCT_HPP
#define RINGTOOLS_TESTS_RINGPATH_PRODUCT_HPP

#include <vector>

#include "common/interrupt.hpp"
#include "ringpath/pass.hpp"

namespace product {

// The plan of L periods from position b, A[0] given; returns 1 if it failed (assets below 0 before its end), else 0.
inline int simulateSegment(int n, int L, const double* X, int b, double R, double G, double* A, double* C) {
  ringpath::Economy e(n, R, G);
  ringpath::SegmentTotals totals(n);
  totals.start(X, e.W.data(), b);
  return ringpath::simulateSegmentTabled(e, X, L, b, totals, A, C) ? 0 : 1;
}

// The pass of n periods from position k: A (n+1) and C (n).
inline void planPass(int n, const double* X, int k, double R, double G, double* A, double* C) {
  ringpath::Economy e(n, R, G);
  ringpath::PassScratch scratch(n);
  common::Stop never;
  ringpath::planPass(e, X, k, scratch, A, C, never);
}

}  // namespace product

#endif
