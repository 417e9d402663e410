// Candidates that must fail within their first block of periods, known from
// one that failed there before.
#ifndef RINGTOOLS_RINGPATH_CUTS_FIRST_BLOCK_HPP
#define RINGTOOLS_RINGPATH_CUTS_FIRST_BLOCK_HPP

#include "common/fp.hpp"
// fp.hpp first: it fixes how the arithmetic below is compiled.
#include <cmath>

#include "common/hints.hpp"
#include "ringpath/economy.hpp"

namespace ringpath {

// Up to the first recomputation (period 50) a plan of horizon L from the
// segment's start and assets a0 depends on L only through the consumption
// it starts with, c0 = F[L] * (R*a0 + P[min(L, 700)]): then c[i] = c[i-1] *
// G and a[i+1] = (R*a[i] + y) - c[i]. Rounding to nearest is monotone, so
// with R > 0 and G > 0 each c[i] is non-decreasing in c0 and each a[i+1]
// non-increasing: a plan that starts consuming c0' >= c0 has assets no
// higher than those of the plan of c0 at every period up to 50. So when the
// plan of c0 failed at period f <= 50 (a[f] < 0), every candidate L' > f
// (its test covers a[f]) that starts with c0' >= c0 fails by period f too.
// NaN, which no order holds, cannot arise on the way: it needs Inf - Inf,
// and with finite income and R, G finite and > 0 the failed plan's own
// values up to a[f] would then have been spoiled (NaN or +Inf, never below
// 0 again). The cut keeps the smallest c0 seen failing in the first block.
// On noisy income most candidates that pass their first period fail in the
// next few: only those starting below every such c0 so far are run.
class FirstBlock {
 public:
  FirstBlock(Economy& e, bool finiteIncome)
      : on_(finiteIncome && e.R > 0 && e.R < HUGE_VAL && e.G > 0 && e.G < HUGE_VAL) {}
  // Whether the cut may rule out candidates at all.
  bool on() const { return on_; }
  // Whether the candidate of horizon L that starts consuming c must fail.
  RINGTOOLS_ALWAYS_INLINE bool fails(double c, int L) const { return c >= cStar_ && L > fStar_; }
  // Periods 0..min(L, 50)-1 of the plan of horizon L from position b that
  // starts consuming c0, A[0] given: its steps (planStep's arithmetic) into
  // C and A, as simulateSegmentTabled runs them. Returns the period whose
  // assets failed, or 0 when the block passed.
  static int run(Economy& e, const double* X, int L, int b, double c0, double* A, double* C) {
    const int upto = L < kRecomputeEvery ? L : kRecomputeEvery;
    const double R = e.R, G = e.G;
    double a = A[0], c = c0;
    int p = b;
    for (int i = 0; i < upto; ++i) {
      if (i > 0) c = c * G;
      a = R * a + X[p] - c;
      C[i] = c;
      A[i + 1] = a;
      if (a < 0 && i + 1 < L) return i + 1;
      if (++p == e.n) p = 0;
    }
    return 0;
  }
  // The plan that started consuming c failed at period f (a[f] < 0).
  void failed(double c, int f) {
    if (!on_ || f > kRecomputeEvery) return;
    if (c < cStar_ || (c == cStar_ && f < fStar_)) {
      cStar_ = c;
      fStar_ = f;
    }
  }

 private:
  bool on_;
  double cStar_ = HUGE_VAL;
  int fStar_ = 0x7fffffff;  // with cStar_ = +Inf: nothing fails yet
};
}  // namespace ringpath

#endif
