// Ranges of candidate horizons shown to fail at once, by a bound of the
// assets of every plan of the range that carries its rounding along.
#ifndef RINGTOOLS_RINGPATH_CUTS_RANGE_BOUND_HPP
#define RINGTOOLS_RINGPATH_CUTS_RANGE_BOUND_HPP

#include "common/fp.hpp"
// fp.hpp first: it fixes how the arithmetic below is compiled.
#include <algorithm>
#include <cmath>

#include "common/hints.hpp"
#include "ringpath/plan.hpp"

namespace ringpath {

// Whether a plan that failed with assets a after consuming c of income y
// failed clearly: by more than rounding at the scale of that period could
// explain. Only such failures are worth bounding ranges of horizons for
// (horizonsFail); this decides nothing about any plan.
inline bool clearFailure(double a, double c, double y) { return a < -1e-6 * (std::fabs(c) + std::fabs(y)); }

// Whether the plan of every horizon L in lo..hi (2 <= lo <= hi) from position
// b with assets a0 fails, shown within `limit` periods without running one
// of them. Needs e.boundable, plainIncome and a0 finite and >= 0; false means
// only "not shown".
//
// Take the plans of the range that are still running (none has failed yet):
// their assets are >= 0, and below a bound `top` carried along. Within a block
// of periods r, r+1, ... between recomputations, in exact arithmetic, a plan
// with factor F, income value h and assets A_r at r has
//   A[r+j] = R^j A_r + Y_j - F (R A_r + h) S_j,   S_j = sum_{k<j} G^k R^(j-1-k),
// Y_j the income of the block grown with R. It falls as F or h grows (S_j and
// R A_r + h are >= 0) and grows with A_r (its factor R^j (1 - F (1 - q^j) /
// (1 - q)), q = G/R, is >= 0 when F * sum_{k<j} q^k <= 1: checked with room
// to spare for the largest F of the range, F[lo - r], since F falls with the
// horizon). So no plan of the range is above the "upper plan" that starts
// the block from `top` with the smallest factor F[hi - r] and the smallest
// income value row_r[min(lo - r, 700)] (running totals of W * X >= 0 never
// fall) - in exact arithmetic. The computed plans, the upper one and each of
// the range, differ from their exact values by rounding: within a block
// consumption is fixed, so an error made at step k grows by R per step, and
// step k's own errors are at most (k + 7) u M + kTiny with u = 2^-53 and M a bound of
// the step's magnitudes (R|A|, the income, consumption, which is below
// chi = fl(F[lo - r] * fl(fl(R * top) + row_r[min(hi - r, 700)])) grown by G:
// rounding to nearest is monotone). `err` bounds that growth for either
// plan, so every plan of the range has assets at most upper + 2 err, the new
// top. A top below 0 after period i means every plan of the range failed at
// period i + 1 or before (i + 1 < lo <= L: its test applies). No plan can
// have been accepted early for spoiled assets: they stay within finite bounds
// (checked). Each block restarts the upper plan from the bound of the
// assets, so that the error of one block does not grow through the next.
//
// RangeBound carries that bound one period at a time; horizonsFail runs it.
class RangeBound {
 public:
  RangeBound(Economy& e, const double* X, int lo, int hi, int b, double a0, SegmentTotals& totals, int limit)
      : e_(e), X_(X), totals_(totals), lo_(lo), hi_(hi), limit_(limit), p_(b), top_(a0) {}

  enum class Step { going, shown, notShown };
  // Whether periods are left to bound (then step() may be called).
  bool going() const { return i_ + 1 < lo_ && i_ < limit_; }
  // Bounds period i: shown once every plan of the range failed, notShown
  // once the bound cannot go on.
  RINGTOOLS_ALWAYS_INLINE Step step() {
    constexpr double u = 0x1p-53;
    if (i_ % kRecomputeEvery == 0) {
      const int shortest = lo_ - i_, longest = hi_ - i_;
      const int steps = std::min(kRecomputeEvery, lo_ - 1 - i_);
      if (!(e_.F[shortest] * e_.geometric(steps) <= 1.0 - 1e-9)) return Step::notShown;
      // (The rows the next blocks read are filled with this one's, side by side.)
      const double hhi = totals_.planValue(i_ / kRecomputeEvery, longest);
      const double hlo = totals_.value(i_ / kRecomputeEvery, shortest);
      up_ = top_;
      cup_ = e_.F[longest] * (e_.R * top_ + hlo);
      chi_ = e_.F[shortest] * (e_.R * top_ + hhi);
      err_ = 0.0;
      k_ = 0;
    } else {
      cup_ = cup_ * e_.G;
      chi_ = chi_ * e_.G;
    }
    const double y = X_[p_];
    // M = R (top + |up|) + y + chi with top = up + 2.5 err, taken apart so
    // that err's own chain is two multiplications and an addition (the rest
    // does not wait for it): err' = (R err + k' M) (1 + 2^-50) with
    // k' M = k' base + 2.5 R k' err. (The same M up to a few ulps, far within
    // the allowance 1.25 on k + 7.)
    const double base = e_.R * (up_ + std::fabs(up_)) + y + chi_;
    if (!(base < HUGE_VAL)) return Step::notShown;  // a bound no longer finite
    const double kk = (k_ + 7) * 1.25 * u;
    up_ = e_.R * up_ + y - cup_;
    err_ = ((e_.R + kk * 2.5 * e_.R) * err_ + kk * base) * (1.0 + 0x1p-50) + kTiny;
    top_ = up_ + 2.5 * err_;  // >= up + 2 err despite the rounding: err >= 8 u |up|
    ++i_;
    ++k_;
    if (++p_ == e_.n) p_ = 0;
    return top_ < 0 ? Step::shown : Step::going;
  }

 private:
  Economy& e_;
  const double* X_;
  SegmentTotals& totals_;
  int lo_, hi_, limit_;
  int i_ = 0, k_ = 0;  // the period to bound next, and its place in its block
  int p_;
  double top_;                   // no running plan has more assets
  double up_ = 0.0, cup_ = 0.0;  // the upper plan's assets and consumption
  double chi_ = 0.0;             // no running plan consumes more
  double err_ = 0.0;             // rounding of either kind of plan within this block
};

inline bool horizonsFail(Economy& e, const double* X, int lo, int hi, int b, double a0, SegmentTotals& totals,
                         int limit) {
  RangeBound bound(e, X, lo, hi, b, a0, totals, limit);
  while (bound.going()) {
    const RangeBound::Step s = bound.step();
    if (s != RangeBound::Step::going) return s == RangeBound::Step::shown;
  }
  return false;
}

// What horizonsFailAlongside found: whether the range was shown to fail, and
// how far the plan run alongside got: failed at period `fail`, or passed
// periods 0..ran-1 (ran a recomputation, or the whole plan).
struct Alongside {
  bool shown = false;
  bool failed = false;
  int fail = 0;
  int ran = 0;
};

// horizonsFail(e, X, lo, hi, b, A[0], totals, limit) with, alongside it, the
// tested plan of horizon lo - 1 from the same start and assets run up to
// period `upto` at most (A and C its scratch), as simulateSegmentTabled runs
// it. The range's horizons are those above the horizon expected, which is
// tried next when they fail; the bound and the plan are chains of operations
// that do not wait for one another, so together they cost about what one
// does.
inline Alongside horizonsFailAlongside(Economy& e, const double* X, int lo, int hi, int b, SegmentTotals& totals,
                                       int limit, double* A, double* C, int upto) {
  RangeBound bound(e, X, lo, hi, b, A[0], totals, limit);
  auto value = [&](int j, int left, int) { return totals.planValue(j, left); };
  PlanCursor<decltype(value)> plan(e, X, lo - 1, b, value, A, C);
  Alongside r;
  bool planning = upto > 0;
  RangeBound::Step s = RangeBound::Step::going;
  while (bound.going()) {
    s = bound.step();
    if (s != RangeBound::Step::going) break;
    if (planning) {
      if (!plan.step<true>()) {
        r.failed = true;
        r.fail = plan.i;
        planning = false;
      } else if (plan.i >= upto) {
        planning = false;
      }
    }
  }
  r.shown = s == RangeBound::Step::shown;
  if (!r.failed) r.ran = plan.i >= lo - 1 ? lo - 1 : plan.i / kRecomputeEvery * kRecomputeEvery;
  return r;
}

// Ranges of candidates tried at once by horizonsFail: the first size, the
// smallest worth a try, and how many periods past the last failure seen the
// bounds are carried.
constexpr int kRangeFirst = 64;
constexpr int kRangeLeast = 8;
constexpr int kRangeReach = 2 * kRecomputeEvery;

// The ranges of one segment's search: from the next candidate down, the
// longest range that can be shown to fail, found by halving (the accepted
// horizon, and those below it, never can be). Where ranges stop being shown
// to fail the search waits a while before the next try, and each such stop
// doubles the wait, so that where the bounds do not hold the tries cost little.
class RangeTries {
 public:
  // A candidate visited: one fewer to wait for.
  void visit() { --wait_; }
  // Whether a range is due to be tried.
  bool due() const { return wait_ <= 0; }
  // The horizon below the range next..lo shown to fail (lo - 1 >= 1), or
  // `next` itself when none was: the plans from position b with assets a0,
  // bounded up to `reach` periods.
  int below(Economy& e, const double* X, int next, int b, double a0, SegmentTotals& totals, int reach) {
    for (;;) {
      const int lo = std::max(2, next - range_ + 1);
      if (next - lo + 1 < kRangeLeast) return next;
      if (horizonsFail(e, X, lo, next, b, a0, totals, reach)) {
        if (!missed_) range_ *= 2;
        return lo - 1;
      }
      missed_ = true;
      if (range_ <= kRangeLeast) {
        wait_ = kRangeLeast << std::min(misses_++, 20);
        return next;
      }
      range_ /= 2;
    }
  }

 private:
  int range_ = kRangeFirst;  // the size of the next range to try
  int wait_ = 0;             // candidates to visit before the next try
  int misses_ = 0;
  bool missed_ = false;
};
}  // namespace ringpath

#endif
