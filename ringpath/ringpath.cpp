// [A, C, k] = ringpath(Y, R, beta, sigma): for each income profile (column of
// Y) the borrowing-limited pass once around the ring that starts with zero
// assets and ends with less than 1e-6, and the start period of that pass.
//
//   slot  name   shape     meaning
//   in 0  Y      n x p     column j: income profile j, repeating every n periods
//   in 1  R      scalar    gross interest factor (first element)
//   in 2  beta   scalar    discount factor (first element)
//   in 3  sigma  scalar    curvature of marginal utility c^-sigma (first element)
//   out 0 A      (n+1) x p assets at the start of each period of the pass, in
//                          pass order; row n: assets after the last period
//   out 1 C      n x p     consumption in each period of the pass
//   out 2 k      1 x p     1-based position of the pass's first period
#include "mex.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "host/gateway.hpp"
#include "ringpath/pass.hpp"
#include "ringpath/ring.hpp"

namespace {
enum Input { IN_Y, IN_R, IN_BETA, IN_SIGMA, IN_COUNT };
enum Output { OUT_A, OUT_C, OUT_K, OUT_COUNT };

// Below this the peak search would discount too little to roll its value.
constexpr double kRateFloor = 1.0001;
// A pass is accepted when it leaves (almost) nothing at its end.
constexpr double kAcceptBelow = 1e-6;
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  host::Gateway g("ringpath", nlhs, plhs, nrhs, prhs);
  g.requireInputs(IN_COUNT, "Four input arguments required.");
  g.requireResults(OUT_COUNT, "Three output arguments required.");

  const host::Matrix Y = g.doubles(IN_Y, "Y");
  const double R = g.scalar(IN_R, "R");
  const double beta = g.scalar(IN_BETA, "beta");
  const double sigma = g.scalar(IN_SIGMA, "sigma");
  const int n = g.intCount(Y.rows, "The number of periods (rows of Y)");
  const int p = g.intCount(Y.cols, "The number of profiles (columns of Y)");
  // Profiles need at least one period: the discount vector starts with W[0]
  // and the first start is taken modulo n.
  if (p > 0 && n == 0)
    g.fail(host::Reason::Size,
           "Y (argument 1) has %zu columns but no rows; expected an n-by-p matrix of income profiles with n >= 1 periods.",
           Y.cols);

  const std::size_t rows = Y.rows;
  double* A = g.result(OUT_A, rows + 1, Y.cols);
  double* C = g.result(OUT_C, rows, Y.cols);
  double* k = g.result(OUT_K, 1, Y.cols);
  if (p == 0) return;

  std::vector<double> X(n), W(n), Ap(n + 1), Cp(n), At(n + 1), Ct(n);
  ringpath::discountVector(n, R, W.data());
  const double G = std::pow(beta * R, 1.0 / sigma);
  // Only the peak search sees the floored rate (a NaN R passes unchanged);
  // the discount vector and every pass use R itself.
  const double rate = kRateFloor > R ? kRateFloor : R;

  for (int j = 0; j < p; ++j) {
    const double* y = Y.data + static_cast<std::size_t>(j) * rows;
    for (int i = 0; i < n; ++i) X[i] = y[i];

    const int peak = ringpath::peakStart(n, X.data(), W.data(), rate);
    int s = (n + peak - n % 10) % n;  // (n mod 10) periods before the peak

    bool accepted = false;
    for (int t = 0; t < n && !accepted; ++t) {
      ringpath::planPass(n, X.data(), s, W.data(), R, G, Ap.data(), Cp.data(), At.data(), Ct.data());
      accepted = Ap[n] < kAcceptBelow;  // NaN is never accepted
      if (!accepted) s = s + 1 == n ? 0 : s + 1;
    }
    if (!accepted) {
      mexPrintf("Warning: k = T!!!\n");
      // s is back at the first start; the pass held is that of the one before.
      s = s == 0 ? n - 1 : s - 1;
    }

    k[j] = s + 1;
    double* a = A + static_cast<std::size_t>(j) * (rows + 1);
    double* c = C + static_cast<std::size_t>(j) * rows;
    for (int i = 0; i <= n; ++i) a[i] = Ap[i];
    for (int i = 0; i < n; ++i) c[i] = Cp[i];
  }
}
