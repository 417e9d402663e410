// Perpetual smoothing on a repeating income profile: the present value of the
// profile repeated forever, the position where it is largest, and the asset
// path of the constant consumption that holds zero assets there.
//
// A profile is a ring of n periods: the period after n-1 is 0. W is the
// discount vector of the call, W[0] = 1, W[i] = W[i-1] / R. Assets follow
// next = R * assets + income - consumption, all at the start of a period.
#ifndef RINGTOOLS_RINGSMOOTH_SMOOTH_HPP
#define RINGTOOLS_RINGSMOOTH_SMOOTH_HPP

#include "common/fp.hpp"
#include "common/discount.hpp"
#include "common/interrupt.hpp"

namespace ringsmooth {

// Direct sums stop after this many terms, whatever the ring length.
constexpr int kTermCap = 1000;
// The rolling value of the peak search is replaced by a direct sum this often.
constexpr int kReanchorEvery = 100;
// Consumption along the path is recomputed this often, counted from the zero position.
constexpr int kConsumptionEvery = 80;
// Direct sums computed side by side: each is a chain of dependent additions,
// so several chains keep the adder busy while each keeps its own order.
constexpr int kBatch = 4;

// V(s): value of the profile repeated forever seen from s, income of s undiscounted.
inline double perpetualValue(int n, const double* X, const double* W, double R, int s) {
  // W[n-1]/R discounts a whole turn; it stays the divisor when the sum was cut
  // short, so beyond 1000 periods this is not the exact perpetual value.
  return common::cappedRingSum(n, n, X, W, s, kTermCap) / (1.0 - W[n - 1] / R);
}

// V[j] = perpetualValue(n, X, W, R, s[j]) for j < count <= kBatch, bit for bit:
// every sum adds its own terms in index order; only the sums are interleaved.
inline void perpetualValues(int n, const double* X, const double* W, double R, const int* s, int count, double* V) {
  if (count == 1) {  // short rings: nothing to overlap with
    V[0] = perpetualValue(n, X, W, R, s[0]);
    return;
  }
  const int T = n < kTermCap ? n : kTermCap;
  double sum0 = 0.0, sum1 = 0.0, sum2 = 0.0, sum3 = 0.0;
  // Term i of sum j reads X[off[j] + i]; at term wrap[j] its walk passes n-1
  // to 0. T <= n, so every walk wraps at most once. Unused sums repeat s[0].
  int off[kBatch], wrap[kBatch];
  for (int j = 0; j < kBatch; ++j) {
    off[j] = j < count ? s[j] : s[0];
    wrap[j] = n - off[j];
  }
  int i = 0;
  while (i < T) {
    int stop = T;
    for (int j = 0; j < kBatch; ++j)
      if (wrap[j] > i && wrap[j] < stop) stop = wrap[j];
    const int o0 = off[0], o1 = off[1], o2 = off[2], o3 = off[3];
    for (; i < stop; ++i) {
      sum0 = sum0 + W[i] * X[o0 + i];
      sum1 = sum1 + W[i] * X[o1 + i];
      sum2 = sum2 + W[i] * X[o2 + i];
      sum3 = sum3 + W[i] * X[o3 + i];
    }
    for (int j = 0; j < kBatch; ++j)
      if (wrap[j] == i) off[j] -= n;
  }
  const double sums[kBatch] = {sum0, sum1, sum2, sum3};
  for (int j = 0; j < count; ++j) V[j] = sums[j] / (1.0 - W[n - 1] / R);
}

// Largest V(i) above 0 and, in *k, its first position; 0 and position 0 when none is.
// Asks `stop` (when given) before each block of positions and ends early, with
// *k still a position of the ring, once it is requested.
inline double peakValue(int n, const double* X, const double* W, double R, int* k, common::Stop* stop) {
  double best = 0.0;
  double bestPos = 0.0;  // a position held as a double, truncated at the end
  double v = 0.0;
  // The direct values at 0, 100, 200, ... do not depend on the rolling ones:
  // they are summed kBatch at a time ahead of the positions that use them.
  for (int first = 0;; first += kReanchorEvery * kBatch) {
    if (stop != nullptr && stop->requested()) break;
    int s[kBatch];
    double anchor[kBatch];
    int count = 0;
    while (count < kBatch && n - first > count * kReanchorEvery) {
      s[count] = first + count * kReanchorEvery;
      ++count;
    }
    perpetualValues(n, X, W, R, s, count, anchor);
    const int last = n - first < kReanchorEvery * kBatch ? n : first + kReanchorEvery * kBatch;
    for (int i = first; i < last; ++i) {
      if (i % kReanchorEvery == 0) {
        v = anchor[(i - first) / kReanchorEvery];
      } else {
        // Moving the viewpoint one period on: period i-1's income leaves, the
        // rest comes one period nearer. Rounding drifts, hence the re-anchoring.
        v = R * (v - X[i - 1]);
      }
      if (best < v) {
        best = v;
        bestPos = i;
      }
    }
    if (last == n) break;
  }
  *k = static_cast<int>(bestPos);
  return best;
}

// Writes A[0..n-1], the constant-consumption asset path with A[k] = 0, going round from k.
// Asks `stop` (when given) before each block of steps and ends early, A unfinished, once it is requested.
inline void smoothPath(int n, const double* X, int k, const double* W, double R, double* A, common::Stop* stop) {
  A[k] = 0.0;
  int a = k + 1 == n ? 0 : k + 1;
  const double z = (1.0 - 1.0 / R) * R;
  double d = 0.0;
  // Step i starts from position q = k + i (round the ring); the values of the
  // income ahead at the steps 0, 80, 160, ... are summed kBatch at a time.
  const int steps = n - 1;
  for (int first = 0; first < steps; first += kConsumptionEvery * kBatch) {
    if (stop != nullptr && stop->requested()) break;
    int s[kBatch];
    double ahead[kBatch];
    int count = 0;
    while (count < kBatch && steps - first > count * kConsumptionEvery) {
      const int i = first + count * kConsumptionEvery;
      s[count++] = i < n - k ? k + i : k + i - n;
    }
    perpetualValues(n, X, W, R, s, count, ahead);
    const int last = steps - first < kConsumptionEvery * kBatch ? steps : first + kConsumptionEvery * kBatch;
    for (int i = first; i < last; ++i) {
      const int q = a == 0 ? n - 1 : a - 1;
      if (i % kConsumptionEvery == 0) {
        // The consumption that the wealth at q (assets plus the value of income
        // ahead) supports forever; it stays in force until the next recomputation.
        const double e = ahead[(i - first) / kConsumptionEvery];
        d = (1.0 - 1.0 / R) * e + z * A[q];
      }
      A[a] = R * A[q] + X[q] - d;
      if (++a == n) a = 0;
    }
    if (last == steps) break;
  }
}

}  // namespace ringsmooth

#endif
