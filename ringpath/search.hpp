// The horizon search of a segment: from its first position and assets, the
// longest horizon whose plan keeps the assets non-negative up to its end
// (tested before its last period). Candidates are tried longest first; each
// one is asked of the cuts below, in this order, and run only when none
// rules it out. Every cut gives the bits of running every candidate
// (tests/ringpath/reference.hpp); each is argued in its file.
//
// clang-format off
//   cut (file)              assumes                    skips                          held by (tests/ringpath/)
//   infinite income value   factors finite and > 0,    horizons whose income value    search_test: Families...
//     (cuts/first_period)   R*a0 finite                is +Inf (they fail at once)
//   first period            -                          candidates whose first period  fastpath_test: Passes...
//     (cuts/first_period)                              fails, in a tight loop
//   past 700 periods        factors finite, falling    from a failure beyond 701      search_test: HorizonsSkipped...
//     (cuts/first_period)   beyond 700; wealth >= 0    straight to 700
//   first block             R, G finite and > 0,       candidates starting to         search_test: FirstBlock...
//     (cuts/first_block)    incomes finite             consume at least what one
//                                                      that failed in its first 50
//                                                      periods did
//   same steps              - (monotone tables: runs   candidates that read the       search_test: Families...,
//     (cuts/same_steps)     found by halving)          failed one's factor and        SharedPrefixes...
//                                                      income values
//   shared prefix           -                          the periods a candidate        search_test: SharedPrefixes...
//     (cuts/same_steps)                                shares with the failed one
//   ranges                  incomes finite and >= 0,   ranges of candidates that a    search_test: RangesAtTheEdge...,
//     (cuts/range_bound)    F falling, R, G > 0,       bound shows all fail           ConsumptionDecaying...
//                           a0 >= 0
//   hinted range            as ranges                  every horizon above the one    search_test: SpikeFamily...
//     (cuts/range_bound)                               the last segment suggests
//   tail                    as ranges                  a plan's periods beyond the    search_test: Tails...
//     (cuts/tail)                                      pass, shown to hold
//   spoiled assets          R >= 0 for +Inf            the rest of a plan whose       search_test: Families...
//     (cuts/spoiled)                                   assets are NaN or +Inf
// clang-format on
//
// The first three cost a few operations a candidate and run always. The
// others keep state only the search of a segment that reaches them makes:
// on ordinary income most candidates fail in their first period or block,
// and the search never goes beyond the first four cuts and a tight run of
// the first block (FirstBlock::run); the others wake when candidates fail
// late (kFarFailure) or the profile allows their bounds (plainIncome).
// tools/mutants.sh drops or moves each bound's rounding allowance in turn
// and checks that the tests named here notice.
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

// What the search of a segment knows of its profile.
struct ProfileTraits {
  bool plain = false;   // every income finite and >= 0 (plainIncome)
  bool finite = false;  // every income finite (finiteIncome)
};

// The search of the segment from position b with assets A[0] (totals
// started at b); A and C are its scratch.
class HorizonSearch {
 public:
  HorizonSearch(Economy& e, const double* X, int b, SegmentTotals& totals, double* A, double* C, ProfileTraits traits)
      : e_(e),
        X_(X),
        b_(b),
        totals_(totals),
        A_(A),
        C_(C),
        traits_(traits),
        grown_(e.R * A[0]),
        d_(grown_ + X[b]),
        wCap_(e.n > kTermCap ? grown_ + totals.value(0, kTermCap) : 0.0),
        lanes_(e.n < kLanesFrom ? 1 : kLanes),
        rangesIf_(traits.plain && A[0] >= 0 && A[0] < HUGE_VAL),
        block_(e, traits.finite),
        ref_(totals) {}

  // The longest accepted horizon. `hint`: the horizon expected, if any (0:
  // none): all those above it are first tried as one range; `kept`: the
  // periods of the plan the pass keeps (0: all), beyond which a plan may be
  // accepted without running it (acceptsKeeping).
  Horizon find(int hint, int kept) {
    kept_ = kept;
    Horizon h;
    // Horizons whose income value is infinite fail at once (firstInfinite).
    int next = std::min(e_.n, firstInfinite(e_, totals_, grown_, d_) - 1);
    if (rangesIf_ && hint >= 1 && next - hint >= kRangeLeast && e_.boundable()) {
      // The horizon expected is planned alongside the bound of those above
      // it: what it found is used if it is the first candidate run.
      hinted_ =
          horizonsFailAlongside(e_, X_, hint + 1, next, b_, totals_, e_.n, A_, C_, keptPart(hint, kept, traits_.plain));
      h.hinted = hinted_.shown ? 1 : -1;
      if (hinted_.shown) next = hintedLength_ = hint;
    }
    // The first candidate goes alone: it is often the one accepted (the
    // ring's or the hint's whole length), and then it is stored as it runs.
    // While candidates fail within the first block they cost a few periods
    // each, and each failure may rule out the next ones: one at a time.
    // Longer plans run side by side.
    int batch = 1;
    while (h.length == 0) {
      int L[kLanes], count = 0;
      while (next >= 1 && count < batch) {
        next = passOverFirstPeriods(next);
        ranges_.visit();
        // (A candidate that takes the steps of one that failed in its first
        // block starts consuming what that one did: the first block has
        // ruled it out, or it is short and cheap.)
        if ((ref_.fail > kRecomputeEvery || !block_.on()) &&
            ref_.takesItsSteps(e_, totals_, next, [this] { return monotone(); })) {
          --next;  // fails where the failed candidate did
          continue;
        }
        if (count == 0 && rangesIf_ && ref_.clear && ref_.fail >= kFarFailure && ranges_.due() && e_.boundable()) {
          const int below = ranges_.below(e_, X_, next, b_, A_[0], totals_, ref_.fail + kRangeReach);
          if (below < next) {
            next = below;  // next..below+1 all fail
            continue;
          }
        }
        L[count++] = next--;
      }
      batch = ref_.fail > 0 && ref_.fail <= kRecomputeEvery ? 1 : lanes_;
      if (count == 1)
        runOne(L[0], h);
      else
        runSideBySide(L, count, h);
    }
    return h;
  }

 private:
  // With monotone factors and income values the runs of horizons that take
  // a failed candidate's steps are found by halving (sameFrom).
  bool monotone() {
    if (monotone_ < 0) monotone_ = traits_.plain && e_.boundable() ? 1 : 0;
    return monotone_ == 1;
  }

  // The first candidate from `next` down that passes its first period and is
  // not ruled out by the first block: most candidates fail there, and are
  // passed over in tight loops.
  RINGTOOLS_ALWAYS_INLINE int passOverFirstPeriods(int next) {
    const bool capSkippable = wCap_ >= 0;  // and e.fallingBeyondCap(), asked at the first failure beyond 701
    for (;;) {
      while (next > kTermCap && firstPeriodFails(e_, d_, wCap_, next)) {
        next = next > kTermCap + 1 && capSkippable && e_.fallingBeyondCap() ? kTermCap + 1 : next - 1;  // 700 next
        // Without the skip (the factors' properties unsettled when Ctrl-C
        // came, say) a ring of 10^7 periods has as many candidates here,
        // each a pow call when its factor is first read: seconds. So the
        // call's Stop is asked every 2^16 of them, and once it was requested
        // the search ends with the one-period plan; the pass ends unfinished
        // at its next poll, and nothing it kept outlives the call.
        if ((++visited_ & 0xffff) == 0 && e_.interrupted()) return 1;
      }
      if (next > kTermCap) {
        c0_ = e_.F[next] * wCap_;
        c0For_ = next;
        if (block_.fails(c0_, next)) {
          --next;
          continue;
        }
      }
      break;
    }
    if (next > kTermCap) return next;
    const double* first = totals_.upto(0, next);  // the income values of every horizon from `next` down
    for (;;) {
      if (e_.F.complete()) {  // (the same test, without looking for factors not yet read)
        // (Locals, and one index for both tables: the tightest loop there is.)
        const std::uint64_t* F = e_.F.entries();
        const double d = d_, grown = grown_;
        std::ptrdiff_t k = next;
        while (k > 1 && d - LazySpendingFactors::readFrom(F, static_cast<int>(k)) * (grown + first[k]) < 0) --k;
        next = static_cast<int>(k);
      } else {
        while (next > 1 && d_ - e_.F[next] * (grown_ + first[next]) < 0) --next;  // firstPeriodFails
      }
      c0_ = e_.F[next] * (grown_ + first[next]);
      c0For_ = next;
      if (next > 1 && block_.fails(c0_, next)) {
        --next;
        continue;
      }
      return next;
    }
  }

  // Candidate L alone: its first block in a tight loop, then the rest from a
  // shared prefix or the hinted plan, with the tail shown where it can be.
  RINGTOOLS_ALWAYS_INLINE void runOne(int L, Horizon& h) {
    int fail = 0;
    const bool planned = L == hintedLength_;  // its plan was begun alongside the bound
    hintedLength_ = 0;
    int from = planned ? hinted_.ran : 0;
    // (A candidate that failed in its first block shares no later period.)
    if (!planned && ref_.marked > 0 && ref_.fail > kRecomputeEvery) {
      from = ref_.sharedWith(e_, totals_, L, L - 1);
      A_[from] = ref_.marks[from / kRecomputeEvery];
    }
    bool firstBlockRun = false;  // A[0..50] and C[0..49] hold the plan's first block, run and passed
    if (!planned && from == 0) {
      // Its first period's consumption, F[L] * (R*a0 + P[min(L, 700)]).
      const double c0 = c0For_ == L ? c0_ : e_.F[L] * (grown_ + totals_.value(0, L));
      fail = FirstBlock::run(e_, X_, L, b_, c0, A_, C_);
      if (fail > 0) {
        block_.failed(c0, fail);
        ref_.marks[0] = A_[0];
        ref_.failed(e_, totals_, L, fail, false, monotone());  // (not clear: ranges wait for failures this late)
        return;
      }
      if (L <= kRecomputeEvery) {  // run to its end
        accept(h, L, true);
        return;
      }
      from = kRecomputeEvery;
      firstBlockRun = true;
    }
    const bool passed = planned && hinted_.failed
                            ? (fail = hinted_.fail, false)
                            : acceptsKeeping(e_, X_, L, b_, totals_, A_, C_, &fail, kept_, traits_.plain, from);
    if (passed) {
      // (A plan begun at a shared period lacks its first periods.)
      accept(h, L, planned || from == 0 || firstBlockRun);
      return;
    }
    // Its marks: those before a shared `from` are the ones already kept.
    for (int j = planned || firstBlockRun ? 0 : from / kRecomputeEvery; j * kRecomputeEvery < fail; ++j)
      ref_.marks[j] = A_[j * kRecomputeEvery];
    const bool clearly = clearFailure(A_[fail], C_[fail - 1], X_[(b_ + fail - 1) % e_.n]);
    ref_.failed(e_, totals_, L, fail, clearly, monotone());
  }

  // Candidates L[0] > ... > L[count-1] side by side (longestAccepted), from
  // the period they all share with the failed candidate.
  void runSideBySide(const int* L, int count, Horizon& h) {
    int failedAt[kLanes];
    bool clearly[kLanes];
    int from = 0x7fffffff;
    for (int l = 0; l < count && from > 0; ++l) from = ref_.sharedWith(e_, totals_, L[l], std::min(from, L[l] - 1));
    if (from == 0x7fffffff) from = 0;
    const double aFrom = from > 0 ? ref_.marks[from / kRecomputeEvery] : A_[0];
    const int l =
        longestAccepted(e_, X_, L, count, b_, aFrom, totals_, &h.spoiled, failedAt, clearly, from, ref_.marks);
    if (l < count) {
      h.length = L[l];  // (h.spoiled set by longestAccepted)
      return;
    }
    if (from == 0)
      for (int k = 0; k < count; ++k)
        if (failedAt[k] > 0) block_.failed(e_.F[L[k]] * (grown_ + totals_.value(0, L[k])), failedAt[k]);
    // The shortest is the nearest to the candidates still to come (marked
    // from `from` on by longestAccepted).
    ref_.failed(e_, totals_, L[count - 1], failedAt[count - 1], clearly[count - 1], monotone());
  }

  static void accept(Horizon& h, int L, bool stored) {
    h.length = L;  // h.hinted stays
    h.stored = stored;
    h.spoiled = 0;
  }

  Economy& e_;
  const double* X_;
  int b_;
  SegmentTotals& totals_;
  double* A_;
  double* C_;
  ProfileTraits traits_;
  int kept_ = 0;
  // Every candidate's first period: R*a0, R*a0 + y, and the wealth of every
  // horizon of 700 periods or more.
  double grown_, d_, wCap_;
  int lanes_;      // short rings have short plans: nothing to overlap
  bool rangesIf_;  // whether ranges may be bounded at all (e.boundable() is asked last: it settles F)
  FirstBlock block_;
  FailedCandidate ref_;
  RangeTries ranges_;
  Alongside hinted_;
  int hintedLength_ = 0;
  int monotone_ = -1;     // monotone(), once asked
  unsigned visited_ = 0;  // candidates passed over beyond 700 periods
  // The consumption the candidate passOverFirstPeriods returned last, c0For_, starts with.
  double c0_ = 0.0;
  int c0For_ = 0;
};

// The longest horizon from position b with assets A[0] (totals started at b)
// whose plan simulateSegmentTabled accepts; A and C are its scratch (see
// HorizonSearch::find for hint and kept).
inline Horizon longestHorizon(Economy& e, const double* X, int b, SegmentTotals& totals, double* A, double* C,
                              ProfileTraits traits = {}, int hint = 0, int kept = 0) {
  return HorizonSearch(e, X, b, totals, A, C, traits).find(hint, kept);
}

}  // namespace ringpath

#endif
