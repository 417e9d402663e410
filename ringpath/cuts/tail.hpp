// The periods of a segment's plan that lie beyond the end of the pass: shown
// to keep the plan's assets >= 0 without running them.
//
// A pass's last segment takes the longest horizon whose plan keeps its
// assets >= 0, counted from the segment's first period, even when the pass
// has fewer periods left: after a large income the plan spends it over the
// whole ring, and the pass keeps only its first periods. Accepting that
// horizon means testing every asset of its plan, most of them beyond the
// pass. Where those assets are far above 0 (after a large income they are
// of its size), a bound over blocks of 50 periods shows it at a few
// operations per block; the periods the pass keeps are run as always.
#ifndef RINGTOOLS_RINGPATH_CUTS_TAIL_HPP
#define RINGTOOLS_RINGPATH_CUTS_TAIL_HPP

#include "common/fp.hpp"
// fp.hpp first: it fixes how the arithmetic below is compiled.
#include <algorithm>
#include <cmath>

#include "ringpath/cuts/range_bound.hpp"
#include "ringpath/plan.hpp"

namespace ringpath {

// Tails shorter than this are run: a bound costs a little per block and
// must hold at the end of the horizon, where the assets come down to 0.
constexpr int kTailFrom = 2 * kRecomputeEvery;

// Whether the plan of horizon L from position b of X (totals started at b),
// whose assets at period r0 are a (r0 a recomputation, 50 j, 0 < r0 < L),
// keeps every asset A[r0+1..L-1] >= 0. Needs plainIncome and e.boundable();
// false means only "not shown".
//
// Take a block of periods r, r+1, ..., r+len-1 from a recomputation r (len
// = min(50, L - r)), with factor F = F[L - r], income value h and assets A_r
// there. In exact arithmetic, with q = G/R and g(k) = sum of q^m for m < k,
//   A[r+k] = R^k (1 - F g(k)) A_r - F h R^(k-1) g(k) + Y_k,
// Y_k >= 0 the block's income grown with R. The factor of A_r is >= 0 while
// F g(k) <= 1 (checked with room to spare), so the assets grow with A_r and
// fall with h: from a lower bound `lo` of A_r and an upper bound of h (the
// sum of the 700 terms, as running totals of W * X >= 0 never fall, or the
// income of the periods left times their largest weight), without the
// income,
//   A[r+k] >= R^k (lo - (c / R) g(k)),   c = F (R lo + h),
// which falls with k, so the last asset the block tests (A[L] is not tested)
// is its lowest. The plan as computed differs from that exact continuation
// of its own A_r by the rounding of its steps: within a block consumption
// only grows by G, so an error made at step k grows by R per step, and step
// k's own errors are at most (k + 7) u M + kTiny, u = 2^-53, M a bound of
// the step's magnitudes (R |A|, the income, consumption; ringpath/cuts/range_bound.hpp
// argues the same for horizonsFail), kTiny the absolute rounding of
// subnormal results (ringpath/plan.hpp); over k steps at most
// R^k k ((k + 7) u M + kTiny) / min(R, R^k). The consumption response to the assets is in the factor of
// A_r, so the bounds carried from block to block grow as the plan's own
// assets do (by about G^50 a block), not as an interval would: the next
// block starts from lo' = R^len (lo - (c / R) g(len) - d) and, for M, from
// hi' = R^len (1 - F g(len)) hi + max(1, R^(len-1)) (block income) + R^len d.
// The bounds' own arithmetic is a few dozen operations on non-negative
// terms (and one difference, 1 - F g(len), bounded by itself), covered by
// a relative allowance of 1e-12: far above their rounding, far below the
// margins that matter; near 0 its absolute rounding, a few dozen times
// 2^-1075, is within the kTiny of each block's d.
inline bool tailHolds(Economy& e, const double* X, SegmentTotals& totals, int L, int b, int r0, double a) {
  constexpr double u = 0x1p-53;
  constexpr double slack = 1e-12;
  if (!(a >= 0 && a < HUGE_VAL) || r0 <= 0 || r0 >= L || r0 % kRecomputeEvery != 0 || !e.boundable()) return false;
  const int n = e.n, T = totals.terms();
  const double R = e.R, G = e.G;
  if (!(R < 100)) return false;  // keeps the rounding of the bounds' magnitudes negligible (below)
  // The income of each block, from above (any order of adding non-negative
  // terms is within len u of their sum, so four partial sums are), and of
  // the periods from each block to the end of the horizon.
  const int blocks = (L - r0 + kRecomputeEvery - 1) / kRecomputeEvery;
  double* income = totals.blockIncome;
  double* incomeLeft = totals.incomeLeft;
  for (int j = 0, p = b + r0 < n ? b + r0 : b + r0 - n; j < blocks; ++j) {
    const int len = std::min(kRecomputeEvery, L - r0 - j * kRecomputeEvery);
    double s[4] = {0, 0, 0, 0};
    for (int k = 0; k < len; ++k) {
      s[k & 3] += X[p];
      if (++p == n) p = 0;
    }
    income[j] = ((s[0] + s[1]) + (s[2] + s[3])) * (1 + slack);
  }
  // Added from the end: within (blocks + 1) u of the sums of those bounds.
  const double leftSlack = 1 + (blocks + 64) * 4 * u;
  incomeLeft[blocks] = 0.0;
  for (int j = blocks - 1; j >= 0; --j) incomeLeft[j] = income[j] + incomeLeft[j + 1];
  double lo = a, hi = a;  // the plan's assets at period r are within [lo, hi]
  for (int r = r0, j = 0;; r += kRecomputeEvery, ++j) {
    const int left = L - r, len = std::min(kRecomputeEvery, left);
    const bool last = len == left;
    const int K = last ? len - 1 : len;  // the block tests A[r+1..r+K]
    const double F = e.F[left];
    // The plan's income value, from above: the sum of all 700 terms (running
    // totals of W * X >= 0 never fall) and, with fewer periods left, the
    // income of those periods times the largest weight among them
    // (the weights fall or rise with i; the plan's own sum is within 700 u).
    double h = totals.value(r / kRecomputeEvery, T);
    if (left < T) h = std::min(h, incomeLeft[j] * leftSlack * std::max(1.0, e.W[left - 1]) * (1 + 1600 * u));
    const double Rlen = std::pow(R, len), RK = std::pow(R, K);
    const double gK = e.geometric(K), gLen = e.geometric(len);
    if (!(F * gK <= 1.0 - 1e-9) || (!last && !(F * gLen <= 1.0 - 1e-9))) return false;
    // Magnitudes of the block's steps, from above: consumption is at most
    // that of hi grown by G, the assets at most hi and the income grown with R.
    const double chi = F * (R * hi + h) * std::max(1.0, std::pow(G, len)) * (1 + slack);
    const double top = std::max(1.0, Rlen) * (hi + income[j]) * (1 + slack);
    // The plan's own rounding adds at most 1e-7 M to its assets (checked), so
    // the allowance 1e-6 keeps M above every magnitude of the block.
    const double M = (R * top + income[j] + chi) * (1 + 1e-6);
    if (!(M < HUGE_VAL) || !(R * std::max(1.0, Rlen) / std::min(R, Rlen) * 2850 * u < 1e-7)) return false;
    const double c = F * (R * lo + h);
    if (K > 0) {
      const double spend = c / R * gK;
      const double d = (K * (K + 7.0) * u * M + K * kTiny) / std::min(R, RK) * (1 + slack);
      // What is allowed for: the plan's rounding, d, and the bound's own.
      const double allowance = d + slack * (lo + spend + d);
      if (!(lo - spend - allowance >= 0)) return false;
    }
    if (last) return true;
    const double spend = c / R * gLen;
    const double d = (len * (len + 7.0) * u * M + len * kTiny) / std::min(R, Rlen) * (1 + slack);
    const double allowance = d + slack * (lo + spend + d);
    const double next = Rlen * (lo - spend - allowance);
    // 1 - F g(len) from above: F g(len) is within 128 u of its exact value
    // (g is 50 library powers added, each within an ulp).
    const double keep = 1.0 - F * gLen + 128 * u;
    hi = (Rlen * keep * hi + std::max(1.0, std::pow(R, len - 1)) * income[j] + Rlen * d) * (1 + slack);
    lo = next;
    if (!(lo >= 0 && hi < HUGE_VAL)) return false;
  }
}

// The periods of a plan of L periods that acceptsKeeping runs before it
// tries the bound, for a pass that keeps `kept` of them (0: all): up to the
// recomputation at or after `kept`, or all of them when the rest is short.
inline int keptPart(int L, int kept, bool plain) {
  const int r0 = (kept + kRecomputeEvery - 1) / kRecomputeEvery * kRecomputeEvery;
  return plain && kept > 0 && L - r0 >= kTailFrom ? r0 : L;
}

// simulateSegmentTabled's answer for the plan of L periods from position b,
// for a pass that keeps only its first `kept` periods (0: all of them): those
// are run and tested as always, the rest shown by tailHolds where it can be
// and run where not. A and C hold at least A[0..kept] and C[0..kept-1].
// Periods 0..from-1 (from a recomputation, or L) may have been run and
// passed already.
inline bool acceptsKeeping(Economy& e, const double* X, int L, int b, SegmentTotals& totals, double* A, double* C,
                           int* failedAt, int kept, bool plain, int from = 0) {
  const int r0 = keptPart(L, kept, plain);
  if (from < r0 && !simulateSegmentPart(e, X, L, b, from, r0, totals, A, C, failedAt)) return false;
  const int at = std::max(from, r0);  // run and passed up to here
  if (at >= L) return true;
  if (r0 < L && L - at >= kTailFrom && tailHolds(e, X, totals, L, b, at, A[at])) return true;
  return simulateSegmentPart(e, X, L, b, at, L, totals, A, C, failedAt);
}

}  // namespace ringpath

#endif
