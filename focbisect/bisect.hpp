// One agent's consumption from the first-order condition
//   c^-sigma = bR * sum_j P(s, j) * c'_j(cash - c)^-sigma,
// with next-period consumption c'_j read by linear interpolation from a table on
// an asset grid, found by bisection.
#ifndef RINGTOOLS_FOCBISECT_BISECT_HPP
#define RINGTOOLS_FOCBISECT_BISECT_HPP

#include <cmath>
#include <cstddef>

namespace focbisect {

// Left end l in 0..m-2 (m >= 2) of the grid interval used for x: the first l with x <= grid[l+1], else m-2.
inline int bracketBelow(double x, const double* grid, int m) {
  int l = 0;
  // Strict: x on grid[l+1] stays in interval l with weight 0; a NaN x stops at 0.
  while (l < m - 2 && grid[l + 1] < x) ++l;
  return l;
}

// Whether grid[0..m-1] is non-decreasing and holds no NaN (one pass). On such
// a grid "grid[l+1] < x" is true up to some l and false from there on, so the
// interval bracketBelow scans for is also found by halving.
inline bool isOrdered(const double* grid, int m) {
  for (int i = 0; i < m; ++i) {
    if (std::isnan(grid[i]) || (i > 0 && grid[i] < grid[i - 1])) return false;
  }
  return true;
}

// bracketBelow(x, grid, m) for an ordered grid (isOrdered): the number of inner
// points grid[1..m-2] below x, by branch-free halving; a NaN x is above none.
inline int bracketBelowOrdered(double x, const double* grid, int m) {
  const double* base = grid + 1;
  int len = m - 2;
  if (len <= 0) return 0;
  // Invariant: inner points before base are below x; those from base + len are not.
  while (len > 1) {
    const int half = len / 2;
    base = base[half] < x ? base + half : base;
    len -= half;
  }
  return static_cast<int>(base - (grid + 1)) + (*base < x ? 1 : 0);
}

// The bisection of bisectConsumption with the interval search given by `bracket`,
// a function (x, grid, m) -> l that returns what bracketBelow returns.
template <class Bracket>
inline double bisectWith(Bracket bracket, double lo, double hi, const double* Cn, const double* grid, int s,
                         const double* P, int ns, int m, double cash, double bR, double sigma, double* resid) {
  // Tables are indexed in size_t: ns*m may exceed int where the table itself fits in memory.
  const std::size_t rows = static_cast<std::size_t>(ns);
  const double* fromS = P + s;  // row s of P; column j is rows further on
  int done = 0;
  double c = 0.0, u = 0.0, rhs = 0.0;
  for (int iteration = 1; done == 0 && iteration <= 100; ++iteration) {
    c = 0.5 * (lo + hi);
    const double x = cash - c;
    const int l = bracket(x, grid, m);
    double w = 1.0 - (x - grid[l]) / (grid[l + 1] - grid[l]);
    // No extrapolation: off the grid the end point's consumption is used. A NaN w stays NaN.
    if (0.0 > w) {
      w = 0.0;
    } else if (1.0 < w) {
      w = 1.0;
    }
    const double* left = Cn + static_cast<std::size_t>(l) * rows;
    const double* right = left + rows;
    rhs = 0.0;
    for (int j = 0; j < ns; ++j) {
      const double next = w * left[j] + (1.0 - w) * right[j];
      rhs = rhs + (bR * std::pow(next, -sigma)) * fromS[static_cast<std::size_t>(j) * rows];
    }
    u = std::pow(c, -sigma);
    // Tomorrow valued above today means today's c is too high. NaN moves lo up.
    if (rhs > u) {
      hi = c;
    } else {
      lo = c;
    }
    if (1e-6 > std::fabs(u - rhs)) done = 1;
  }
  *resid = (1 - done) * std::fabs(u - rhs);
  return c;
}

// Consumption in [lo, hi] meeting the condition above by at most 100 bisections (the last midpoint); *resid = imbalance
// left, 0 once below 1e-6.
inline double bisectConsumption(double lo, double hi, const double* Cn, const double* grid, int s, const double* P,
                                int ns, int m, double cash, double bR, double sigma, double* resid) {
  return bisectWith(bracketBelow, lo, hi, Cn, grid, s, P, ns, m, cash, bR, sigma, resid);
}

// bisectConsumption for an ordered grid (isOrdered): the same c and *resid.
inline double bisectConsumptionOrdered(double lo, double hi, const double* Cn, const double* grid, int s,
                                       const double* P, int ns, int m, double cash, double bR, double sigma,
                                       double* resid) {
  return bisectWith(bracketBelowOrdered, lo, hi, Cn, grid, s, P, ns, m, cash, bR, sigma, resid);
}

}  // namespace focbisect

#endif
