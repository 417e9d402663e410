// Perpetual smoothing on a repeating income profile: the present value of the
// profile repeated forever, the position where it is largest, and the asset
// path of the constant consumption that holds zero assets there.
//
// A profile is a ring of n periods: the period after n-1 is 0. W is the
// discount vector of the call, W[0] = 1, W[i] = W[i-1] / R. Assets follow
// next = R * assets + income - consumption, all at the start of a period.
#ifndef RINGTOOLS_RINGSMOOTH_SMOOTH_HPP
#define RINGTOOLS_RINGSMOOTH_SMOOTH_HPP

namespace ringsmooth {

// Direct sums stop after this many terms, whatever the ring length.
constexpr int kTermCap = 1000;
// The rolling value of the peak search is replaced by a direct sum this often.
constexpr int kReanchorEvery = 100;
// Consumption along the path is recomputed this often, counted from the zero position.
constexpr int kConsumptionEvery = 80;

// Fills W[0..n-1] with 1, 1/R, 1/R^2, ... by repeated division (n >= 1).
inline void discountVector(int n, double R, double* W) {
  W[0] = 1.0;
  for (int i = 1; i < n; ++i) W[i] = W[i - 1] / R;
}

// V(s): value of the profile repeated forever seen from s, income of s undiscounted.
inline double perpetualValue(int n, const double* X, const double* W, double R, int s) {
  const int T = n < kTermCap ? n : kTermCap;
  double sum = 0.0;
  int p = s;
  for (int i = 0; i < T; ++i) {
    sum = sum + W[i] * X[p];
    if (++p == n) p = 0;
  }
  // W[n-1]/R discounts a whole turn; it stays the divisor when the sum was cut
  // short, so beyond 1000 periods this is not the exact perpetual value.
  return sum / (1.0 - W[n - 1] / R);
}

// Largest V(i) above 0 and, in *k, its first position; 0 and position 0 when none is.
inline double peakValue(int n, const double* X, const double* W, double R, int* k) {
  double best = 0.0;
  double bestPos = 0.0;  // held as a double and truncated, as the model states it
  double v = 0.0;
  for (int i = 0; i < n; ++i) {
    if (i % kReanchorEvery == 0) {
      v = perpetualValue(n, X, W, R, i);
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
  *k = static_cast<int>(bestPos);
  return best;
}

// Writes A[0..n-1], the constant-consumption asset path with A[k] = 0, going round from k.
inline void smoothPath(int n, const double* X, int k, const double* W, double R, double* A) {
  A[k] = 0.0;
  int a = k + 1 == n ? 0 : k + 1;
  const double z = (1.0 - 1.0 / R) * R;
  double d = 0.0;
  for (int i = 0; i < n - 1; ++i) {
    const int q = a == 0 ? n - 1 : a - 1;
    if (i % kConsumptionEvery == 0) {
      // The consumption that the wealth at q (assets plus the value of income
      // ahead) supports forever; it stays in force until the next recomputation.
      const double e = perpetualValue(n, X, W, R, q);
      d = (1.0 - 1.0 / R) * e + z * A[q];
    }
    A[a] = R * A[q] + X[q] - d;
    if (++a == n) a = 0;
  }
}

}  // namespace ringsmooth

#endif
