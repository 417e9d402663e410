// Interval searches on grids, and the one check that decides which may be used.
//
// The plug-ins define their intervals by a scan from the first grid point,
// which works on any grid. On a grid that is non-decreasing and free of NaN a
// test "grid[k] > x" (or "grid[k] < x") is false up to some index and true from
// there on (or the reverse), so halving finds exactly the index the scan finds.
#ifndef RINGTOOLS_COMMON_ORDERED_HPP
#define RINGTOOLS_COMMON_ORDERED_HPP

#include <cmath>

#include "common/fp.hpp"
#include "common/interrupt.hpp"

namespace common {

// Whether v[0..n-1] is non-decreasing and holds no NaN (one pass, stops
// early). With `stop` given it is asked every kPollEvery points, and false
// returned once it was requested (the caller then ends the call).
inline bool isOrdered(const double* v, int n, Stop* stop = nullptr) {
  for (int i = 0; i < n; ++i) {
    if (stop != nullptr && i % kPollEvery == 0 && stop->requested()) return false;
    if (std::isnan(v[i]) || (i > 0 && v[i] < v[i - 1])) return false;
  }
  return true;
}

// Number of points of an ordered v[0..n-1] (isOrdered) that are not above x,
// that is the index of the first point above x, or n (also for a NaN x, which
// no point is above).
// Branch-free halving, so that the loads of successive queries overlap.
inline int countNotAbove(double x, const double* v, int n) {
  if (n <= 0) return 0;
  const double* base = v;
  int len = n;
  // Invariant: points before base are not above x; points from base + len are.
  while (len > 1) {
    const int half = len / 2;
    base = base[half] > x ? base : base + half;
    len -= half;
  }
  return static_cast<int>(base - v) + (*base > x ? 0 : 1);
}

// Number of points of an ordered v[0..n-1] (isOrdered) strictly below x, by
// branch-free halving; none is below a NaN x.
inline int countBelow(double x, const double* v, int n) {
  if (n <= 0) return 0;
  const double* base = v;
  int len = n;
  // Invariant: points before base are below x; points from base + len are not.
  while (len > 1) {
    const int half = len / 2;
    base = base[half] < x ? base + half : base;
    len -= half;
  }
  return static_cast<int>(base - v) + (*base < x ? 1 : 0);
}

}  // namespace common

#endif
