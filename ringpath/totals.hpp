// The income values of a segment's horizons: running totals of discounted
// income from its start and from each recomputation, filled as far as they
// are read, and what a profile's incomes let the cuts assume of them.
#ifndef RINGTOOLS_RINGPATH_TOTALS_HPP
#define RINGTOOLS_RINGPATH_TOTALS_HPP

#include "common/fp.hpp"
// fp.hpp first: it fixes how the arithmetic below is compiled.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "common/interrupt.hpp"
#include "common/polled.hpp"
#include "ringpath/economy.hpp"
#include "ringpath/ring.hpp"

namespace ringpath {

// P[from+1..to] (to <= min(n, 700)) of the running totals from s, P[0..from]
// given: one accumulation from s carried on, so a row filled in
// pieces has the bits of one filled at once.
inline void extendTotals(int n, const double* X, const double* W, int s, int from, int to, double* P) {
  double sum = P[from];
  int p = s + from < n ? s + from : s + from - n;
  for (int i = from; i < to; ++i) {
    sum = common::addDiscounted(sum, W[i], X[p]);
    P[i + 1] = sum;
    if (++p == n) p = 0;
  }
}

// out[k] = ringSum(n, L[k], X, W, s[k]) for k < count <= 4 (each L[k] <=
// min(n, 700)), side by side: each is its own accumulation in its own order,
// so the bits are ringSum's, and four cost about what one alone does.
inline void ringSumsSideBySide(int n, const double* X, const double* W, const int* s, const int* L, int count,
                               double* out) {
  if (count == 1) {  // one alone: no lanes to carry
    out[0] = ringSum(n, L[0], X, W, s[0]);
    return;
  }
  double sum[4] = {0.0, 0.0, 0.0, 0.0};
  int p[4] = {0, 0, 0, 0}, len[4] = {0, 0, 0, 0};
  int most = 0;
  for (int k = 0; k < count; ++k) {
    p[k] = s[k];
    len[k] = L[k];
    most = std::max(most, L[k]);
  }
  for (int i = 0; i < most; ++i) {
    for (int k = 0; k < 4; ++k) {
      const double t = common::addDiscounted(sum[k], W[i], X[p[k]]);  // (a lane past its end keeps its sum)
      sum[k] = i < len[k] ? t : sum[k];
      p[k] = p[k] + 1 == n ? 0 : p[k] + 1;
    }
  }
  for (int k = 0; k < count; ++k) out[k] = sum[k];
}

// ringSum(n, T, X, W, s) for T = min(n, 700): the income value of every
// horizon of T periods or more from s, added in extendTotals' order.
inline double fullRingSum(int n, const double* X, const double* W, int s) { return ringSum(n, n, X, W, s); }

// Running totals (extendTotals) from the positions b + 50 j (round the ring) of
// one segment start b, each accumulated as far as a candidate reaches.
//
// Most plans are long: up to their last 700 periods every recomputation takes
// the sum of all 700 terms from its position, which depends on the position
// alone, not on the segment's start. Those sums are kept per position for the
// whole profile (forgetProfile), so that a long plan costs a full row only at
// its start, if at all, not 14 rows of 700 terms per 1000 periods planned.
// In its last 700 periods a plan needs from each row only as many terms as it
// has periods left, and the candidates of one start are tried longest first,
// so a row is filled as far as it is read and no further (its bits do not
// depend on how many pieces it was filled in: extendTotals).
class SegmentTotals {
 public:
  // With `stop` given, the n-entry tables are made between looks at it; the
  // caller asks stop->wasRequested() before using the totals.
  explicit SegmentTotals(int n, common::Stop* stop = nullptr)
      : n_(n),
        points_(static_cast<std::size_t>(points(n))),
        width_((n < kTermCap ? n : kTermCap) + 1),
        // Not cleared: a row is read only as far as it was written (stamp_, filled_).
        rows_(new double[points_ * static_cast<std::size_t>(width_)]),
        // The tables of one entry per point, in two blocks: a small call
        // makes few allocations.
        perPoint_(3 * (points_ + 1) + static_cast<std::size_t>(width_), 0.0),
        perPointInts_(5 * points_, 0) {
    blockIncome = perPoint_.data();
    incomeLeft = blockIncome + (points_ + 1);
    failedMarks = incomeLeft + (points_ + 1);
    spare_ = failedMarks + (points_ + 1);
    stamp_ = perPointInts_.data();
    filled_ = stamp_ + points_;
    runStamp_ = filled_ + points_;
    runLow_ = runStamp_ + points_;
    runTop_ = runLow_ + points_;
    // The two tables of n entries are written between looks at `stop`;
    // once it was requested they are short and the totals not to be used.
    if (!common::resizePolled(full_, static_cast<std::size_t>(n), 0.0, stop)) return;
    common::resizePolled(fullStamp_, static_cast<std::size_t>(n), 0, stop);
  }

  // Its tables point into its own blocks: moved, never copied.
  SegmentTotals(const SegmentTotals&) = delete;
  SegmentTotals& operator=(const SegmentTotals&) = delete;
  SegmentTotals(SegmentTotals&&) = default;
  SegmentTotals& operator=(SegmentTotals&&) = delete;

  // Number of positions of a segment at which the rule can be recomputed.
  static int points(int n) { return n < 1 ? 0 : (n - 1) / kRecomputeEvery + 1; }

  // The number of terms of a full row: min(n, 700).
  int terms() const { return width_ - 1; }

  // A new segment start b (0 <= b < n) of profile X with weights W: no row is valid any more.
  void start(const double* X, const double* W, int b) {
    if (X != X_ || W != W_) forgetProfile();
    X_ = X;
    W_ = W;
    b_ = b;
    if (++current_ == 0x7fffffff) {  // stamps about to repeat: clear them once
      std::fill(stamp_, stamp_ + points_, 0);
      std::fill(runStamp_, runStamp_ + points_, 0);
      current_ = 1;
    }
  }
  // Totals from position b + 50 j (j * 50 < n), valid at least up to entry
  // `need` <= terms().
  const double* upto(int j, int need) {
    const std::size_t r = static_cast<std::size_t>(j);
    double* row = fresh(j);
    if (filled_[r] < need) {
      const int p = position(j);
      extendTotals(n_, X_, W_, p, filled_[r], need, row);
      filled_[r] = need;
      if (need == width_ - 1) {  // a full row: its last total is the position's full sum
        full_[static_cast<std::size_t>(p)] = row[need];
        fullStamp_[static_cast<std::size_t>(p)] = profile_;
      }
    }
    return row;
  }
  // The income value of left >= 1 periods from position b + 50 j (j * 50 <
  // n): upto(j, T)[min(left, T)], T = terms(), the same bits, without a row
  // when left >= T.
  double value(int j, int left) {
    const int T = width_ - 1;
    const std::size_t r = static_cast<std::size_t>(j);
    const int need = left < T ? left : T;
    if (stamp_[r] == current_ && filled_[r] >= need) return rows_[r * static_cast<std::size_t>(width_) + need];
    if (left < T) return upto(j, need)[need];
    const std::size_t p = static_cast<std::size_t>(position(j));
    if (fullStamp_[p] == profile_) return full_[p];
    return upto(j, T)[T];  // the same accumulation as the full sum, and the row comes with it
  }
  // value(j, left) for a plan that runs on: in its last 700 periods a plan
  // with `left` periods to go at period 50 j will want rows j + 1, j + 2, ...
  // up to left - 50, left - 100, ... too. A row is one chain of dependent
  // additions, so the rows still to be read are filled side by side, up to
  // kRowsAtOnce of them (the same bits: each is its own accumulation).
  double planValue(int j, int left) {
    const int T = width_ - 1;
    const std::size_t r = static_cast<std::size_t>(j);
    if (left >= T || (stamp_[r] == current_ && filled_[r] >= left)) return value(j, left);
    fillRows(j, left);
    return rows_[r * static_cast<std::size_t>(width_) + static_cast<std::size_t>(left)];
  }
  // Rows j, j + 1, ... (up to kRowsAtOnce of them) filled at least up to
  // entries need, need - 50, ... (those >= 1; need < terms()), side by side:
  // four rows cost about what one alone does.
  void fillRows(int j, int need) {
    Lane lanes[kRowsAtOnce];
    int count = 0;
    const int rows = points(n_);
    for (int k = 0; k < kRowsAtOnce && j + k < rows; ++k) {
      const int to = need - k * kRecomputeEvery;
      if (to < 1) break;
      double* row = fresh(j + k);
      const int from = filled_[static_cast<std::size_t>(j + k)];
      if (from >= to) continue;
      const int p = position(j + k);
      lanes[count++] = Lane{row, row[from], from, to, p + from < n_ ? p + from : p + from - n_};
      filled_[static_cast<std::size_t>(j + k)] = to;
    }
    fillSideBySide(lanes, count);
  }
  static constexpr int kRowsAtOnce = 4;

  // Scratch of tailHolds (ringpath/cuts/tail.hpp), one entry per recomputation of
  // a plan: the income of its block, and of the periods from there to the
  // end of the horizon; and of the search (FailedCandidate): the assets of the candidate
  // it last saw fail, at each recomputation. points(n) + 1 entries each.
  double* blockIncome = nullptr;
  double* incomeLeft = nullptr;
  double* failedMarks = nullptr;

  // ringSum(n, n, X, W, p): the sum of all min(n, 700) terms from position
  // p of the profile and weights of the start() before, kept per position
  // for the profile.
  double fullSum(int p) {
    const std::size_t q = static_cast<std::size_t>(p);
    if (fullStamp_[q] != profile_) {
      full_[q] = fullRingSum(n_, X_, W_, p);
      fullStamp_[q] = profile_;
    }
    return full_[q];
  }

  // value(j, left) for a profile of incomes >= 0 (plainIncome): the running
  // totals never fall, so once a row's total equals the sum of all its
  // terms, every later one does, and the row is not carried further.
  double plainValue(int j, int left) {
    const int T = width_ - 1;
    if (left >= T) return value(j, T);
    const std::size_t r = static_cast<std::size_t>(j);
    double* row = fresh(j);
    int at = filled_[r];
    if (at >= left) return row[left];
    const double all = value(j, T);
    if (sameBits(row[at], all)) return all;
    double sum = row[at];
    const int p0 = position(j);
    int p = p0 + at < n_ ? p0 + at : p0 + at - n_;
    while (at < left && !sameBits(sum, all)) {
      sum = common::addDiscounted(sum, W_[at], X_[p]);
      row[++at] = sum;
      if (++p == n_) p = 0;
    }
    filled_[r] = at;
    return at >= left ? row[left] : all;
  }

  // The runs of horizons left whose spending factor and income value at
  // recomputation j are the same bits (sameFrom in cuts/same_steps.hpp): *low gets
  // the shortest of the run known to hold `top`, if one is.
  bool knownRun(int j, int top, int* low) const {
    const std::size_t r = static_cast<std::size_t>(j);
    if (runStamp_[r] != current_ || top < runLow_[r] || top > runTop_[r]) return false;
    *low = runLow_[r];
    return true;
  }
  void keepRun(int j, int low, int top) {
    const std::size_t r = static_cast<std::size_t>(j);
    runStamp_[r] = current_;
    runLow_[r] = low;
    runTop_[r] = top;
  }

  // Another profile (or the same storage with other incomes): no sum kept is valid.
  void forgetProfile() {
    if (++profile_ == 0x7fffffff) {
      for (int& s : fullStamp_) s = 0;
      profile_ = 1;
    }
  }

 private:
  // One row being filled: the running total, the next entry and the last, the position of its next term.
  struct Lane {
    double* row;
    double sum;
    int at, to, p;
  };
  // Carries each lane's accumulation on to its entry `to`, the lanes a term
  // at a time. Four chains run side by side in registers; a lane at its end
  // is replaced by one that sums into spare_ (its terms are read within the
  // ring and the weights, and its totals thrown away).
  void fillSideBySide(Lane* lanes, int count) {
    if (count == 0) return;
    Lane l[kRowsAtOnce];
    for (int k = 0; k < kRowsAtOnce; ++k) l[k] = k < count ? lanes[k] : spareLane();
    const double* W = W_;
    const double* X = X_;
    const int n = n_;
    for (;;) {
      int steps = -1;  // as many terms as the nearest end among the lanes at work
      for (int k = 0; k < kRowsAtOnce; ++k)
        if (l[k].row != spare_ && (steps < 0 || l[k].to - l[k].at < steps)) steps = l[k].to - l[k].at;
      if (steps < 0) return;
      for (int k = 0; k < kRowsAtOnce; ++k)
        if (l[k].row == spare_) l[k] = spareLane();
      double* r0 = l[0].row + l[0].at + 1;
      double* r1 = l[1].row + l[1].at + 1;
      double* r2 = l[2].row + l[2].at + 1;
      double* r3 = l[3].row + l[3].at + 1;
      const double* w0 = W + l[0].at;
      const double* w1 = W + l[1].at;
      const double* w2 = W + l[2].at;
      const double* w3 = W + l[3].at;
      double s0 = l[0].sum, s1 = l[1].sum, s2 = l[2].sum, s3 = l[3].sum;
      int p0 = l[0].p, p1 = l[1].p, p2 = l[2].p, p3 = l[3].p;
      for (int i = 0; i < steps; ++i) {
        s0 = common::addDiscounted(s0, w0[i], X[p0]);
        s1 = common::addDiscounted(s1, w1[i], X[p1]);
        s2 = common::addDiscounted(s2, w2[i], X[p2]);
        s3 = common::addDiscounted(s3, w3[i], X[p3]);
        r0[i] = s0;
        r1[i] = s1;
        r2[i] = s2;
        r3[i] = s3;
        p0 = p0 + 1 == n ? 0 : p0 + 1;
        p1 = p1 + 1 == n ? 0 : p1 + 1;
        p2 = p2 + 1 == n ? 0 : p2 + 1;
        p3 = p3 + 1 == n ? 0 : p3 + 1;
      }
      const double sums[kRowsAtOnce] = {s0, s1, s2, s3};
      const int ps[kRowsAtOnce] = {p0, p1, p2, p3};
      for (int k = 0; k < kRowsAtOnce; ++k) {
        l[k].sum = sums[k];
        l[k].p = ps[k];
        l[k].at += steps;
        if (l[k].at == l[k].to) l[k].row = spare_;
      }
    }
  }
  // A lane that fills nothing of any row (see fillSideBySide).
  Lane spareLane() { return Lane{spare_, 0.0, 0, width_ - 1, 0}; }
  // Row j, made this start's (empty) if it was not.
  double* fresh(int j) {
    const std::size_t r = static_cast<std::size_t>(j);
    double* row = rows_.get() + r * static_cast<std::size_t>(width_);
    if (stamp_[r] != current_) {
      stamp_[r] = current_;
      filled_[r] = 0;
      row[0] = 0.0;
    }
    return row;
  }
  // Position b + 50 j round the ring.
  int position(int j) const {
    const int offset = j * kRecomputeEvery;
    return offset < n_ - b_ ? b_ + offset : b_ + offset - n_;
  }

  int n_;
  std::size_t points_;
  int width_;
  std::unique_ptr<double[]> rows_;
  std::vector<double> perPoint_;   // blockIncome, incomeLeft, failedMarks and spare_
  std::vector<int> perPointInts_;  // stamp_ ... runTop_
  double* spare_ = nullptr;        // where the lanes of fillSideBySide that fill no row write (width_ entries)
  int* stamp_ = nullptr;           // row j holds totals of this start when stamp_[j] == current_ ...
  int* filled_ = nullptr;          // ... up to entry filled_[j]
  int *runStamp_ = nullptr, *runLow_ = nullptr,
      *runTop_ = nullptr;       // knownRun: this start's when runStamp_[j] == current_
  std::vector<double> full_;    // per position, the sum of all min(n, 700) terms (fullRingSum) ...
  std::vector<int> fullStamp_;  // ... when fullStamp_[position] == profile_
  int profile_ = 1;
  int current_ = 0;
  const double* X_ = nullptr;
  const double* W_ = nullptr;
  int b_ = 0;
};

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

}  // namespace ringpath

#endif
