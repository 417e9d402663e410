// The first period of a candidate: most candidates fail there, and past 700
// periods, or where the income value is infinite, whole runs of them must.
#ifndef RINGTOOLS_RINGPATH_CUTS_FIRST_PERIOD_HPP
#define RINGTOOLS_RINGPATH_CUTS_FIRST_PERIOD_HPP

#include "common/fp.hpp"
// fp.hpp first: it fixes how the arithmetic below is compiled.
#include <cmath>

#include "ringpath/economy.hpp"
#include "ringpath/totals.hpp"

namespace ringpath {

// Whether the candidate horizon `next` (from the segment's first position,
// with d = R*a0 + y there and w = R*a0 + P[min(next, 700)]) fails its first
// period, as the plan would: (d - F[next] * w) < 0.
//
// Horizons beyond 700 periods share w = R*a0 + P[700]. If F is finite and
// non-increasing on 701..n and horizon next > 701 fails, so does every m in
// 701..next-1: the test failed, so neither it nor d is NaN. F[m] >= F[next],
// and rounding is monotone, so F[m] * w >= F[next] * w when w >= 0 (w = +Inf:
// F[next] * w would be NaN for F[next] = 0 and the test could not have
// failed, so F[next] > 0 and F[m] * w = +Inf too; F is finite, so no 0 * Inf
// or Inf * 0 on either side), and then d - F[m] * w <= d - F[next] * w < 0
// (subtraction is monotone in its second operand; d = -Inf with an infinite
// product would be NaN only if F[m] * w = -Inf, which is below F[next] * w).
// So the search may go straight on to horizon 700: see HorizonSearch::passOverFirstPeriods.
inline bool firstPeriodFails(Economy& e, double d, double w, int next) { return d - e.F[next] * w < 0; }

// The shortest horizon whose income value P[min(horizon, 700)] is +Inf, or
// n + 1; with d = R*a0 + y and w = R*a0 + P as in firstPeriodFails, every
// horizon from there on fails its first period. A running total that reached
// +Inf stays +Inf or turns NaN, and NaN stays, so P[T] = +Inf for the last
// T = min(n, 700) means P[j] = +Inf exactly from some j on (found by halving).
// For those horizons, with R*a0 finite, w = +Inf and F > 0 finite make the
// consumption +Inf, and d - Inf = -Inf < 0 unless d is +Inf or NaN (then
// nothing is skipped). j >= 2 then: P[1] = +Inf would make d = +Inf.
inline int firstInfinite(Economy& e, SegmentTotals& totals, double grown, double d) {
  const int T = totals.terms();
  if (!std::isfinite(grown) || std::isnan(d) || d == HUGE_VAL || totals.value(0, T) != HUGE_VAL || !e.positiveFactors())
    return e.n + 1;
  const double* P = totals.upto(0, T);
  int lo = 0, hi = T;  // P[lo] is not +Inf (P[0] = 0), P[hi] is
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    if (P[mid] == HUGE_VAL)
      hi = mid;
    else
      lo = mid;
  }
  return hi;
}

}  // namespace ringpath

#endif
