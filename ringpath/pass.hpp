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
#ifndef RINGTOOLS_RINGPATH_PASS_HPP
#define RINGTOOLS_RINGPATH_PASS_HPP

#include <cmath>
#include <cstddef>
#include <vector>

#include "common/fp.hpp"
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

  Economy() = default;
  Economy(int periods, double interest, double growth) : n(periods), R(interest), G(growth), W(periods), F(periods + 1) {
    common::discountVector(n, R, W.data());
    const double q = G / R;
    F[0] = 0.0;  // never used: a plan has at least one period left
    for (int left = 1; left <= n; ++left) F[left] = spendingFactor(q, left);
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
        rows_(static_cast<std::size_t>(points(n)) * static_cast<std::size_t>(width_)),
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
    double* row = rows_.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(width_);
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
  std::vector<double> rows_;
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

// Candidate horizons that survive their first period are tried side by side:
// each plan's assets are a chain of dependent multiply-add-subtract steps, so
// several chains keep the arithmetic units busy.
constexpr int kLanes = 4;
constexpr int kLanesFrom = 100;  // ring length from which lanes pay

// Of the horizons L[0] > L[1] > ... > L[count-1] >= 1 (count <= kLanes) from
// position b with assets a0 (totals started at b), the index of the longest
// whose plan simulateSegmentTabled accepts, or count if none. The plans are
// run side by side with exactly its arithmetic, not stored.
inline int longestAccepted(const Economy& e, const double* X, const int* L, int count, int b, double a0,
                           SegmentTotals& totals) {
  double a[kLanes], c[kLanes];
  int horizon[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    horizon[l] = l < count ? L[l] : 1;
    a[l] = a0;
    c[l] = 0.0;
  }
  unsigned running = (1u << count) - 1;  // lanes whose plan has neither failed nor ended
  int accepted = count;
  int p = b;
  for (int i = 0, untilRecompute = 0; running != 0; ++i, --untilRecompute) {
    if (untilRecompute == 0) {  // i % 50 == 0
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

// Scratch of one pass: the segment plans tried and the running totals.
struct PassScratch {
  explicit PassScratch(int n) : A(static_cast<std::size_t>(n) + 1), C(static_cast<std::size_t>(n)), totals(n) {}
  std::vector<double> A, C;
  SegmentTotals totals;
};

// The borrowing-limited pass of n periods from position k with zero assets:
// Aout[0..n] (assets at the start of each period, then after the last) and
// Cout[0..n-1], in pass order. Returns false, the pass unfinished, when `stop`
// is requested (asked once per segment: a segment costs at most a few times n
// operations).
inline bool planPass(const Economy& e, const double* X, int k, PassScratch& s, double* Aout, double* Cout,
                     common::Stop& stop) {
  const int n = e.n;
  double* Atmp = s.A.data();
  double* Ctmp = s.C.data();
  Aout[0] = 0.0;
  int t = 0;
  int pos = k;
  while (t < n) {
    if (stop.requested()) return false;
    const double a0 = Aout[t];
    s.totals.start(X, e.W.data(), pos);
    // Longest horizon first. The first period of every candidate ends most of
    // them; the others are run kLanes at a time. A one-period plan never
    // fails, so len >= 1.
    const double* first = s.totals.at(0);
    const double grown = e.R * a0;
    // Short rings have short plans: nothing to overlap.
    const int lanes = n < kLanesFrom ? 1 : kLanes;
    Atmp[0] = a0;
    int len = 0;
    bool stored = false;  // whether Atmp and Ctmp hold the accepted plan
    for (int next = n; len == 0;) {
      int L[kLanes], count = 0;
      for (; next >= 1 && count < lanes; --next) {
        const double c0 = e.F[next] * (grown + first[next < kTermCap ? next : kTermCap]);
        if (next == 1 || !(grown + X[pos] - c0 < 0)) L[count++] = next;
      }
      if (count == 1) {
        if (simulateSegmentTabled(e, X, L[0], pos, s.totals, Atmp, Ctmp)) len = L[0], stored = true;
      } else {
        const int l = longestAccepted(e, X, L, count, pos, a0, s.totals);
        if (l < count) len = L[l];
      }
    }
    if (!stored) simulateSegmentTabled(e, X, len, pos, s.totals, Atmp, Ctmp);  // the accepted plan, stored
    keepSegment(n, t, len, Atmp, Ctmp, Aout, Cout);
    t = t + len;
    pos = (pos + len) % n;
  }
  return true;
}

}  // namespace ringpath

#endif
