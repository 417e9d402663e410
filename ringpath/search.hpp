// The horizon search of a segment.
#ifndef RINGTOOLS_RINGPATH_SEARCH_HPP
#define RINGTOOLS_RINGPATH_SEARCH_HPP

#include "common/fp.hpp"
// fp.hpp first: it fixes how the arithmetic below is compiled.
#include <algorithm>
#include <cmath>

#include "ringpath/cuts/first_block.hpp"
#include "ringpath/cuts/first_period.hpp"
#include "ringpath/cuts/range_bound.hpp"
#include "ringpath/cuts/same_steps.hpp"
#include "ringpath/cuts/tail.hpp"
#include "ringpath/lanes.hpp"
#include "ringpath/plan.hpp"

namespace ringpath {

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
inline Horizon longestHorizon(Economy& e, const double* X, int b, SegmentTotals& totals, double* A, double* C,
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
