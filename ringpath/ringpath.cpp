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
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "host/gateway.hpp"
#include "host/workers.hpp"
#include "mex.h"
#include "ringpath/pass.hpp"
#include "ringpath/ring.hpp"

namespace {
enum Input { IN_Y, IN_R, IN_BETA, IN_SIGMA, IN_COUNT };
enum Output { OUT_A, OUT_C, OUT_K, OUT_COUNT };

// Below this the peak search would discount too little to roll its value.
constexpr double kRateFloor = 1.0001;
// A pass is accepted when it leaves (almost) nothing at its end.
constexpr double kAcceptBelow = 1e-6;
// Profiles per thread at the least, for rings of n periods: a profile costs
// about n^2 operations, a thread about as much as 10^5.
std::size_t minProfilesPerWorker(int n) { return 1 + static_cast<std::size_t>(1e5 / (double(n) * n)); }

// What one thread needs besides the inputs: the segment plans tried, and the
// running totals of the current segment start.
struct Scratch {
  std::vector<double> At, Ct, totals;
  std::vector<int> stamp;
};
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
    g.fail(
        host::Reason::Size,
        "Y (argument 1) has %zu columns but no rows; expected an n-by-p matrix of income profiles with n >= 1 periods.",
        Y.cols);

  const std::size_t rows = Y.rows;
  double* A = g.result(OUT_A, rows + 1, Y.cols);
  double* C = g.result(OUT_C, rows, Y.cols);
  double* k = g.result(OUT_K, 1, Y.cols);
  if (p == 0) return;

  std::vector<double> W(n), F(static_cast<std::size_t>(n) + 1);
  ringpath::discountVector(n, R, W.data());
  const double G = std::pow(beta * R, 1.0 / sigma);
  // Only the peak search sees the floored rate (a NaN R passes unchanged);
  // the discount vector and every pass use R itself.
  const double rate = kRateFloor > R ? kRateFloor : R;
  // The spending factor of every remaining horizon, once for the call.
  ringpath::spendingFactors(n, G / R, F.data());

  // Profiles are independent: blocks of them may run on threads of their own
  // (RINGTOOLS_THREADS), each with its scratch allocated here, before any
  // thread starts. Warnings are noted per profile and printed afterwards, in
  // column order, from this thread.
  const std::size_t profiles = static_cast<std::size_t>(p);
  const std::size_t blocks = host::blockCount(profiles, minProfilesPerWorker(n));
  const std::size_t width = (n < ringpath::kTermCap ? n : ringpath::kTermCap) + 1;
  const int points = ringpath::recomputePoints(n);
  std::vector<Scratch> scratch(blocks);
  for (Scratch& sc : scratch) {
    sc.At.resize(static_cast<std::size_t>(n) + 1);
    sc.Ct.resize(n);
    sc.totals.resize(points * width);
    sc.stamp.resize(points);
  }
  std::vector<char> warned(profiles, 0);

  host::forEachBlock(profiles, blocks, [&](std::size_t block, std::size_t begin, std::size_t end) {
    Scratch& sc = scratch[block];
    ringpath::SegmentTotals totals{n, nullptr, W.data(), sc.totals.data(), sc.stamp.data(), 0, 0};
    for (std::size_t j = begin; j < end; ++j) {
      // The profile is read in place; each pass tried is written straight
      // into the profile's columns of A and C, so the last one tried stays.
      const double* X = Y.data + j * rows;
      double* a = A + j * (rows + 1);
      double* c = C + j * rows;

      const int peak = ringpath::peakStart(n, X, W.data(), rate);
      int s = (n + peak - n % 10) % n;  // (n mod 10) periods before the peak

      bool accepted = false;
      for (int t = 0; t < n && !accepted; ++t) {
        ringpath::planPassTabled(n, X, s, R, G, F.data(), totals, a, c, sc.At.data(), sc.Ct.data());
        accepted = a[n] < kAcceptBelow;  // NaN is never accepted
        if (!accepted) s = s + 1 == n ? 0 : s + 1;
      }
      if (!accepted) {
        warned[j] = 1;
        // s is back at the first start; the pass held is that of the one before.
        s = s == 0 ? n - 1 : s - 1;
      }
      k[j] = s + 1;
    }
  });

  for (std::size_t j = 0; j < profiles; ++j)
    if (warned[j]) mexPrintf("Warning: k = T!!!\n");
}
