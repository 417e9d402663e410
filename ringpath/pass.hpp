// The borrowing-limited pass once around the ring: segments of unconstrained
// plans whose consumption grows by G per period, each as long as its assets
// stay non-negative.
//
// Every candidate horizon of a segment starts at the same position with the
// same assets, and the direct sum of L terms from a position is the L-th
// running total of one accumulation from there (capped at 700 terms). So one
// accumulation from the segment's first position gives the income value of
// every horizon, and likewise from each position 50, 100, ... periods on,
// where the rule is recomputed. The spending factors (1 - q) / (1 - q^left)
// depend on the call only. A candidate then costs a few operations per period
// it survives instead of a 700-term sum, and the numbers, so every plan, are
// bit for bit those of the straightforward pass (tests/ringpath/reference.hpp).
//
// The passes of one profile's start search also share work: segments met
// again are replayed (PassScratch), horizons that must fail their first
// period are not tried (firstPeriodFails, firstInfinite), and a pass whose
// assets turn NaN or +Inf stops when it may (spoils). Each cut is argued where
// it is made and tested against the reference (tests/ringpath/search_test.cpp).
#ifndef RINGTOOLS_RINGPATH_PASS_HPP
#define RINGTOOLS_RINGPATH_PASS_HPP

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "common/fp.hpp"
#include "common/growing.hpp"
#include "common/interrupt.hpp"
#include "ringpath/ring.hpp"

namespace ringpath {

// Inside a segment consumption is re-derived from wealth this often and only
// grown by G in between.
constexpr int kRecomputeEvery = 50;

// Share of wealth consumed now by a plan growing by q = G/R (in present value)
// over `left` >= 1 periods: (1 - q) / (1 - q^left), or its limit 1/left at q == 1.
inline double spendingFactor(double q, int left) {
  // At q == 1 the formula is 0/0; the limit spends the wealth evenly.
  if (q == 1.0) return 1.0 / static_cast<double>(left);
  const double e = std::pow(q, static_cast<double>(left));
  return (1.0 - q) / (1.0 - e);
}

// What every pass of a call shares: the ring length, the interest and growth
// factors, the discount vector W (n weights) and the spending factor
// F[left] = spendingFactor(G / R, left) of every horizon left = 1..n.
struct Economy {
  int n = 0;
  double R = 0.0;
  double G = 0.0;
  std::vector<double> W;
  std::vector<double> F;
  // Whether F[701..n] is finite and non-increasing (see firstPeriodFails).
  bool fallingBeyondCap = false;
  // Whether every F[1..n] is finite and > 0 (see firstInfinite).
  bool positiveFactors = false;

  // Whether the tables are complete (an Economy built with a Stop may not be).
  bool ready = false;

  Economy() = default;
  // The tables of a call. With `stop` given it is asked every kPollEvery
  // horizons (n pow calls take seconds for the longest rings), and the
  // tables are left unfinished, ready false, once it was requested.
  Economy(int periods, double interest, double growth, common::Stop* stop = nullptr)
      : n(periods), R(interest), G(growth), W(periods), F(periods + 1) {
    if (!common::discountVector(n, R, W.data(), stop)) return;
    const double q = G / R;
    F[0] = 0.0;  // never used: a plan has at least one period left
    positiveFactors = true;
    fallingBeyondCap = n > kTermCap + 1;
    for (int from = 1, to = 1; from <= n; from = to) {
      if (stop != nullptr && stop->requested()) return;
      to = n + 1 - from > common::kPollEvery ? from + common::kPollEvery : n + 1;
      for (int left = from; left < to; ++left) {
        F[left] = spendingFactor(q, left);
        positiveFactors = positiveFactors && std::isfinite(F[left]) && F[left] > 0;
        if (left > kTermCap)
          fallingBeyondCap =
              fallingBeyondCap && std::isfinite(F[left]) && (left == kTermCap + 1 || F[left - 1] >= F[left]);
      }
    }
    ready = true;
  }
};

// P[T] = ringSum(n, T, X, W, s) for T = 0..min(n, 700), from one accumulation.
inline void ringTotals(int n, const double* X, const double* W, int s, double* P) {
  const int T = n < kTermCap ? n : kTermCap;
  double sum = 0.0;
  int p = s;
  P[0] = sum;
  for (int i = 0; i < T; ++i) {
    sum = sum + W[i] * X[p];
    P[i + 1] = sum;
    if (++p == n) p = 0;
  }
}

// Running totals (ringTotals) from the positions b + 50 j (round the ring) of
// one segment start b, each accumulated when a candidate first reaches it.
class SegmentTotals {
 public:
  explicit SegmentTotals(int n)
      : n_(n),
        width_((n < kTermCap ? n : kTermCap) + 1),
        // Not cleared: a row is read only after it was written (stamp_).
        rows_(new double[static_cast<std::size_t>(points(n)) * static_cast<std::size_t>(width_)]),
        stamp_(static_cast<std::size_t>(points(n)), 0) {}

  // Number of positions of a segment at which the rule can be recomputed.
  static int points(int n) { return n < 1 ? 0 : (n - 1) / kRecomputeEvery + 1; }

  // A new segment start b (0 <= b < n) of profile X with weights W: no row is valid any more.
  void start(const double* X, const double* W, int b) {
    X_ = X;
    W_ = W;
    b_ = b;
    if (++current_ == 0x7fffffff) {  // stamps about to repeat: clear them once
      for (int& s : stamp_) s = 0;
      current_ = 1;
    }
  }
  // Totals from position b + 50 j; j * 50 < n.
  const double* at(int j) {
    double* row = rows_.get() + static_cast<std::size_t>(j) * static_cast<std::size_t>(width_);
    if (stamp_[static_cast<std::size_t>(j)] != current_) {
      const int offset = j * kRecomputeEvery;
      ringTotals(n_, X_, W_, offset < n_ - b_ ? b_ + offset : b_ + offset - n_, row);
      stamp_[static_cast<std::size_t>(j)] = current_;
    }
    return row;
  }

 private:
  int n_;
  int width_;
  std::unique_ptr<double[]> rows_;
  std::vector<int> stamp_;  // row j holds the totals of this start when stamp_[j] == current_
  int current_ = 0;
  const double* X_ = nullptr;
  const double* W_ = nullptr;
  int b_ = 0;
};

// The plan of L >= 1 periods from position b, with the income values from
// `totals` (started at b) and the factors of `e`: fills C[0..L-1] and A[1..L]
// from A[0]; returns false (and stops) if some A[1..L-1] < 0.
inline bool simulateSegmentTabled(const Economy& e, const double* X, int L, int b, SegmentTotals& totals, double* A,
                                  double* C) {
  int p = b;
  for (int i = 0, untilRecompute = 0; i < L; ++i, --untilRecompute) {
    if (untilRecompute == 0) {  // i % 50 == 0: consumption from wealth
      const int left = L - i;
      const double h = totals.at(i / kRecomputeEvery)[left < kTermCap ? left : kTermCap];
      C[i] = e.F[left] * (e.R * A[i] + h);
      untilRecompute = kRecomputeEvery;
    } else {
      C[i] = C[i - 1] * e.G;
    }
    A[i + 1] = e.R * A[i] + X[p] - C[i];
    // The assets after the last period belong to the next segment's choice.
    if (i + 1 < L && A[i + 1] < 0) return false;
    if (++p == e.n) p = 0;
  }
  return true;
}

// Whether assets x make every later asset of a plan or pass NaN or +Inf: R*NaN + y
// - c is NaN, and R*Inf + y - c is +Inf or NaN (never finite or -Inf). A pass
// with such assets ends with NaN or +Inf, neither below 1e-6, so it is refused.
inline bool spoils(double x) { return std::isnan(x) || x == HUGE_VAL; }

// Candidate horizons that survive their first period are tried side by side:
// each plan's assets are a chain of dependent multiply-add-subtract steps, so
// several chains keep the arithmetic units busy.
constexpr int kLanes = 4;
constexpr int kLanesFrom = 100;  // ring length from which lanes pay

// Of the horizons L[0] > L[1] > ... > L[count-1] >= 1 (count <= kLanes) from
// position b with assets a0 (totals started at b), the index of the longest
// whose plan simulateSegmentTabled accepts, or count if none. The plans are
// run side by side with exactly its arithmetic, not stored.
//
// A plan whose assets are NaN or +Inf (spoils) at some period stays so, so it
// can no longer fail: it is accepted then, without running it to its end
// (looked at every 50 periods). *spoiledAt gets that period i (A[i] spoilt)
// for the plan accepted, 0 if it was run to its end.
inline int longestAccepted(const Economy& e, const double* X, const int* L, int count, int b, double a0,
                           SegmentTotals& totals, int* spoiledAt) {
  double a[kLanes], c[kLanes];
  int horizon[kLanes], spoilt[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    horizon[l] = l < count ? L[l] : 1;
    a[l] = a0;
    c[l] = 0.0;
    spoilt[l] = 0;
  }
  unsigned running = (1u << count) - 1;  // lanes whose plan has neither failed nor ended
  int accepted = count;
  int p = b;
  for (int i = 0, untilRecompute = 0; running != 0; ++i, --untilRecompute) {
    if (untilRecompute == 0) {  // i % 50 == 0
      for (int l = 0; l < count && i > 0; ++l) {
        if (running >> l & 1u && spoils(a[l])) {
          accepted = l;
          spoilt[l] = i;
          running &= (1u << l) - 1;  // as at the end of its horizon
        }
      }
      if (running == 0) break;
      const double* row = totals.at(i / kRecomputeEvery);
      for (int l = 0; l < kLanes; ++l) {
        const int left = running >> l & 1u ? horizon[l] - i : 1;
        c[l] = e.F[left] * (e.R * a[l] + row[left < kTermCap ? left : kTermCap]);
      }
      untilRecompute = kRecomputeEvery;
    } else {
      for (int l = 0; l < kLanes; ++l) c[l] = c[l] * e.G;
    }
    for (int l = 0; l < kLanes; ++l) a[l] = e.R * a[l] + X[p] - c[l];
    for (int l = 0; l < count; ++l) {
      if (!(running >> l & 1u)) continue;
      if (i + 1 == horizon[l]) {  // the end of its horizon: its last assets are not tested
        accepted = l;
        running &= (1u << l) - 1;  // only longer horizons can still matter
      } else if (a[l] < 0) {
        running &= ~(1u << l);
      }
    }
    if (++p == e.n) p = 0;
  }
  *spoiledAt = accepted < count ? spoilt[accepted] : 0;
  return accepted;
}

// Copies the first periods of a segment plan of len periods into the pass at
// period t, as many as the pass has left, and the assets after the last one copied.
inline void keepSegment(int n, int t, int len, const double* Atmp, const double* Ctmp, double* Aout, double* Cout) {
  // A segment may reach into the next turn; only the pass's periods count.
  int c = 0;
  while (c < len && t + c < n) {
    Aout[t + c] = Atmp[c];
    Cout[t + c] = Ctmp[c];
    ++c;
  }
  Aout[t + c] = Atmp[c];
}

// Scratch of the passes over one profile: the segment plans tried, the
// running totals, and what the start search already knows of the profile.
//
// A segment's plan depends only on its first position, its assets then (to
// the bit) and the call's constants, and so do the assets it hands on. Every
// pass starts with assets +0, and a one-period segment leaves exactly +0 (it
// consumes R*a + y, so y - y = +0 remains), so the passes from different starts
// meet again at positions reached with +0, and from there on they are the same
// bit for bit. So the segments are kept as chains: head[pos] is the segment
// that starts at pos with +0 assets, and each segment's `next` the one that
// follows it when that starts with other assets (those are then fixed by the
// chain). A pass that reaches a segment already planned replays it (as many
// periods as the pass needs) without choosing its horizon again. Without an
// accepted start every one of the n starts is tried, and the horizon choice,
// at least n first-period tests per segment, was the cubic part of the search.
// A kept segment also keeps the income values of its horizon at its periods
// 0, 50, 100, ... (the direct sums of at most 700 terms the plan starts
// from), so that a replay costs a few operations per period.
// Memory per profile: one integer per position, at most 8 n + 64 segments
// and 16 n + 64 income values; past that, or when memory runs short, segments
// are planned afresh (the same bits, only slower). The scratch is made on the
// calling thread; what grows during the search grows without throwing
// (common/growing.hpp), since the search runs on worker threads.
struct PassScratch {
  explicit PassScratch(int n)
      : A(static_cast<std::size_t>(n) + 1),
        C(static_cast<std::size_t>(n)),
        totals(n),
        head(static_cast<std::size_t>(n), -1),
        capacity(8 * static_cast<std::size_t>(n) + 64),
        valueCapacity(16 * static_cast<std::size_t>(n) + 64) {
    visited.reserve(static_cast<std::size_t>(n));  // a pass has at most n segments
  }
  std::vector<double> A, C;
  SegmentTotals totals;

  struct Segment {
    int length;
    int next;           // the segment after it, -1 while not planned (or it starts with +0)
    std::size_t value;  // its income values are values[value ...] (kNoValues: not yet computed)
    int spoiled;        // periods from its start until the chain's assets are NaN or +Inf, -1 if not seen
  };
  std::vector<int> head;  // per position: the segment from +0 assets there, -1 while not planned
  common::GrowingArray<Segment> segments;
  common::GrowingArray<double> values;
  std::size_t capacity, valueCapacity;
  std::vector<std::pair<int, int>> visited;  // (kept segment, its first period) of the pass being planned

  // A new profile: nothing planned yet. Returns false, unfinished, once `stop` was requested.
  bool forget(common::Stop& stop) {
    segments.clear();
    values.clear();
    for (std::size_t from = 0, to = 0; from < head.size(); from = to) {
      if (stop.requested()) return false;
      to = std::min(head.size(), from + common::kPollEvery);
      std::fill(head.begin() + from, head.begin() + to, -1);
    }
    return true;
  }
  // Keeps an accepted segment of `length` periods; returns its index, or -1 when full.
  int keep(int length) {
    if (segments.size() >= capacity) return -1;
    if (!segments.push(Segment{length, -1, kNoValues, -1})) {
      capacity = segments.size();  // no more room: plan afresh from now on
      return -1;
    }
    return static_cast<int>(segments.size() - 1);
  }
  // The income values of kept segment k (from position b of X), computed on
  // its first replay; null when there is no room (the replay sums them itself).
  const double* incomeValues(const Economy& e, const double* X, int k, int b) {
    Segment& g = segments[static_cast<std::size_t>(k)];
    if (g.value == kNoValues) {
      const std::size_t points = static_cast<std::size_t>((g.length - 1) / kRecomputeEvery + 1);
      if (values.size() + points > valueCapacity) return nullptr;
      if (values.capacity() < values.size() + points &&
          !values.reserve(std::max(2 * values.capacity(), values.size() + points))) {
        valueCapacity = values.size();  // no more room: replays sum for themselves
        return nullptr;
      }
      g.value = values.size();
      for (int i = 0, p = b; i < g.length; i += kRecomputeEvery) {
        values.push(ringSum(e.n, g.length - i, X, e.W.data(), p));  // room reserved above
        p += kRecomputeEvery;
        p %= e.n;
      }
    }
    return values.data() + g.value;
  }
  static constexpr std::size_t kNoValues = static_cast<std::size_t>(-1);
};

// The first `upto` <= L periods of a kept plan of L periods from position b,
// A[0] given, with simulateSegmentTabled's arithmetic (the income values H,
// or when H is null the sums themselves, are the same direct sums of at most
// 700 terms) but no test: a plan already accepted, replayed.
inline void replaySegment(const Economy& e, const double* X, int L, int b, int upto, const double* H, double* A,
                          double* C) {
  int p = b;
  for (int i = 0, untilRecompute = 0; i < upto; ++i, --untilRecompute) {
    if (untilRecompute == 0) {
      const double h = H ? H[i / kRecomputeEvery] : ringSum(e.n, L - i, X, e.W.data(), p);
      C[i] = e.F[L - i] * (e.R * A[i] + h);
      untilRecompute = kRecomputeEvery;
    } else {
      C[i] = C[i - 1] * e.G;
    }
    A[i + 1] = e.R * A[i] + X[p] - C[i];
    if (++p == e.n) p = 0;
  }
}

// Whether the candidate horizon `next` (from the segment's first position,
// with d = R*a0 + y there and w = R*a0 + P[min(next, 700)]) fails its first
// period, as in planPass: (d - F[next] * w) < 0.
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
// So the search may go straight on to horizon 700: see planPass.
inline bool firstPeriodFails(const Economy& e, double d, double w, int next) {
  return d - e.F[next] * w < 0;
}

// The shortest horizon whose income value P[min(horizon, 700)] is +Inf, or
// n + 1; with d = R*a0 + y and w = R*a0 + P as in firstPeriodFails, every
// horizon from there on fails its first period. A running total that reached
// +Inf stays +Inf or turns NaN, and NaN stays, so P[T] = +Inf for the last
// T = min(n, 700) means P[j] = +Inf exactly from some j on (found by halving).
// For those horizons, with R*a0 finite, w = +Inf and F > 0 finite make the
// consumption +Inf, and d - Inf = -Inf < 0 unless d is +Inf or NaN (then
// nothing is skipped). j >= 2 then: P[1] = +Inf would make d = +Inf.
inline int firstInfinite(const Economy& e, const double* P, double grown, double d) {
  const int T = e.n < kTermCap ? e.n : kTermCap;
  if (!e.positiveFactors || !std::isfinite(grown) || std::isnan(d) || d == HUGE_VAL || P[T] != HUGE_VAL)
    return e.n + 1;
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

// The borrowing-limited pass of n periods from position k with zero assets:
// Aout[0..n] (assets at the start of each period, then after the last) and
// Cout[0..n-1], in pass order. Returns false, the pass unfinished, when `stop`
// is requested (asked once per segment: a segment costs at most a few times n
// operations). `s` belongs to the profile X: forget() it before another profile.
//
// With `refused` given, the pass may end early, unfinished, once its end is
// sure to be refused (its assets became NaN or +Inf: spoils), and then
// *refused is set; a pass that is run to its end leaves *refused false.
inline bool planPass(const Economy& e, const double* X, int k, PassScratch& s, double* Aout, double* Cout,
                     common::Stop& stop, bool* refused = nullptr) {
  const int n = e.n;
  double* Atmp = s.A.data();
  double* Ctmp = s.C.data();
  Aout[0] = 0.0;
  int t = 0;
  int pos = k;
  int before = -1;  // the kept segment just run, -1 if not kept
  if (refused) *refused = false;
  s.visited.clear();
  while (t < n) {
    if (stop.requested()) return false;
    const double a0 = Aout[t];
    Atmp[0] = a0;
    // +0 exactly (the sign of a zero can reach the assets).
    const bool fromZero = a0 == 0.0 && !std::signbit(a0);
    int known = fromZero ? s.head[static_cast<std::size_t>(pos)]
                         : (before >= 0 ? s.segments[static_cast<std::size_t>(before)].next : -1);
    if (refused && known >= 0) {
      // The chain from here is the one seen before: if its assets spoil
      // within this pass, so do this pass's.
      const int spoiled = s.segments[static_cast<std::size_t>(known)].spoiled;
      if (spoiled >= 0 && t + spoiled <= n) {
        *refused = true;
        return true;
      }
    }
    int len = 0;
    if (known >= 0) {
      const PassScratch::Segment& kept = s.segments[static_cast<std::size_t>(known)];
      len = kept.length;
      replaySegment(e, X, len, pos, len < n - t ? len : n - t, s.incomeValues(e, X, known, pos), Atmp, Ctmp);
    } else {
      s.totals.start(X, e.W.data(), pos);
      // Longest horizon first. The first period of every candidate ends most
      // of them; the others are run kLanes at a time. A one-period plan never
      // fails, so len >= 1.
      const double* first = s.totals.at(0);
      const double grown = e.R * a0;
      const double d = grown + X[pos];
      // The wealth of every horizon of 700 periods or more, and whether a
      // failure beyond 701 lets the search skip to 700 (firstPeriodFails).
      const double wCap = e.n > kTermCap ? grown + first[kTermCap] : 0.0;
      const bool skipToCap = e.fallingBeyondCap && wCap >= 0;
      // Short rings have short plans: nothing to overlap.
      const int lanes = n < kLanesFrom ? 1 : kLanes;
      bool stored = false;  // whether Atmp and Ctmp hold the accepted plan
      int spoiledAt = 0;    // period of the accepted plan whose assets were seen spoilt (0: none)
      // Horizons whose income value is infinite fail at once (firstInfinite).
      for (int next = std::min(n, firstInfinite(e, first, grown, d) - 1); len == 0;) {
        int L[kLanes], count = 0;
        for (; next >= 1 && count < lanes; --next) {
          if (next == 1 || !firstPeriodFails(e, d, grown + first[next < kTermCap ? next : kTermCap], next))
            L[count++] = next;
          else if (next > kTermCap + 1 && skipToCap)
            next = kTermCap + 1;  // then 700 is tried next
        }
        if (count == 1) {
          if (simulateSegmentTabled(e, X, L[0], pos, s.totals, Atmp, Ctmp)) len = L[0], stored = true;
        } else {
          const int l = longestAccepted(e, X, L, count, pos, a0, s.totals, &spoiledAt);
          if (l < count) len = L[l];
        }
      }
      if (fromZero || before >= 0) {
        known = s.keep(len);
        if (known >= 0) {
          if (fromZero)
            s.head[static_cast<std::size_t>(pos)] = known;
          else
            s.segments[static_cast<std::size_t>(before)].next = known;
        }
      }
      if (refused && !stored && spoiledAt > 0 && t + spoiledAt <= n) {
        // The accepted plan's assets spoil within the pass: so do the pass's.
        if (known >= 0) s.visited.emplace_back(known, t);
        for (const auto& v : s.visited) s.segments[static_cast<std::size_t>(v.first)].spoiled = t + spoiledAt - v.second;
        *refused = true;
        return true;
      }
      if (!stored) simulateSegmentTabled(e, X, len, pos, s.totals, Atmp, Ctmp);  // the accepted plan, stored
    }
    before = known;
    if (known >= 0) s.visited.emplace_back(known, t);
    keepSegment(n, t, len, Atmp, Ctmp, Aout, Cout);
    t = t + len;
    pos = (pos + len) % n;
    // Within a segment NaN or +Inf assets stay so, so a segment's last
    // assets show whether any of its assets spoiled.
    if (refused && spoils(Aout[t < n ? t : n])) {
      const int at = t < n ? t : n;
      for (const auto& v : s.visited) s.segments[static_cast<std::size_t>(v.first)].spoiled = at - v.second;
      *refused = true;
      return true;
    }
  }
  return true;
}

}  // namespace ringpath

#endif
