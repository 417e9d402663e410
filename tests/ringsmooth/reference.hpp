// The straightforward reference implementation of ringsmooth: one direct sum
// at a time, one position and one step at a time, no shortcut. It is the
// oracle of the C++ differential tests and, built as the MEX file
// ringsmooth_ref (tests/refmex/ringsmooth_ref.cpp), of the Octave tests.
#ifndef RINGTOOLS_TESTS_RINGSMOOTH_REFERENCE_HPP
#define RINGTOOLS_TESTS_RINGSMOOTH_REFERENCE_HPP

#include <vector>

namespace reference {

inline double perpetual(int n, const std::vector<double>& X, const std::vector<double>& W, double R, int s) {
  int T;
  if (n < 1000)
    T = n;
  else
    T = 1000;
  double sum = 0;
  int p = s;
  for (int i = 0; i <= T - 1; i++) {
    sum = sum + W[i] * X[p];
    p = p + 1;
    if (p == n) p = 0;
  }
  return sum / (1 - W[n - 1] / R);
}

inline double peak(int n, const std::vector<double>& X, const std::vector<double>& W, double R, int& k) {
  double best = 0.0;
  double bestPos = 0;
  double v = 0;
  for (int i = 0; i <= n - 1; i++) {
    if (i % 100 == 0)
      v = perpetual(n, X, W, R, i);
    else
      v = R * (v - X[i - 1]);
    if (best < v) {
      best = v;
      bestPos = i;
    }
  }
  k = (int)bestPos;
  return best;
}

inline void path(int n, const std::vector<double>& X, int k, const std::vector<double>& W, double R,
                 std::vector<double>& A) {
  A[k] = 0;
  int a;
  if (k + 1 == n)
    a = 0;
  else
    a = k + 1;
  double z = (1 - 1 / R) * R;
  double d = 0;
  for (int i = 0; i <= n - 2; i++) {
    int q;
    if (a == 0)
      q = n - 1;
    else
      q = a - 1;
    if (i % 80 == 0) {
      double e = perpetual(n, X, W, R, q);
      d = (1 - 1 / R) * e + z * A[q];
    }
    A[a] = R * A[q] + X[q] - d;
    a = a + 1;
    if (a == n) a = 0;
  }
}

struct Smooth {
  std::vector<double> A, k, v;
};

// Y is n-by-p in column-major order, n >= 1.
inline Smooth ringsmooth(const std::vector<double>& Y, int n, int p, double R) {
  Smooth out;
  out.A.assign((std::size_t)n * p, 0);
  out.k.assign(p, 0);
  out.v.assign(p, 0);
  std::vector<double> X(n, 0), W(n, 0), Ap(n, 0);
  W[0] = 1;
  for (int i = 1; i <= n - 1; i++) W[i] = W[i - 1] / R;
  for (int j = 0; j < p; j++) {
    for (int i = 0; i < n; i++) X[i] = Y[i + (std::size_t)j * n];
    int kk;
    double best = peak(n, X, W, R, kk);
    path(n, X, kk, W, R, Ap);
    for (int i = 0; i < n; i++) out.A[i + (std::size_t)j * n] = Ap[i];
    out.k[j] = kk + 1;
    out.v[j] = best;
  }
  return out;
}

}  // namespace reference

#endif
