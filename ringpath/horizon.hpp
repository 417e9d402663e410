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
#include <cstdint>
#include <cstring>

#include "common/hints.hpp"
#include "ringpath/plan.hpp"
#include "ringpath/ring.hpp"
#include "ringpath/tail.hpp"

namespace ringpath {

// Whether a plan that failed with assets a after consuming c of income y
// failed clearly: by more than rounding at the scale of that period could
// explain. Only such failures are worth bounding ranges of horizons for
// (horizonsFail); this decides nothing about any plan.
inline bool clearFailure(double a, double c, double y) { return a < -1e-6 * (std::fabs(c) + std::fabs(y)); }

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
// for the plan accepted, 0 if it was run to its end. failedAt[l] gets the
// period whose assets made plan l fail, 0 if it did not, and clearly[l]
// whether they were clearly below 0 (clearFailure). The plans may start at
// period `from` (a recomputation) with assets a0 there, all of them, when
// they take the same steps up to it (sharedPrefix); marks[i / 50] gets the
// shortest plan's assets at each recomputation i it reaches.
inline int longestAccepted(const Economy& e, const double* X, const int* L, int count, int b, double a0,
                           SegmentTotals& totals, int* spoiled, int* failedAt, bool* clearly, int from = 0,
                           double* marks = nullptr) {
  double a[kLanes], c[kLanes];
  int horizon[kLanes], spoiledAt[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    horizon[l] = l < count ? L[l] : 1;
    a[l] = a0;
    c[l] = 0.0;
    spoiledAt[l] = 0;
    failedAt[l] = 0;
  }
  unsigned running = (1u << count) - 1;  // lanes whose plan has neither failed nor ended
  int accepted = count;
  int p = b + from < e.n ? b + from : b + from - e.n;
  for (int i = from, untilRecompute = 0; running != 0; ++i, --untilRecompute) {
    if (untilRecompute == 0) {  // i % 50 == 0
      for (int l = 0; l < count && i > from; ++l) {
        if (running >> l & 1u && isSpoiled(a[l], e.R)) {
          accepted = l;
          spoiledAt[l] = i;
          running &= (1u << l) - 1;  // as at the end of its horizon
        }
      }
      if (running == 0) break;
      if (marks != nullptr && running >> (count - 1) & 1u) marks[i / kRecomputeEvery] = a[count - 1];
      int left[kLanes];
      double h[kLanes];
      for (int l = 0; l < kLanes; ++l) {
        left[l] = running >> l & 1u ? horizon[l] - i : 1;
        h[l] = totals.planValue(i / kRecomputeEvery, left[l]);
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
        failedAt[l] = i + 1;
        clearly[l] = clearFailure(a[l], c[l], X[p]);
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
inline int firstInfinite(const Economy& e, SegmentTotals& totals, double grown, double d) {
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

// Whether the candidate horizon L, from the same position and assets as the
// horizon ref > L whose plan failed at period fail < L (A[fail] < 0), takes
// the same steps as ref up to that period, so that it fails there too.
//
// A candidate's plan depends on its horizon only at the recomputations
// i = 0, 50, ... < fail, through the spending factor F[L - i] and the income
// value row_i[min(L - i, 700)] (totals from the position i periods on); every
// other step (C[i] = C[i-1] * G, the budget step) is the same for every
// horizon. If those two numbers are the same bits for L as for ref at every
// such i, the plans of L and ref are the same bits up to A[fail], which is
// below 0 and tested for L too (fail < L); nor can L have been accepted
// earlier for spoiled assets, since ref's were not (spoiled assets are never
// below 0 again). With R and beta close to 1, or a small q = G/R, F and the
// income values stop changing with the horizon (F[left] rounds to 1 - q once
// q^left is below half an ulp; terms beyond 700 periods are never summed),
// so long horizons fail in one and the same way; the rows compared were
// filled when ref was run.
inline bool sameSteps(const Economy& e, SegmentTotals& totals, int ref, int L, int fail) {
  // Latest first: there the horizons left are shortest, and differ most often.
  for (int i = (fail - 1) / kRecomputeEvery * kRecomputeEvery; i >= 0; i -= kRecomputeEvery) {
    const int a = ref - i, b = L - i;
    if (!sameBits(e.F[a], e.F[b])) return false;
    if (!sameBits(totals.value(i / kRecomputeEvery, a), totals.value(i / kRecomputeEvery, b))) return false;
  }
  return true;
}

// The latest period i (a recomputation, at most `limit` <= min(L, ref) - 1)
// up to which the plan of horizon L from a segment's start and assets takes
// the steps of the plan of horizon ref: at every recomputation before i the
// two read the same bits of F and of the income value, and every other step
// is the same for every horizon (sameSteps), so their assets at period i are
// the same bits. When ref's plan passed its tests up to i (limit < its
// failure), so does L's, and L's plan may start at i from ref's assets there.
// With R and beta close to 1, or a small G/R, F and the income values stop
// changing with the horizon, and long candidates share all but their last
// few hundred periods.
inline int sharedPrefix(const Economy& e, SegmentTotals& totals, int ref, int L, int limit) {
  int i = 0;
  for (; i + kRecomputeEvery <= limit; i += kRecomputeEvery) {
    if (!sameBits(e.F[ref - i], e.F[L - i])) break;
    if (!sameBits(totals.value(i / kRecomputeEvery, ref - i), totals.value(i / kRecomputeEvery, L - i))) break;
  }
  return i;
}

// The shortest horizon L > fail such that every horizon from L up to ref
// takes ref's steps up to period fail (sameSteps), found without trying
// them one by one; needs e.boundable and plainIncome.
//
// At each recomputation i < fail, F[left] is non-increasing in the horizon
// left and the income value non-decreasing (running totals of W * X >= 0;
// they start at +0 and never meet -0, so equal values are equal bits). So
// the horizons left whose pair (F, income value) equals that of ref - i
// form one run m_i .. ref - i, found by halving; horizon L takes ref's steps
// exactly when L - i >= m_i at every i.
//
// Latest first, and the horizon just below each top first: there the
// horizons left are shortest, their pairs differ most often, and one run
// that ends at its top ends the search (from = ref).
inline int sameFrom(const Economy& e, SegmentTotals& totals, int ref, int fail) {
  int from = fail + 1;
  for (int i = (fail - 1) / kRecomputeEvery * kRecomputeEvery; i >= 0; i -= kRecomputeEvery) {
    const int j = i / kRecomputeEvery, top = ref - i;
    int hi = top;  // the pair at hi is ref's; at lo (0: none) it is taken not to be
    // The run is contiguous: one found for a longer ref that holds top is top's.
    if (totals.knownRun(j, top, &hi)) {
      from = std::max(from, hi + i);
      if (from >= ref) return ref;
      continue;
    }
    const double F = e.F[top], h = totals.plainValue(j, top);
    int lo = 0;
    if (top > 1 && !(sameBits(e.F[top - 1], F) && sameBits(totals.plainValue(j, top - 1), h))) lo = top - 1;
    while (hi - lo > 1) {
      const int mid = lo + (hi - lo) / 2;
      if (sameBits(e.F[mid], F) && sameBits(totals.plainValue(j, mid), h))
        hi = mid;
      else
        lo = mid;
    }
    totals.keepRun(j, hi, top);
    from = std::max(from, hi + i);
    if (from >= ref) return ref;
  }
  return from;
}

// Whether every income X[0..n-1] is finite.
inline bool finiteIncome(int n, const double* X) {
  for (int i = 0; i < n; ++i)
    if (!(std::fabs(X[i]) < HUGE_VAL)) return false;
  return true;
}

// Whether every income X[0..n-1] is finite and >= 0: income values are then
// finite or +Inf, >= 0, and non-decreasing in the horizon (horizonsFail).
inline bool plainIncome(int n, const double* X) {
  for (int i = 0; i < n; ++i)
    if (!(X[i] >= 0 && X[i] < HUGE_VAL)) return false;
  return true;
}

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
  RangeBound(const Economy& e, const double* X, int lo, int hi, int b, double a0, SegmentTotals& totals, int limit)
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
  const Economy& e_;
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

inline bool horizonsFail(const Economy& e, const double* X, int lo, int hi, int b, double a0, SegmentTotals& totals,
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
inline Alongside horizonsFailAlongside(const Economy& e, const double* X, int lo, int hi, int b, SegmentTotals& totals,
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

// Candidates that fail within the first block of periods, known from one
// that failed there before.
//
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
  FirstBlock(const Economy& e, bool finiteIncome)
      : on_(finiteIncome && e.R > 0 && e.R < HUGE_VAL && e.G > 0 && e.G < HUGE_VAL) {}
  // Whether the candidate of horizon L that starts consuming c must fail.
  RINGTOOLS_ALWAYS_INLINE bool fails(double c, int L) const { return c >= cStar_ && L > fStar_; }
  // Periods 0..min(L, 50)-1 of the plan of horizon L from position b that
  // starts consuming c0, A[0] given: its steps (planStep's arithmetic) into
  // C and A, as simulateSegmentTabled runs them. Returns the period whose
  // assets failed, or 0 when the block passed.
  static int run(const Economy& e, const double* X, int L, int b, double c0, double* A, double* C) {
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

// Ranges of candidates tried at once by horizonsFail: the first size, the
// smallest worth a try, and how many periods past the last failure seen the
// bounds are carried.
constexpr int kRangeFirst = 64;
constexpr int kRangeLeast = 8;
constexpr int kRangeReach = 2 * kRecomputeEvery;
// Failures this far into a plan are worth ranges and shared steps; a plan
// that fails sooner costs little to run again, as most do on ordinary income.
constexpr int kFarFailure = 2 * kRecomputeEvery;

// The horizon a segment takes: its length (>= 1), whether A and C already
// hold its plan (as far as the pass keeps it), and the period of that plan
// at which its assets were seen spoiled (0: none, or the plan was run to its end).
struct Horizon {
  int length = 0;
  bool stored = false;
  int spoiled = 0;
  int hinted = 0;  // +1: every horizon above the hint was shown to fail at once; -1: tried, not shown
};

// The longest horizon from position b with assets A[0] (totals started at b)
// whose plan simulateSegmentTabled accepts; A and C are its scratch.
// `plain`: the profile's incomes are finite and >= 0 (plainIncome); `hint`:
// the horizon expected, if any (0: none): all those above it are first tried
// as one range (horizonsFail); `kept`: the periods of the plan the pass keeps
// (0: all), beyond which a plan may be accepted without running it
// (acceptsKeeping).
inline Horizon longestHorizon(const Economy& e, const double* X, int b, SegmentTotals& totals, double* A, double* C,
                              bool plain = false, int hint = 0, int kept = 0, bool finite = false) {
  const int n = e.n;
  Horizon h;
  // A one-period plan never fails, so the search ends with a length >= 1.
  const double grown = e.R * A[0];
  const double d = grown + X[b];
  // The wealth of every horizon of 700 periods or more, and whether a
  // failure beyond 701 lets the search skip to 700 (firstPeriodFails).
  const double wCap = n > kTermCap ? grown + totals.value(0, kTermCap) : 0.0;
  const bool capSkippable = wCap >= 0;  // and e.fallingBeyondCap(), asked at the first failure beyond 701
  // Short rings have short plans: nothing to overlap.
  const int lanes = n < kLanesFrom ? 1 : kLanes;
  // Whether ranges of horizons may be ruled out at once (horizonsFail).
  // (e.boundable() is asked last: it settles the properties of F.)
  const bool rangesIf = plain && A[0] >= 0 && A[0] < HUGE_VAL;
  // The last candidate run to its failure: its horizon, that period
  // (sameSteps), and whether it failed clearly (clearFailure).
  int refLength = 0, refFail = 0;
  bool refClear = false;
  // Its assets at periods 50 j (j < refMarked): a later candidate that takes
  // its steps up to some period starts there (sharedPrefix).
  double* marks = totals.failedMarks.data();
  int refMarked = 0;
  // With monotone factors and income values, every horizon from sameLow up
  // to refLength takes refLength's steps (sameFrom).
  auto monotone = [&] { return plain && e.boundable(); };
  int sameLow = n + 1;
  // The size of the next range to try, and how many candidates to visit
  // before another try once ranges have stopped being shown to fail (each
  // such stop doubles the wait, so that where the bounds do not hold the
  // tries cost little).
  int range = kRangeFirst, wait = 0, misses = 0;
  bool missed = false;
  // First-block failures: a candidate that starts consuming cStar or more
  // fails by period fStar (FirstBlock).
  FirstBlock block(e, finite);
  // Horizons whose income value is infinite fail at once (firstInfinite).
  int next = std::min(n, firstInfinite(e, totals, grown, d) - 1);
  // The horizon expected is planned alongside the bound of those above it:
  // what it found is used if it is the first candidate run (below).
  Alongside hinted;
  int hintedLength = 0;
  if (rangesIf && hint >= 1 && next - hint >= kRangeLeast && e.boundable()) {
    hinted = horizonsFailAlongside(e, X, hint + 1, next, b, totals, n, A, C, keptPart(hint, kept, plain));
    h.hinted = hinted.shown ? 1 : -1;
    if (hinted.shown) next = hintedLength = hint;
  }
  // The first candidate run goes alone: it is often the one accepted (the
  // ring's or the hint's whole length), and then it is stored as it runs.
  int batch = 1;
  while (h.length == 0) {
    int L[kLanes], count = 0;
    while (next >= 1 && count < batch) {
      // Most candidates fail their first period: passed over in a tight loop.
      for (;;) {
        while (next > kTermCap && firstPeriodFails(e, d, wCap, next))
          next = next > kTermCap + 1 && capSkippable && e.fallingBeyondCap() ? kTermCap + 1 : next - 1;  // 700 next
        if (next > kTermCap && block.fails(e.F[next] * wCap, next)) {
          --next;
          continue;
        }
        break;
      }
      if (next <= kTermCap) {
        const double* first = totals.upto(0, next);  // the income values of every horizon from `next` down
        for (;;) {
          if (e.F.complete()) {  // (the same test, without looking for factors not yet read)
            while (next > 1 && d - e.F.read(next) * (grown + first[next]) < 0) --next;
          } else {
            while (next > 1 && d - e.F[next] * (grown + first[next]) < 0) --next;  // firstPeriodFails
          }
          if (next > 1 && block.fails(e.F[next] * (grown + first[next]), next)) {
            --next;
            continue;
          }
          break;
        }
      }
      --wait;
      if (refFail > 0 && refFail < next &&
          (monotone() ? next >= sameLow : sameSteps(e, totals, refLength, next, refFail))) {
        --next;  // fails where refLength did
        continue;
      }
      if (count == 0 && rangesIf && refClear && refFail >= kFarFailure && wait <= 0 && e.boundable()) {
        // The longest range from `next` down that can be shown to fail, by
        // halving (the accepted horizon, and those below it, never can be),
        // the first one down to the horizon expected.
        bool shown = false;
        for (;;) {
          const int lo = std::max(2, next - range + 1);
          if (next - lo + 1 < kRangeLeast) break;
          if (horizonsFail(e, X, lo, next, b, A[0], totals, refFail + kRangeReach)) {
            next = lo - 1;  // >= 1
            shown = true;
            if (!missed) range *= 2;
            break;
          }
          missed = true;
          if (range <= kRangeLeast) {
            wait = kRangeLeast << std::min(misses++, 20);
            break;
          }
          range /= 2;
        }
        if (shown) continue;
      }
      L[count++] = next--;
    }
    // While candidates fail within the first block they cost a few periods
    // each, and each failure may rule out the next ones (FirstBlock): one at
    // a time. Longer plans run side by side.
    batch = refFail > 0 && refFail <= kRecomputeEvery ? 1 : lanes;
    if (count == 1) {
      int fail = 0;
      const bool planned = L[0] == hintedLength;  // its plan was begun alongside the bound
      hintedLength = 0;
      int from = planned ? hinted.ran : 0;
      if (!planned && refMarked > 0) {
        from = sharedPrefix(e, totals, refLength, L[0],
                            std::min({refFail - 1, L[0] - 1, (refMarked - 1) * kRecomputeEvery}));
        A[from] = marks[from / kRecomputeEvery];
      }
      bool firstBlockRun = false;  // A[0..50] and C[0..49] hold the plan's first block, run and passed
      if (!planned && from == 0) {
        // Its first block alone, in a tight loop: most candidates end there.
        const double c0 = e.F[L[0]] * (grown + totals.value(0, L[0]));
        fail = FirstBlock::run(e, X, L[0], b, c0, A, C);
        if (fail > 0) {
          block.failed(c0, fail);
          refLength = L[0];
          refFail = fail;
          refClear = false;  // (ranges are bounded only past failures this late: kFarFailure)
          if (monotone()) sameLow = refLength;
          marks[0] = A[0];
          refMarked = 1;
          continue;
        }
        if (L[0] <= kRecomputeEvery) {  // run to its end
          h.length = L[0];
          h.stored = true;
          h.spoiled = 0;
          continue;
        }
        from = kRecomputeEvery;
        firstBlockRun = true;
      }
      if (planned && hinted.failed ? (fail = hinted.fail, false)
                                   : acceptsKeeping(e, X, L[0], b, totals, A, C, &fail, kept, plain, from)) {
        h.length = L[0];                                   // h.hinted stays
        h.stored = planned || from == 0 || firstBlockRun;  // (a plan begun at a shared period lacks its first periods)
        h.spoiled = 0;
      } else {
        refLength = L[0];
        refFail = fail;
        refClear = clearFailure(A[fail], C[fail - 1], X[(b + fail - 1) % n]);
        if (monotone()) sameLow = refFail >= kFarFailure ? sameFrom(e, totals, refLength, refFail) : refLength;
        // Its marks: those before a shared `from` are the ones already kept.
        for (int j = planned || firstBlockRun ? 0 : from / kRecomputeEvery; j * kRecomputeEvery < fail; ++j)
          marks[j] = A[j * kRecomputeEvery];
        refMarked = (fail - 1) / kRecomputeEvery + 1;
      }
    } else {
      int failedAt[kLanes];
      bool clearly[kLanes];
      int from = 0;  // all of them take the failed candidate's steps up to here
      if (refMarked > 0) {
        from = std::min(refFail - 1, (refMarked - 1) * kRecomputeEvery);
        for (int l = 0; l < count && from > 0; ++l)
          from = sharedPrefix(e, totals, refLength, L[l], std::min(from, L[l] - 1));
      }
      const double aFrom = from > 0 ? marks[from / kRecomputeEvery] : A[0];
      const int l = longestAccepted(e, X, L, count, b, aFrom, totals, &h.spoiled, failedAt, clearly, from, marks);
      if (l < count) {
        h.length = L[l];  // (h.spoiled set by longestAccepted)
      } else {
        if (from == 0)
          for (int k = 0; k < count; ++k)
            if (failedAt[k] > 0) block.failed(e.F[L[k]] * (grown + totals.value(0, L[k])), failedAt[k]);
        refLength = L[count - 1];  // the shortest: the nearest to the candidates still to come
        refFail = failedAt[count - 1];
        refClear = clearly[count - 1];
        if (monotone()) sameLow = refFail >= kFarFailure ? sameFrom(e, totals, refLength, refFail) : refLength;
        refMarked = (refFail - 1) / kRecomputeEvery + 1;  // (marked from `from` on by longestAccepted)
      }
    }
  }
  return h;
}

}  // namespace ringpath

#endif
