// The horizon search of a segment: from its first position and assets, the
// longest horizon whose plan keeps the assets non-negative up to its end.
// Longest first; the first period of every candidate ends most of them
// (firstPeriodFails, firstInfinite, which also skip the ones that must fail
// it), and the others are run side by side (longestAccepted). Each cut is
// argued where it is made and tested against the reference
// (tests/ringpath/search_test.cpp).
#ifndef RINGTOOLS_RINGPATH_HORIZON_HPP
#define RINGTOOLS_RINGPATH_HORIZON_HPP

#include "common/fp.hpp"
// fp.hpp first: it fixes how the arithmetic below is compiled.
#include <algorithm>
#include <cmath>

#include "ringpath/plan.hpp"
#include "ringpath/ring.hpp"

namespace ringpath {

// Candidate horizons that survive their first period are tried side by side:
// each plan's assets are a chain of dependent multiply-add-subtract steps, so
// several chains keep the arithmetic units busy.
constexpr int kLanes = 4;
constexpr int kLanesFrom = 100;  // ring length from which lanes pay

// Of the horizons L[0] > L[1] > ... > L[count-1] >= 1 (count <= kLanes) from
// position b with assets a0 (totals started at b), the index of the longest
// whose plan simulateSegmentTabled accepts, or count if none. The plans are
// run side by side with exactly its arithmetic (planStep), not stored.
//
// A plan whose assets are spoiled (isSpoiled) at some period stays so, so it
// can no longer fail: it is accepted then, without running it to its end
// (looked at every 50 periods). *spoiled gets that period i (A[i] spoiled)
// for the plan accepted, 0 if it was run to its end.
inline int longestAccepted(const Economy& e, const double* X, const int* L, int count, int b, double a0,
                           SegmentTotals& totals, int* spoiled) {
  double a[kLanes], c[kLanes];
  int horizon[kLanes], spoiledAt[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    horizon[l] = l < count ? L[l] : 1;
    a[l] = a0;
    c[l] = 0.0;
    spoiledAt[l] = 0;
  }
  unsigned running = (1u << count) - 1;  // lanes whose plan has neither failed nor ended
  int accepted = count;
  int p = b;
  for (int i = 0, untilRecompute = 0; running != 0; ++i, --untilRecompute) {
    if (untilRecompute == 0) {  // i % 50 == 0
      for (int l = 0; l < count && i > 0; ++l) {
        if (running >> l & 1u && isSpoiled(a[l])) {
          accepted = l;
          spoiledAt[l] = i;
          running &= (1u << l) - 1;  // as at the end of its horizon
        }
      }
      if (running == 0) break;
      const double* row = totals.at(i / kRecomputeEvery);
      int left[kLanes];
      double h[kLanes];
      for (int l = 0; l < kLanes; ++l) {
        left[l] = running >> l & 1u ? horizon[l] - i : 1;
        h[l] = row[left[l] < kTermCap ? left[l] : kTermCap];
      }
      planStep<kLanes>(e, true, left, h, X[p], a, c);
      untilRecompute = kRecomputeEvery;
    } else {
      planStep<kLanes>(e, false, nullptr, nullptr, X[p], a, c);
    }
    for (int l = 0; l < count; ++l) {
      if (!(running >> l & 1u)) continue;
      if (i + 1 == horizon[l]) {  // the end of its horizon: its last assets are not tested
        accepted = l;
        running &= (1u << l) - 1;  // only longer horizons can still matter
      } else if (a[l] < 0) {
        running &= ~(1u << l);
      }
    }
    if (++p == e.n) p = 0;
  }
  *spoiled = accepted < count ? spoiledAt[accepted] : 0;
  return accepted;
}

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
// So the search may go straight on to horizon 700: see longestHorizon.
inline bool firstPeriodFails(const Economy& e, double d, double w, int next) { return d - e.F[next] * w < 0; }

// The shortest horizon whose income value P[min(horizon, 700)] is +Inf, or
// n + 1; with d = R*a0 + y and w = R*a0 + P as in firstPeriodFails, every
// horizon from there on fails its first period. A running total that reached
// +Inf stays +Inf or turns NaN, and NaN stays, so P[T] = +Inf for the last
// T = min(n, 700) means P[j] = +Inf exactly from some j on (found by halving).
// For those horizons, with R*a0 finite, w = +Inf and F > 0 finite make the
// consumption +Inf, and d - Inf = -Inf < 0 unless d is +Inf or NaN (then
// nothing is skipped). j >= 2 then: P[1] = +Inf would make d = +Inf.
inline int firstInfinite(const Economy& e, const double* P, double grown, double d) {
  const int T = e.n < kTermCap ? e.n : kTermCap;
  if (!e.positiveFactors || !std::isfinite(grown) || std::isnan(d) || d == HUGE_VAL || P[T] != HUGE_VAL) return e.n + 1;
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

// The horizon a segment takes: its length (>= 1), whether A and C already
// hold its plan, and the period of that plan at which its assets were seen
// spoiled (0: none, or the plan was run to its end).
struct Horizon {
  int length = 0;
  bool stored = false;
  int spoiled = 0;
};

// The longest horizon from position b with assets A[0] (totals started at b)
// whose plan simulateSegmentTabled accepts; A and C are its scratch.
inline Horizon longestHorizon(const Economy& e, const double* X, int b, SegmentTotals& totals, double* A, double* C) {
  const int n = e.n;
  Horizon h;
  // A one-period plan never fails, so the search ends with a length >= 1.
  const double* first = totals.at(0);
  const double grown = e.R * A[0];
  const double d = grown + X[b];
  // The wealth of every horizon of 700 periods or more, and whether a
  // failure beyond 701 lets the search skip to 700 (firstPeriodFails).
  const double wCap = n > kTermCap ? grown + first[kTermCap] : 0.0;
  const bool skipToCap = e.fallingBeyondCap && wCap >= 0;
  // Short rings have short plans: nothing to overlap.
  const int lanes = n < kLanesFrom ? 1 : kLanes;
  // Horizons whose income value is infinite fail at once (firstInfinite).
  for (int next = std::min(n, firstInfinite(e, first, grown, d) - 1); h.length == 0;) {
    int L[kLanes], count = 0;
    for (; next >= 1 && count < lanes; --next) {
      if (next == 1 || !firstPeriodFails(e, d, grown + first[next < kTermCap ? next : kTermCap], next))
        L[count++] = next;
      else if (next > kTermCap + 1 && skipToCap)
        next = kTermCap + 1;  // then 700 is tried next
    }
    if (count == 1) {
      if (simulateSegmentTabled(e, X, L[0], b, totals, A, C)) h = Horizon{L[0], true, 0};
    } else {
      const int l = longestAccepted(e, X, L, count, b, A[0], totals, &h.spoiled);
      if (l < count) h.length = L[l];
    }
  }
  return h;
}

}  // namespace ringpath

#endif
