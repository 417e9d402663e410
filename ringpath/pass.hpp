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

// Unconstrained plan of L >= 1 periods from position b: fills C[0..L-1] and
// A[1..L] from A[0]; *flag = 1 (and stops) if some A[1..L-1] < 0, else 0.
inline void simulateSegment(int n, int L, const double* X, int b, const double* W, double R, double G, double* A,
                            double* C, int* flag) {
  *flag = 0;
  int p = b;
  for (int i = 0; i < L; ++i) {
    if (i % kRecomputeEvery == 0) {
      // Only the income of the periods left in this segment is counted.
      const double h = ringSum(n, L - i, X, W, p);
      C[i] = restartConsumption(R, G, L - i, A[i], h);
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
    // A segment may reach into the next turn; only the pass's periods count.
    int c = 0;
    while (c < len && t + c < n) {
      Aout[t + c] = Atmp[c];
      Cout[t + c] = Ctmp[c];
      ++c;
    }
    Aout[t + c] = Atmp[c];
    t = t + len;
    pos = (pos + len) % n;
  }
}

}  // namespace ringpath

#endif
