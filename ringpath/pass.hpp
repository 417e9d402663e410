// The borrowing-limited pass once around the ring: segments of unconstrained
// plans whose consumption grows by G per period, each as long as its assets
// stay non-negative.
#ifndef RINGTOOLS_RINGPATH_PASS_HPP
#define RINGTOOLS_RINGPATH_PASS_HPP

#include <cmath>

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

// Consumption that, growing by G, spends assets (earning R) plus the
// discounted income h of the `left` periods ahead.
inline double restartConsumption(double R, double G, int left, double assets, double h) {
  const double f = spendingFactor(G / R, left);
  return f * (R * assets + h);
}

// The plan of L >= 1 periods from position b whatever gives the restart
// consumption: restart(i, left, p, assets) at periods i = 0, 50, 100, ... with
// `left` = L - i periods to go from position p. Fills C[0..L-1] and A[1..L]
// from A[0]; *flag = 1 (and stops) if some A[1..L-1] < 0, else 0.
template <class Restart>
inline void runSegment(int n, int L, const double* X, int b, double R, double G, Restart restart, double* A, double* C,
                       int* flag) {
  *flag = 0;
  int p = b;
  for (int i = 0, untilRecompute = 0; i < L; ++i, --untilRecompute) {
    if (untilRecompute == 0) {  // i % 50 == 0
      C[i] = restart(i, L - i, p, A[i]);
      untilRecompute = kRecomputeEvery;
    } else {
      C[i] = C[i - 1] * G;
    }
    A[i + 1] = R * A[i] + X[p] - C[i];
    // The assets after the last period belong to the next segment's choice.
    if (i + 1 < L && A[i + 1] < 0) {
      *flag = 1;
      return;
    }
    if (++p == n) p = 0;
  }
}

// Unconstrained plan of L >= 1 periods from position b: fills C[0..L-1] and
// A[1..L] from A[0]; *flag = 1 (and stops) if some A[1..L-1] < 0, else 0.
inline void simulateSegment(int n, int L, const double* X, int b, const double* W, double R, double G, double* A,
                            double* C, int* flag) {
  // Only the income of the periods left in this segment is counted.
  auto restart = [&](int, int left, int p, double assets) {
    return restartConsumption(R, G, left, assets, ringSum(n, left, X, W, p));
  };
  runSegment(n, L, X, b, R, G, restart, A, C, flag);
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

// Pass of n periods from position k with zero assets: Aout[0..n], Cout[0..n-1]
// in pass order; Atmp (n+1) and Ctmp (n) hold the segment plans tried.
inline void planPass(int n, const double* X, int k, const double* W, double R, double G, double* Aout, double* Cout,
                     double* Atmp, double* Ctmp) {
  Aout[0] = 0.0;
  int t = 0;
  int pos = k;
  while (t < n) {
    Atmp[0] = Aout[t];
    // Longest horizon first; a one-period plan never fails, so len >= 1.
    int len = n;
    for (;; --len) {
      int flag = 0;
      simulateSegment(n, len, X, pos, W, R, G, Atmp, Ctmp, &flag);
      if (flag == 0) break;
    }
    keepSegment(n, t, len, Atmp, Ctmp, Aout, Cout);
    t = t + len;
    pos = (pos + len) % n;
  }
}

// ---- The same pass from tables ---------------------------------------------
//
// Every candidate horizon of a segment starts at the same position with the
// same assets, and the direct sum of L terms from a position is the L-th
// running total of one accumulation from there (capped at 700 terms). So one
// accumulation of at most 700 terms from the segment's first position gives
// the income value of every horizon, and likewise from each position 50, 100,
// ... periods on, where the rule is recomputed. The spending factors
// (1 - q) / (1 - q^left) depend on the call only. A candidate then costs a few
// operations per period it survives instead of a 700-term sum; the numbers,
// and so every plan, are bit for bit those of simulateSegment and planPass.

// F[left] = spendingFactor(q, left) for left = 1..n; F[0] is not used.
inline void spendingFactors(int n, double q, double* F) {
  F[0] = 0.0;
  for (int left = 1; left <= n; ++left) F[left] = spendingFactor(q, left);
}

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

// Number of positions of a segment start at which the rule can be recomputed.
inline int recomputePoints(int n) { return (n - 1) / kRecomputeEvery + 1; }

// Running totals (ringTotals) from the positions b + 50 j (round the ring) of
// one segment start b, each accumulated when a candidate first reaches it.
// The caller owns the storage: recomputePoints(n) rows of min(n, 700) + 1
// doubles, and as many ints, zero before the first start.
struct SegmentTotals {
  int n;
  const double* X;
  const double* W;
  double* rows;
  int* stamp;  // row j holds the totals of this start when stamp[j] == current
  int current;
  int b;

  int width() const { return (n < kTermCap ? n : kTermCap) + 1; }
  // A new segment start b (0 <= b < n) of profile X: no row is valid any more.
  void start(const double* profile, int position) {
    X = profile;
    b = position;
    if (++current == 0x7fffffff) {  // stamps about to repeat: clear them once
      for (int j = 0; j < recomputePoints(n); ++j) stamp[j] = 0;
      current = 1;
    }
  }
  // Totals from position b + 50 j; j * 50 < n.
  const double* at(int j) {
    double* row = rows + static_cast<long long>(j) * width();
    if (stamp[j] != current) {
      const int offset = j * kRecomputeEvery;
      ringTotals(n, X, W, offset < n - b ? b + offset : b + offset - n, row);
      stamp[j] = current;
    }
    return row;
  }
};

// simulateSegment(n, L, X, b, W, R, G, A, C, flag) with the income values from
// totals (started at b) and the factors from F (spendingFactors of G / R):
// the same A, C and flag.
inline void simulateSegmentTabled(int n, int L, const double* X, int b, double R, double G, const double* F,
                                  SegmentTotals& totals, double* A, double* C, int* flag) {
  auto restart = [&](int i, int left, int, double assets) {
    const double h = totals.at(i / kRecomputeEvery)[left < kTermCap ? left : kTermCap];
    return F[left] * (R * assets + h);
  };
  runSegment(n, L, X, b, R, G, restart, A, C, flag);
}

// Candidate horizons that survive their first period are tried side by side:
// each plan's assets are a chain of dependent multiply-add-subtract steps, so
// several chains keep the arithmetic units busy.
constexpr int kLanes = 4;
constexpr int kLanesFrom = 100;  // ring length from which lanes pay

// Of the horizons L[0] > L[1] > ... > L[count-1] >= 1 (count <= kLanes) from
// position b with assets a0 (totals started at b), the index of the longest
// whose plan simulateSegment accepts (flag 0), or count if none. The plans are
// run side by side with exactly simulateSegment's arithmetic, not stored.
inline int longestAccepted(int n, const int* L, int count, const double* X, int b, double a0, double R, double G,
                           const double* F, SegmentTotals& totals) {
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
        c[l] = F[left] * (R * a[l] + row[left < kTermCap ? left : kTermCap]);
      }
      untilRecompute = kRecomputeEvery;
    } else {
      for (int l = 0; l < kLanes; ++l) c[l] = c[l] * G;
    }
    for (int l = 0; l < kLanes; ++l) a[l] = R * a[l] + X[p] - c[l];
    for (int l = 0; l < count; ++l) {
      if (!(running >> l & 1u)) continue;
      if (i + 1 == horizon[l]) {  // the end of its horizon: its last assets are not tested
        accepted = l;
        running &= (1u << l) - 1;  // only longer horizons can still matter
      } else if (a[l] < 0) {
        running &= ~(1u << l);
      }
    }
    if (++p == n) p = 0;
  }
  return accepted;
}

// planPass(n, X, k, W, R, G, Aout, Cout, Atmp, Ctmp) from the tables: the same
// pass (Atmp and Ctmp may differ where only plans that failed wrote).
inline void planPassTabled(int n, const double* X, int k, double R, double G, const double* F, SegmentTotals& totals,
                           double* Aout, double* Cout, double* Atmp, double* Ctmp) {
  Aout[0] = 0.0;
  int t = 0;
  int pos = k;
  while (t < n) {
    const double a0 = Aout[t];
    totals.start(X, pos);
    // Longest horizon first. The first period of every candidate, as
    // simulateSegment computes it, ends most of them; the others are run
    // kLanes at a time. A one-period plan never fails, so len >= 1.
    const double* first = totals.at(0);
    const double grown = R * a0;
    // Short rings have short plans: nothing to overlap.
    const int lanes = n < kLanesFrom ? 1 : kLanes;
    Atmp[0] = a0;
    int len = 0;
    bool stored = false;  // whether Atmp and Ctmp hold the accepted plan
    for (int next = n; len == 0;) {
      int L[kLanes], count = 0;
      for (; next >= 1 && count < lanes; --next) {
        const double c0 = F[next] * (grown + first[next < kTermCap ? next : kTermCap]);
        if (next == 1 || !(grown + X[pos] - c0 < 0)) L[count++] = next;
      }
      if (count == 1) {
        int flag = 0;
        simulateSegmentTabled(n, L[0], X, pos, R, G, F, totals, Atmp, Ctmp, &flag);
        if (flag == 0) len = L[0], stored = true;
      } else {
        const int l = longestAccepted(n, L, count, X, pos, a0, R, G, F, totals);
        if (l < count) len = L[l];
      }
    }
    if (!stored) {  // the accepted plan once more, stored
      int flag = 0;
      simulateSegmentTabled(n, len, X, pos, R, G, F, totals, Atmp, Ctmp, &flag);
    }
    keepSegment(n, t, len, Atmp, Ctmp, Aout, Cout);
    t = t + len;
    pos = (pos + len) % n;
  }
}

}  // namespace ringpath

#endif
