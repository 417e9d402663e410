// [A, k, v] = ringsmooth(Y, R): for each income profile (column of Y), repeated
// forever, the position where its present value is largest, that value, and
// the asset path of constant consumption that is zero there.
//
//   slot  name  shape   meaning
//   in 0  Y     n x p   column j is income profile j, row i is period i; n >= 1
//   in 1  R     scalar  gross interest factor (first element), R > 1
//   out 0 A     n x p   assets at the start of each period, profile order; 0 at the peak
//   out 1 k     1 x p   1-based peak position (1 when no value exceeds 0)
//   out 2 v     1 x p   largest perpetual value (0 when none exceeds 0)
#include <cmath>
#include <cstddef>
#include <vector>

#include "host/gateway.hpp"
#include "host/workers.hpp"
#include "mex.h"
#include "ringsmooth/smooth.hpp"

namespace {
enum Input { IN_Y, IN_R, IN_COUNT };
enum Output { OUT_A, OUT_K, OUT_V, OUT_COUNT };
// Work (multiply-adds, about) below which a thread costs more than it saves.
constexpr double kMinWorkPerWorker = 2e5;
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  host::Gateway g("ringsmooth", nlhs, plhs, nrhs, prhs);
  g.requireInputs(IN_COUNT, "Two input arguments required.");
  g.requireResultsAtMost(OUT_COUNT, "Max three output arguments allowed.");

  const host::Matrix Y = g.doubles(IN_Y, "Y");
  const double R = g.scalar(IN_R, "R");
  // The repeated profile has a finite present value only when income further
  // ahead weighs less: at R = 1 the values divide by zero, below 1 they are
  // finite but meaningless, and an infinite R turns the path into NaN.
  if (!(R > 1.0) || std::isinf(R))
    g.fail(host::Reason::Value, "R (argument 2) must exceed 1 (a finite gross interest factor); got %g.", R);
  const int n = g.intCount(Y.rows, "The number of periods (rows of Y)");
  const std::size_t p = Y.cols;
  // The ring needs at least one period: the discount vector starts with W[0].
  if (p > 0 && n == 0)
    g.fail(host::Reason::Size,
           "Y (argument 1) has %zu columns but no rows; each column must be an income profile of at least one period.",
           p);

  double* A = g.result(OUT_A, Y.rows, p);
  double* k = g.result(OUT_K, 1, p);
  double* v = g.result(OUT_V, 1, p);
  if (p == 0) return;

  std::vector<double> W(n);
  ringsmooth::discountVector(n, R, W.data());

  // Profiles are independent. The kernels read each column of Y in place and
  // write its path straight into its column of A (slot 0 always exists), which
  // is what copying through scratch vectors would give, without the copies.
  const double sums = static_cast<double>(n < ringsmooth::kTermCap ? n : ringsmooth::kTermCap);
  const double perProfile = n * (2.0 + sums / ringsmooth::kReanchorEvery + sums / ringsmooth::kConsumptionEvery);
  const std::size_t minProfiles = static_cast<std::size_t>(kMinWorkPerWorker / perProfile) + 1;
  host::forEachBlock(p, host::blockCount(p, minProfiles), [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t j = begin; j < end; ++j) {
      const double* X = Y.data + j * Y.rows;
      double* path = A + j * Y.rows;
      int kk = 0;
      const double best = ringsmooth::peakValue(n, X, W.data(), R, &kk);
      ringsmooth::smoothPath(n, X, kk, W.data(), R, path);
      if (k) k[j] = kk + 1;
      if (v) v[j] = best;
    }
  });
}
