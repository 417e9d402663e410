// The arithmetic of one segment plan of the borrowing-limited pass: the
// call's constants (Economy), the income values of a segment's horizons
// (SegmentTotals), and the one step that every way of running a plan takes
// (planStep).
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
#ifndef RINGTOOLS_RINGPATH_PLAN_HPP
#define RINGTOOLS_RINGPATH_PLAN_HPP

#include "common/fp.hpp"
// fp.hpp first: it fixes how the arithmetic below is compiled.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/discount.hpp"
#include "common/hints.hpp"
#include "common/interrupt.hpp"
#include "ringpath/ring.hpp"

namespace ringpath {

// Inside a segment consumption is re-derived from wealth this often and only
// grown by G in between.
constexpr int kRecomputeEvery = 50;

// Whether doubles x and y have the same bits (+0 and -0 can lead a plan apart).
inline bool sameBits(double x, double y) {
  std::uint64_t u, v;
  std::memcpy(&u, &x, sizeof u);
  std::memcpy(&v, &y, sizeof v);
  return u == v;
}

// Share of wealth consumed now by a plan growing by q = G/R (in present value)
// over `left` >= 1 periods: (1 - q) / (1 - q^left), or its limit 1/left at q == 1.
inline double spendingFactor(double q, int left) {
  // At q == 1 the formula is 0/0; the limit spends the wealth evenly.
  if (q == 1.0) return 1.0 / static_cast<double>(left);
  const double e = std::pow(q, static_cast<double>(left));
  return (1.0 - q) / (1.0 - e);
}

// The spending factors F[left] = spendingFactor(q, left) of the horizons
// left = 1..n, each computed when it is first read: a pass that accepts the
// ring's whole length at once reads a few dozen of them, and n pow calls
// would cost more than that whole pass. Reading fills the table, so one is
// never read by two threads.
class SpendingFactors {
 public:
  SpendingFactors() = default;
  SpendingFactors(int n, double q) : q_(q), F_(static_cast<std::size_t>(n) + 1, kUnread) {}

  double operator[](int left) const {
    std::uint64_t bits = F_[static_cast<std::size_t>(left)];
    if (bits == kUnread) bits = fill(left);
    double f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  double q() const { return q_; }
  // Whether every factor has been read (then `read` may skip the look).
  bool complete() const { return complete_; }
  void markComplete() const { complete_ = true; }
  // F[left] of a complete table.
  double read(int left) const {
    double f;
    std::memcpy(&f, &F_[static_cast<std::size_t>(left)], sizeof f);
    return f;
  }

 private:
  // The bits of a signaling NaN. Every NaN an operation returns is quiet, so
  // no factor computed has them; the table is read as bits, never loaded as
  // a double, so the mark is never quieted on the way.
  static constexpr std::uint64_t kUnread = 0x7ff4'0000'0000'0001ull;
  std::uint64_t fill(int left) const {
    const double f = left == 0 ? 0.0 : spendingFactor(q_, left);  // F[0] is never used: a plan has a period left
    std::uint64_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    F_[static_cast<std::size_t>(left)] = bits;
    return bits;
  }
  double q_ = 1.0;
  mutable std::vector<std::uint64_t> F_;
  mutable bool complete_ = false;
};

// What every pass of a call shares: the ring length, the interest and growth
// factors, the discount vector W (n weights) and the spending factors F of
// every horizon, with the properties of F that the search's cuts rely on.
// The properties read the whole of F, so they are settled the first time a
// cut asks (a pass that needs none of them never pays the n pow calls). A
// worker reads its own copy (reading fills it).
struct Economy {
  int n = 0;
  double R = 0.0;
  double G = 0.0;
  std::vector<double> W;
  SpendingFactors F;
  // Whether W is complete (an Economy built with a Stop may not be).
  bool ready = false;

  Economy() = default;
  // The tables of a call. With `stop` given it is asked every kPollEvery
  // weights, and W is left unfinished, ready false, once it was requested;
  // the properties of F ask it too (n pow calls take seconds for the
  // longest rings) and, once it was requested, say no to every cut.
  Economy(int periods, double interest, double growth, common::Stop* stop = nullptr)
      : n(periods), R(interest), G(growth), W(periods), F(periods, growth / interest), stop_(stop) {
    ready = common::discountVector(n, R, W.data(), stop);
  }

  // Whether F[701..n] is finite and non-increasing (see firstPeriodFails).
  bool fallingBeyondCap() const { return properties().fallingBeyondCap; }
  // Whether every F[1..n] is finite and > 0 (see firstInfinite).
  bool positiveFactors() const { return properties().positiveFactors; }
  // Whether, besides, F is non-increasing on 1..n and R and G are finite
  // and > 0: what bounding a range of horizons at once needs (see
  // horizonsFail in horizon.hpp).
  bool boundable() const { return properties().boundable; }
  // The sum of (G/R)^k for k < j, j <= 50 (see horizonsFail); needs boundable().
  double geometric(int j) const { return properties().geometric[static_cast<std::size_t>(j)]; }

 private:
  struct Properties {
    bool settled = false;
    bool fallingBeyondCap = false;
    bool positiveFactors = false;
    bool boundable = false;
    std::array<double, kRecomputeEvery + 1> geometric{};
  };
  const Properties& properties() const {
    if (!properties_.settled) settle();
    return properties_;
  }
  void settle() const {
    Properties& p = properties_;
    p.settled = true;  // if `stop` ends it early, every answer stays no
    bool positive = true, falling = true;
    bool fallingBeyond = n > kTermCap + 1;
    for (int from = 1, to = 1; from <= n; from = to) {
      if (stop_ != nullptr && stop_->requested()) return;
      to = n + 1 - from > common::kPollEvery ? from + common::kPollEvery : n + 1;
      for (int left = from; left < to; ++left) {
        const double f = F[left];
        positive = positive && std::isfinite(f) && f > 0;
        if (left > kTermCap)
          fallingBeyond = fallingBeyond && std::isfinite(f) && (left == kTermCap + 1 || F[left - 1] >= f);
        if (left > 1) falling = falling && F[left - 1] >= f;
      }
    }
    F.markComplete();
    const double q = F.q();
    for (int j = 1; j <= kRecomputeEvery; ++j)
      p.geometric[static_cast<std::size_t>(j)] = p.geometric[static_cast<std::size_t>(j - 1)] + std::pow(q, j - 1);
    p.fallingBeyondCap = fallingBeyond;
    p.positiveFactors = positive;
    p.boundable = positive && falling && std::isfinite(R) && R > 0 && std::isfinite(G) && G > 0 &&
                  std::isfinite(p.geometric[kRecomputeEvery]);
  }
  common::Stop* stop_ = nullptr;
  mutable Properties properties_;
};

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
template <int lanes>
inline void planStep(const Economy& e, bool recompute, const int* left, const double* h, double y, double* a,
                     double* c) {
  for (int j = 0; j < lanes; ++j) c[j] = recompute ? e.F[left[j]] * (e.R * a[j] + h[j]) : c[j] * e.G;
  for (int j = 0; j < lanes; ++j) a[j] = e.R * a[j] + y - c[j];
}

// Whether assets a make every later asset of a plan or pass NaN or +Inf
// (then none of them is below 0 again, and the pass is refused): R*NaN + y -
// c is NaN, and with R >= 0 R*Inf + y - c is +Inf or NaN, never finite or
// -Inf. With R < 0, R*Inf is -Inf, which fails the next test, so +Inf
// spoils nothing there. A pass with spoiled assets ends with NaN or +Inf,
// neither below 1e-6, so it is refused.
inline bool isSpoiled(double a, double R) { return std::isnan(a) || (a == HUGE_VAL && !(R < 0)); }

// Rounding to nearest errs by at most u = 2^-53 of the result, relative, and
// where the result is subnormal by at most 2^-1075 absolute (the smallest
// double is 2^-1074; a sum or difference that is subnormal is exact, a
// product or quotient is not). Plans of consumption decaying to 1e-320 lose
// every relative bound there, so every bound on a plan's rounding adds this,
// for each step of each plan it bounds: a step rounds a handful of products,
// 2^-1066 covers 2^9 of them, and the bound's own products near 0 as well.
constexpr double kTiny = 0x1p-1066;

// P[from+1..to] (to <= min(n, 700)) of the running totals from s, P[0..from]
// given: the accumulation of ringTotals carried on, so a row filled in
// pieces has the bits of one filled at once.
inline void extendTotals(int n, const double* X, const double* W, int s, int from, int to, double* P) {
  double sum = P[from];
  int p = s + from < n ? s + from : s + from - n;
  for (int i = from; i < to; ++i) {
    sum = sum + W[i] * X[p];
    P[i + 1] = sum;
    if (++p == n) p = 0;
  }
}

// P[T] = ringSum(n, T, X, W, s) for T = 0..min(n, 700), from one accumulation.
inline void ringTotals(int n, const double* X, const double* W, int s, double* P) {
  P[0] = 0.0;
  extendTotals(n, X, W, s, 0, n < kTermCap ? n : kTermCap, P);
}

// out[k] = ringSum(n, L[k], X, W, s[k]) for k < count <= 4 (each L[k] <=
// min(n, 700)), side by side: each is its own accumulation in its own order,
// so the bits are ringSum's, and four cost about what one alone does.
inline void ringSumsSideBySide(int n, const double* X, const double* W, const int* s, const int* L, int count,
                               double* out) {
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
      const double t = sum[k] + W[i] * X[p[k]];  // (a lane past its end keeps its sum)
      sum[k] = i < len[k] ? t : sum[k];
      p[k] = p[k] + 1 == n ? 0 : p[k] + 1;
    }
  }
  for (int k = 0; k < count; ++k) out[k] = sum[k];
}

// ringSum(n, T, X, W, s) for T = min(n, 700): the income value of every
// horizon of T periods or more from s, added in ringTotals' order.
inline double fullRingSum(int n, const double* X, const double* W, int s) { return ringSum(n, n, X, W, s); }

// Running totals (ringTotals) from the positions b + 50 j (round the ring) of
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
  explicit SegmentTotals(int n)
      : blockIncome(static_cast<std::size_t>(points(n)) + 1),
        incomeLeft(static_cast<std::size_t>(points(n)) + 1),
        failedMarks(static_cast<std::size_t>(points(n)) + 1),
        n_(n),
        width_((n < kTermCap ? n : kTermCap) + 1),
        // Not cleared: a row is read only as far as it was written (stamp_, filled_).
        rows_(new double[static_cast<std::size_t>(points(n)) * static_cast<std::size_t>(width_)]),
        spare_(new double[static_cast<std::size_t>(width_)]),
        stamp_(static_cast<std::size_t>(points(n)), 0),
        filled_(static_cast<std::size_t>(points(n)), 0),
        runStamp_(static_cast<std::size_t>(points(n)), 0),
        runLow_(static_cast<std::size_t>(points(n)), 0),
        runTop_(static_cast<std::size_t>(points(n)), 0),
        full_(static_cast<std::size_t>(n)),
        fullStamp_(static_cast<std::size_t>(n), 0) {}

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
      for (int& s : stamp_) s = 0;
      for (int& s : runStamp_) s = 0;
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

  // Scratch of tailHolds (ringpath/tail.hpp), one entry per recomputation of
  // a plan: the income of its block, and of the periods from there to the
  // end of the horizon; and of longestHorizon: the assets of the candidate
  // it last saw fail, at each recomputation.
  std::vector<double> blockIncome, incomeLeft, failedMarks;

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
      sum = sum + W_[at] * X_[p];
      row[++at] = sum;
      if (++p == n_) p = 0;
    }
    filled_[r] = at;
    return at >= left ? row[left] : all;
  }

  // The runs of horizons left whose spending factor and income value at
  // recomputation j are the same bits (sameFrom in horizon.hpp): *low gets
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
        if (l[k].row != spare_.get() && (steps < 0 || l[k].to - l[k].at < steps)) steps = l[k].to - l[k].at;
      if (steps < 0) return;
      for (int k = 0; k < kRowsAtOnce; ++k)
        if (l[k].row == spare_.get()) l[k] = spareLane();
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
        s0 = s0 + w0[i] * X[p0];
        s1 = s1 + w1[i] * X[p1];
        s2 = s2 + w2[i] * X[p2];
        s3 = s3 + w3[i] * X[p3];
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
        if (l[k].at == l[k].to) l[k].row = spare_.get();
      }
    }
  }
  // A lane that fills nothing of any row (see fillSideBySide).
  Lane spareLane() { return Lane{spare_.get(), 0.0, 0, width_ - 1, 0}; }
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
  int width_;
  std::unique_ptr<double[]> rows_;
  std::unique_ptr<double[]> spare_;              // where the lanes of fillSideBySide that fill no row write
  std::vector<int> stamp_;                       // row j holds totals of this start when stamp_[j] == current_ ...
  std::vector<int> filled_;                      // ... up to entry filled_[j]
  std::vector<int> runStamp_, runLow_, runTop_;  // knownRun: for this start when runStamp_[j] == current_
  std::vector<double> full_;                     // per position, the sum of all min(n, 700) terms (fullRingSum) ...
  std::vector<int> fullStamp_;                   // ... when fullStamp_[position] == profile_
  int profile_ = 1;
  int current_ = 0;
  const double* X_ = nullptr;
  const double* W_ = nullptr;
  int b_ = 0;
};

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
  PlanCursor(const Economy& economy, const double* income, int horizon, int b, Value v, double* assets,
             double* consumption, int from = 0)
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

  const Economy& e;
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
inline bool runPlan(const Economy& e, const double* X, int L, int b, int upto, Value value, double* A, double* C,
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
inline bool simulateSegmentTabled(const Economy& e, const double* X, int L, int b, SegmentTotals& totals, double* A,
                                  double* C, int* failedAt = nullptr) {
  return runPlan<true>(
      e, X, L, b, L, [&](int j, int left, int) { return totals.planValue(j, left); }, A, C, failedAt);
}

// Periods from..upto-1 of that plan (`from` a recomputation, A[from] given),
// tested as simulateSegmentTabled tests them.
inline bool simulateSegmentPart(const Economy& e, const double* X, int L, int b, int from, int upto,
                                SegmentTotals& totals, double* A, double* C, int* failedAt = nullptr) {
  return runPlan<true>(
      e, X, L, b, upto, [&](int j, int left, int) { return totals.planValue(j, left); }, A, C, failedAt, from);
}

// Periods from..upto-1 (upto <= L, `from` a recomputation) of a kept plan of
// L periods from position b, A[from] given, with simulateSegmentTabled's arithmetic (the income values H,
// or when H is null the sums themselves, are the same direct sums of at most
// 700 terms) but no test: a plan already accepted, replayed.
inline void replaySegment(const Economy& e, const double* X, int L, int b, int upto, const double* H, double* A,
                          double* C, int from = 0) {
  runPlan<false>(
      e, X, L, b, upto, [&](int j, int left, int p) { return H ? H[j] : ringSum(e.n, left, X, e.W.data(), p); }, A, C,
      nullptr, from);
}

}  // namespace ringpath

#endif
