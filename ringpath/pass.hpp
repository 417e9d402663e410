// The borrowing-limited pass once around the ring: segments of unconstrained
// plans whose consumption grows by G per period, each as long as its assets
// stay non-negative.
//
// A segment's plan is computed from tables of the call and of its start
// (ringpath/plan.hpp), its horizon found by a search that skips the
// candidates that must fail (ringpath/search.hpp), and the passes of one
// profile's start search share their segments (ringpath/kept.hpp): one met
// again is replayed, and a pass that joins a chain whose assets turn NaN or
// +Inf stops when it may. Every plan, so every pass, is bit for bit that of
// the straightforward pass (tests/ringpath/reference.hpp).
#ifndef RINGTOOLS_RINGPATH_PASS_HPP
#define RINGTOOLS_RINGPATH_PASS_HPP

#include "common/fp.hpp"
// fp.hpp first: it fixes how the arithmetic below is compiled.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "common/interrupt.hpp"
#include "common/polled.hpp"
#include "ringpath/kept.hpp"
#include "ringpath/plan.hpp"
#include "ringpath/search.hpp"

namespace ringpath {

// Scratch of the passes over one profile: the segment plan being run, the
// running totals of its start, the segments kept for replay, and whether the
// profile's incomes are all finite and >= 0 (plainIncome, found on its first pass).
struct PassScratch : KeptSegments {
  // With `stop` given, every table of n entries is written between looks at
  // it; the caller asks stop->wasRequested() before using the scratch.
  explicit PassScratch(int n, common::Stop* stop = nullptr) : KeptSegments(n, stop), totals(n, stop) {
    if (!common::resizePolled(A, static_cast<std::size_t>(n) + 1, 0.0, stop)) return;
    common::resizePolled(C, static_cast<std::size_t>(n), 0.0, stop);
  }
  std::vector<double> A, C;
  SegmentTotals totals;
  const double* profile = nullptr;  // the profile `plain` was found for
  bool plain = false;
  bool finite = false;  // every income finite
  // Where the segment planned last ended (-1: none yet): passes of one
  // profile's search tend to take the same ends (a large income, the end of
  // the ring), so it is the horizon tried first (HorizonSearch::find's hint).
  int lastEnd = -1;
  // Hints shown right less those not, since the profile's first pass: below
  // -8 they are no longer tried (they cost a bounded plan each).
  int hintScore = 0;
  // Whether the last pass planned skipped periods of replayed segments (it
  // could yet be refused): only its assets at each segment's end, and at its
  // own end, were written (planPass).
  bool partial = false;

  // A new profile: nothing planned or known yet. Returns false, unfinished,
  // once `stop` was requested.
  bool forget(common::Stop& stop) {
    totals.forgetProfile();
    profile = nullptr;
    lastEnd = -1;
    hintScore = 0;
    return KeptSegments::forget(stop);
  }
};

// What a pass meets from its period t: a segment of `length` periods, or, when
// `spoiled` > 0, the news that the pass's assets are spoiled that many
// periods on, within the pass.
struct SegmentRun {
  int length;
  int spoiled;
  bool skipped = false;  // only the assets the pass takes from it are in s.A (at min(length, periods left))
};

// The segment of the pass from its period t at position pos with assets a0:
// the kept one replayed, or else the longest accepted horizon planned and
// kept; its plan (the periods the pass has left) into s.A and s.C. With
// `mayStop`, a segment whose chain's assets are spoiled within the pass is
// reported as such, and its plan then need not be run.
inline SegmentRun runSegment(Economy& e, const double* X, int t, int pos, double a0, PassScratch& s, bool mayStop) {
  const int left = e.n - t;  // periods the pass has left
  double* A = s.A.data();
  double* C = s.C.data();
  A[0] = a0;
  const int known = s.find(pos, a0);
  int length = 0;
  if (known >= 0) {
    const KeptSegments::Segment& kept = s.segments[static_cast<std::size_t>(known)];
    length = kept.length;
    s.ran(known, t);
    // The chain from here is the one seen before: if its assets spoil within
    // this pass, so do this pass's.
    if (mayStop && kept.spoiled > 0 && kept.spoiled <= left) return SegmentRun{length, kept.spoiled};
    const int upto = length < left ? length : left;
    const double* H = s.incomeValues(e, X, known, pos, s.totals);
    double* marks = mayStop ? s.marksOf(known) : nullptr;
    if (marks != nullptr) {
      // A pass that may yet be refused needs only the assets at `upto`: the
      // replay runs from the segment's last mark before it, and marks the
      // periods 50 j it passes.
      const int from = std::min(s.segments[static_cast<std::size_t>(known)].marked - 1, upto / kRecomputeEvery);
      A[from * kRecomputeEvery] = marks[from];
      replaySegment(e, X, length, pos, upto, H, A, C, from * kRecomputeEvery);
      s.mark(known, A, upto);
      return SegmentRun{length, isSpoiled(A[upto], e.R) ? upto : 0, true};
    }
    replaySegment(e, X, length, pos, upto, H, A, C);
  } else {
    s.totals.start(X, e.W.data(), pos);
    const int hint = s.lastEnd < 0 || s.hintScore < -8 ? 0 : s.lastEnd > pos ? s.lastEnd - pos : s.lastEnd + e.n - pos;
    const Horizon h = longestHorizon(e, X, pos, s.totals, A, C, ProfileTraits{s.plain, s.finite}, hint, left);
    length = h.length;
    s.hintScore += h.hinted;
    s.lastEnd = static_cast<int>((static_cast<long long>(pos) + length) % e.n);
    const int k = s.keep(pos, a0, length);
    s.ran(k, t);
    // The accepted plan's assets spoil within the pass: so do the pass's.
    if (mayStop && h.spoiled > 0 && h.spoiled <= left) return SegmentRun{length, h.spoiled};
    if (!h.stored) simulateSegmentTabled(e, X, length, pos, s.totals, A, C);  // the accepted plan, stored
    s.mark(k, A, length < left ? length : left);
  }
  // Within a segment spoiled assets stay so, so the last assets the pass
  // takes from it show whether any of them are.
  const int last = length < left ? length : left;
  return SegmentRun{length, mayStop && isSpoiled(A[last], e.R) ? last : 0};
}

// Copies the first periods of a segment plan of len periods into the pass at
// period t, as many as the pass has left, and the assets after the last one copied.
inline void keepSegment(int n, int t, int len, const double* Atmp, const double* Ctmp, double* Aout, double* Cout) {
  // A segment may reach into the next turn; only the pass's periods count.
  const int c = std::min(len, n - t);
  std::copy(Atmp, Atmp + c, Aout + t);
  std::copy(Ctmp, Ctmp + c, Cout + t);
  Aout[t + c] = Atmp[c];
}

// The borrowing-limited pass of n periods from position k with zero assets:
// Aout[0..n] (assets at the start of each period, then after the last) and
// Cout[0..n-1], in pass order. Returns false, the pass unfinished, when `stop`
// is requested (asked once per segment: a segment costs at most a few times n
// operations). `s` belongs to the profile X: forget() it before another profile.
//
// With `refused` given, the pass may end early, unfinished, once its end is
// sure to be refused (its assets became NaN or +Inf: isSpoiled), and then
// *refused is set; a pass that is run to its end leaves *refused false. It
// may also leave the periods of segments it replays unwritten (s.partial):
// Aout[n] is its end all the same, and a pass to keep is planned again
// without `refused`.
inline bool planPass(Economy& e, const double* X, int k, PassScratch& s, double* Aout, double* Cout, common::Stop& stop,
                     bool* refused = nullptr) {
  const int n = e.n;
  Aout[0] = 0.0;
  if (refused) *refused = false;
  if (s.profile != X) {
    s.profile = X;
    s.plain = plainIncome(n, X);
    s.finite = s.plain || finiteIncome(n, X);
  }
  s.startPass();
  s.partial = false;
  for (int t = 0, pos = k; t < n;) {
    if (stop.requested()) return false;
    const SegmentRun run = runSegment(e, X, t, pos, Aout[t], s, refused != nullptr);
    if (run.spoiled > 0) {
      s.markSpoiled(t + run.spoiled);
      *refused = true;
      return true;
    }
    if (run.skipped) {
      Aout[t + std::min(run.length, n - t)] = s.A[static_cast<std::size_t>(std::min(run.length, n - t))];
      s.partial = true;
    } else {
      keepSegment(n, t, run.length, s.A.data(), s.C.data(), Aout, Cout);
    }
    t = t + run.length;
    pos = (pos + run.length) % n;
  }
  return true;
}

}  // namespace ringpath

#endif
