// Candidate horizons run side by side: several plans' chains of dependent
// steps keep the arithmetic units busy.
#ifndef RINGTOOLS_RINGPATH_LANES_HPP
#define RINGTOOLS_RINGPATH_LANES_HPP

#include "common/fp.hpp"
// fp.hpp first: it fixes how the arithmetic below is compiled.
#include "ringpath/cuts/range_bound.hpp"
#include "ringpath/cuts/spoiled.hpp"
#include "ringpath/plan.hpp"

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
// for the plan accepted, 0 if it was run to its end. failedAt[l] gets the
// period whose assets made plan l fail, 0 if it did not, and clearly[l]
// whether they were clearly below 0 (clearFailure). The plans may start at
// period `from` (a recomputation) with assets a0 there, all of them, when
// they take the same steps up to it (sharedPrefix); marks[i / 50] gets the
// shortest plan's assets at each recomputation i it reaches.
inline int longestAccepted(Economy& e, const double* X, const int* L, int count, int b, double a0,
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

}  // namespace ringpath

#endif
