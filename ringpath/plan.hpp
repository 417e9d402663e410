// The arithmetic of one segment plan of the borrowing-limited pass: the one
// step that every way of running a plan takes (planStep), and the ways of
// running one, tested or replayed, from the tables of the call (economy.hpp)
// and of its start (totals.hpp). Every plan, so every pass, is bit for bit
// that of the straightforward pass (tests/ringpath/reference.hpp).
#ifndef RINGTOOLS_RINGPATH_PLAN_HPP
#define RINGTOOLS_RINGPATH_PLAN_HPP

#include "common/fp.hpp"
// fp.hpp first: it fixes how the arithmetic below is compiled.
#include "common/hints.hpp"
#include "ringpath/economy.hpp"
#include "ringpath/ring.hpp"
#include "ringpath/totals.hpp"

namespace ringpath {

// One period of `lanes` plans side by side, lane j from assets a[j] with
// income y: the period's consumption into c[j], then the assets after the
// period into a[j]. At a recomputation consumption is the share F[left[j]]
// of the wealth R*a[j] + h[j], h[j] the income value of the left[j] periods
// still to go; in between it is the consumption of the period before, in
// c[j], grown by G (left and h are then not read). Every way of running a
// plan (simulateSegmentTabled, replaySegment, the lanes of longestAccepted)
// takes this step and no other, so the plan accepted, the plan stored and
// the plan replayed are the same bits. (All consumptions first, then all
// assets: the lanes' independent operations stay side by side.)
// Failures this far into a plan are worth ranges and shared steps; a plan
// that fails sooner costs little to run again, as most do on ordinary income.
constexpr int kFarFailure = 2 * kRecomputeEvery;

template <int lanes>
inline void planStep(Economy& e, bool recompute, const int* left, const double* h, double y, double* a, double* c) {
  for (int j = 0; j < lanes; ++j) c[j] = recompute ? e.F[left[j]] * (e.R * a[j] + h[j]) : c[j] * e.G;
  for (int j = 0; j < lanes; ++j) a[j] = e.R * a[j] + y - c[j];
}

// Rounding to nearest errs by at most u = 2^-53 of the result, relative, and
// where the result is subnormal by at most 2^-1075 absolute (the smallest
// double is 2^-1074; a sum or difference that is subnormal is exact, a
// product or quotient is not). Plans of consumption decaying to 1e-320 lose
// every relative bound there, so every bound on a plan's rounding adds this,
// for each step of each plan it bounds: a step rounds a handful of products,
// 2^-1066 covers 2^9 of them, and the bound's own products near 0 as well.
constexpr double kTiny = 0x1p-1066;

// A plan of L periods from position b of X run one period at a time from
// period `from` (a recomputation, 50 j) with assets A[from]: the consumption
// of each period into C, the assets after it into A. value(j, left, p) is
// the income value at the j-th recomputation (period 50 j, at position p,
// `left` periods still to go). The plans tested and the plans replayed are
// this one step around planStep, so a replay repeats a tested plan's
// numbers to the bit when its income values are the same; a plan carried on
// from a recomputation is the plan run from its start (consumption there
// depends on the assets alone).
template <class Value>
struct PlanCursor {
  PlanCursor(Economy& economy, const double* income, int horizon, int b, Value v, double* assets, double* consumption,
             int from = 0)
      : e(economy), X(income), L(horizon), value(v), A(assets), C(consumption), i(from), a(assets[from]) {
    p = b + from;  // from <= L <= n
    if (p >= e.n) p -= e.n;
  }
  // Runs period i; with Tested, false if the assets after it are below 0
  // and tested (A[1..L-1]; those after the last period belong to the next
  // segment's choice). Then i is the period whose assets failed.
  template <bool Tested>
  RINGTOOLS_ALWAYS_INLINE bool step() {
    if (untilRecompute == 0) {  // i % 50 == 0: consumption from wealth
      const int left = L - i;
      const double h = value(i / kRecomputeEvery, left, p);
      planStep<1>(e, true, &left, &h, X[p], &a, &c);
      untilRecompute = kRecomputeEvery;
    } else {
      planStep<1>(e, false, nullptr, nullptr, X[p], &a, &c);
    }
    --untilRecompute;
    C[i] = c;
    A[++i] = a;
    if (++p == e.n) p = 0;
    return !(Tested && i < L && a < 0);
  }

  Economy& e;
  const double* X;
  int L;
  Value value;
  double* A;
  double* C;
  int i;  // the next period to run
  double a, c = 0.0;
  int p;
  int untilRecompute = 0;
};

// Periods from..upto-1 (upto <= L; `from` a recomputation) of that plan.
// With Tested the plan stops at the first of A[1..L-1] below 0 and returns
// false, that period into *failedAt when given.
template <bool Tested, class Value>
inline bool runPlan(Economy& e, const double* X, int L, int b, int upto, Value value, double* A, double* C,
                    int* failedAt, int from = 0) {
  PlanCursor<Value> plan(e, X, L, b, value, A, C, from);
  while (plan.i < upto) {
    if (!plan.template step<Tested>()) {
      if (failedAt) *failedAt = plan.i;
      return false;
    }
  }
  return true;
}

// The plan of L >= 1 periods from position b, with the income values from
// `totals` (started at b) and the factors of `e`: fills C[0..L-1] and A[1..L]
// from A[0]; returns false (and stops) if some A[1..L-1] < 0, with that
// period into *failedAt when given.
inline bool simulateSegmentTabled(Economy& e, const double* X, int L, int b, SegmentTotals& totals, double* A,
                                  double* C, int* failedAt = nullptr) {
  return runPlan<true>(
      e, X, L, b, L, [&](int j, int left, int) { return totals.planValue(j, left); }, A, C, failedAt);
}

// Periods from..upto-1 of that plan (`from` a recomputation, A[from] given),
// tested as simulateSegmentTabled tests them.
inline bool simulateSegmentPart(Economy& e, const double* X, int L, int b, int from, int upto, SegmentTotals& totals,
                                double* A, double* C, int* failedAt = nullptr) {
  return runPlan<true>(
      e, X, L, b, upto, [&](int j, int left, int) { return totals.planValue(j, left); }, A, C, failedAt, from);
}

// Periods from..upto-1 (upto <= L, `from` a recomputation) of a kept plan of
// L periods from position b, A[from] given, with simulateSegmentTabled's arithmetic (the income values H,
// or when H is null the sums themselves, are the same direct sums of at most
// 700 terms) but no test: a plan already accepted, replayed.
inline void replaySegment(Economy& e, const double* X, int L, int b, int upto, const double* H, double* A, double* C,
                          int from = 0) {
  runPlan<false>(
      e, X, L, b, upto, [&](int j, int left, int p) { return H ? H[j] : ringSum(e.n, left, X, e.W.data(), p); }, A, C,
      nullptr, from);
}
}  // namespace ringpath

#endif
