// Candidates that take a failed candidate's steps: where the spending
// factor and the income value stop changing with the horizon, long
// candidates fail in one and the same way, or share all but their last
// periods.
#ifndef RINGTOOLS_RINGPATH_CUTS_SAME_STEPS_HPP
#define RINGTOOLS_RINGPATH_CUTS_SAME_STEPS_HPP

#include "common/fp.hpp"
// fp.hpp first: it fixes how the arithmetic below is compiled.
#include <algorithm>

#include "ringpath/economy.hpp"
#include "ringpath/plan.hpp"
#include "ringpath/totals.hpp"

namespace ringpath {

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
inline bool sameSteps(Economy& e, SegmentTotals& totals, int ref, int L, int fail) {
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
inline int sharedPrefix(Economy& e, SegmentTotals& totals, int ref, int L, int limit) {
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
inline int sameFrom(Economy& e, SegmentTotals& totals, int ref, int fail) {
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

// The candidate run last to its failure, as the search keeps it for the
// cuts above: its horizon, the period whose assets failed, whether they
// were clearly below 0 (clearFailure: only then are ranges bounded), and
// its assets at periods 50 j, j < marked (for sharedPrefix).
struct FailedCandidate {
  explicit FailedCandidate(SegmentTotals& totals) : marks(totals.failedMarks) {}
  int length = 0;
  int fail = 0;  // 0: none has failed yet
  bool clear = false;
  double* marks;
  int marked = 0;
  // With monotone tables, every horizon from sameLow up to `length` takes
  // its steps (sameFrom).
  int sameLow = 0x7fffffff;

  // Whether candidate L takes its steps up to its failure, and so fails
  // there too; monotone() says whether the tables are (asked only when
  // needed: it may settle the spending factors).
  template <class Monotone>
  bool takesItsSteps(Economy& e, SegmentTotals& totals, int L, Monotone&& monotone) const {
    return fail > 0 && fail < L && (monotone() ? L >= sameLow : sameSteps(e, totals, length, L, fail));
  }
  // The candidate of horizon L failed at period f (its marks are written by
  // the caller); with monotone tables the horizons that take its steps.
  void failed(Economy& e, SegmentTotals& totals, int L, int f, bool clearly, bool monotone) {
    length = L;
    fail = f;
    clear = clearly;
    if (monotone) sameLow = f >= kFarFailure ? sameFrom(e, totals, L, f) : L;
    marked = (f - 1) / kRecomputeEvery + 1;
  }
  // The period up to which candidate L may start from this one's marks
  // (0: from its own start), at most `limit`.
  int sharedWith(Economy& e, SegmentTotals& totals, int L, int limit) const {
    if (marked == 0) return 0;
    return sharedPrefix(e, totals, length, L, std::min({fail - 1, limit, (marked - 1) * kRecomputeEvery}));
  }
};

}  // namespace ringpath

#endif
