// The straightforward implementation of the ring present value, the peak
// search, the borrowing-limited pass and the start search, one step at a time
// and without any saving of work: the oracle for the plug-in's fast kernels.
#ifndef RINGTOOLS_TESTS_RINGPATH_REFERENCE_HPP
#define RINGTOOLS_TESTS_RINGPATH_REFERENCE_HPP

#include <cmath>
#include <vector>

namespace reference {

using Vec = std::vector<double>;

inline double ringSum(int n, int L, const Vec& X, const Vec& W, int s) {
  int T;
  if (L < 700)
    T = L;
  else
    T = 700;
  double sum = 0;
  int p = s;
  for (int i = 0; i <= T - 1; i = i + 1) {
    sum = sum + W[i] * X[p];
    p = p + 1;
    if (p == n) p = 0;
  }
  return sum;
}

inline int peakStart(int n, const Vec& X, const Vec& W, double rate) {
  double a = std::pow(rate, double(1 - n));
  double best = 0.0;
  int bestPos = 0;
  double v = 0;
  for (int i = 0; i <= n - 1; i = i + 1) {
    if (i % 70 == 0)
      v = ringSum(n, n, X, W, i);
    else
      v = rate * (v - X[i - 1]) + a * X[i - 1];
    if (best < v) {
      best = v;
      bestPos = i;
    }
  }
  return bestPos;
}

// A and C sized by the caller (L+1 and L at least); returns the flag.
inline int simulateSegment(int n, int L, const Vec& X, int b, const Vec& W, double R, double G, Vec& A, Vec& C) {
  int p = b;
  for (int i = 0; i <= L - 1; i = i + 1) {
    if (i % 50 == 0) {
      double q = G / R;
      double e = std::pow(q, double(L - i));
      double f;
      if (q == 1)
        f = 1.0 / double(L - i);  // the limit of (1 - q) / (1 - e)
      else
        f = (1 - q) / (1 - e);
      double h = ringSum(n, L - i, X, W, p);
      C[i] = f * (R * A[i] + h);
    } else {
      C[i] = C[i - 1] * G;
    }
    A[i + 1] = R * A[i] + X[p] - C[i];
    if (i + 1 < L && A[i + 1] < 0) return 1;
    p = (p + 1) % n;
  }
  return 0;
}

inline void planPass(int n, const Vec& X, int k, const Vec& W, double R, double G, Vec& Aout, Vec& Cout) {
  Vec Atmp(n + 1), Ctmp(n);
  Aout[0] = 0;
  int t = 0;
  int pos = k;
  while (t < n) {
    Atmp[0] = Aout[t];
    int len = n;
    while (simulateSegment(n, len, X, pos, W, R, G, Atmp, Ctmp) != 0) len = len - 1;
    int i = 0;
    while (i < len && t + i < n) {
      Aout[t + i] = Atmp[i];
      Cout[t + i] = Ctmp[i];
      i = i + 1;
    }
    Aout[t + i] = Atmp[i];
    t = t + len;
    pos = (pos + len) % n;
  }
}

// A pass is accepted when its end assets are below 1e-6 and not below -1e-9
// times the largest |income| of the profile (NaN if an income is NaN).
inline bool accepted(int n, const Vec& X, const Vec& A) {
  if (!(A[n] < 1e-6)) return false;
  double S = 0;
  for (int i = 0; i <= n - 1; i = i + 1) {
    double s = std::fabs(X[i]);
    if (s > S || std::isnan(s)) S = s;
  }
  return !(A[n] < -1e-9 * S);
}

struct Result {
  Vec A, C, k;       // column-major, (n+1) x p, n x p, 1 x p
  int warnings = 0;  // columns with no accepted start
};

// Y column-major n x p, n >= 1.
inline Result ringpath(const Vec& Y, int n, int p, double R, double beta, double sigma) {
  Result out;
  out.A.assign((n + 1) * p, 0);
  out.C.assign(n * p, 0);
  out.k.assign(p, 0);
  Vec W(n);
  W[0] = 1;
  for (int i = 1; i <= n - 1; i = i + 1) W[i] = W[i - 1] / R;
  double G = std::pow(beta * R, 1 / sigma);
  for (int j = 0; j <= p - 1; j = j + 1) {
    Vec X(n), Ap(n + 1), Cp(n);
    for (int i = 0; i <= n - 1; i = i + 1) X[i] = Y[i + j * n];
    double rate;
    if (1.0001 > R)
      rate = 1.0001;
    else
      rate = R;
    int peak = peakStart(n, X, W, rate);
    int s = (n + peak - (n % 10)) % n;
    bool found = false;
    for (int t = 0; t <= n - 1; t = t + 1) {
      planPass(n, X, s, W, R, G, Ap, Cp);
      if (accepted(n, X, Ap)) {
        found = true;
        break;
      }
      s = (s + 1) % n;
    }
    if (!found) {
      out.warnings = out.warnings + 1;
      if (s == 0)
        s = n - 1;
      else
        s = s - 1;
    }
    out.k[j] = s + 1;
    for (int i = 0; i <= n; i = i + 1) out.A[i + j * (n + 1)] = Ap[i];
    for (int i = 0; i <= n - 1; i = i + 1) out.C[i + j * n] = Cp[i];
  }
  return out;
}

}  // namespace reference

#endif
