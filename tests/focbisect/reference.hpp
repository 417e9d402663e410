// The straightforward reference implementation of focbisect: one agent at a
// time, the interval found by a scan from the first grid point, each step
// waiting on the last. Every fast path of the plug-in must give its bits.
// Inputs here are already well formed: held flags as bools, states valid.
#ifndef RINGTOOLS_TESTS_FOCBISECT_REFERENCE_HPP
#define RINGTOOLS_TESTS_FOCBISECT_REFERENCE_HPP

#include <cmath>
#include <vector>

namespace reference {

inline int bracketBelow(double x, const std::vector<double>& grid, int m) {
  int l = 0;
  while (l < m - 2 && grid[l + 1] < x) l = l + 1;
  return l;
}

inline double bisectConsumption(double lo, double hi, const std::vector<double>& Cn, const std::vector<double>& grid,
                                int s, const std::vector<double>& P, int ns, int m, double cash, double bR,
                                double sigma, double& resid) {
  int done = 0;
  int iteration = 1;
  double c = 0, u = 0, rhs = 0;
  while (done == 0 && iteration <= 100) {
    c = 0.5 * (lo + hi);
    double x = cash - c;
    int l = bracketBelow(x, grid, m);
    double w = 1 - (x - grid[l]) / (grid[l + 1] - grid[l]);
    if (0 > w) {
      w = 0;
    } else if (1 < w) {
      w = 1;
    }
    rhs = 0;
    for (int j = 0; j <= ns - 1; j = j + 1) {
      double cNext = w * Cn[j + l * ns] + (1 - w) * Cn[j + (l + 1) * ns];
      rhs = rhs + (bR * std::pow(cNext, -sigma)) * P[s + j * ns];
    }
    u = std::pow(c, -sigma);
    if (rhs > u) {
      hi = c;
    } else {
      lo = c;
    }
    if (1e-6 > std::fabs(u - rhs)) done = 1;
    iteration = iteration + 1;
  }
  resid = (1 - done) * std::fabs(u - rhs);
  return c;
}

struct Population {
  std::vector<double> c, resid;
};

inline Population focbisect(const std::vector<double>& lo, const std::vector<double>& hi, const std::vector<bool>& held,
                            const std::vector<double>& Cnext, const std::vector<double>& grid,
                            const std::vector<double>& state, const std::vector<double>& P,
                            const std::vector<double>& cash, const std::vector<double>& par) {
  const int ns = static_cast<int>(par[0]);
  const int m = static_cast<int>(par[1]);
  const double beta = par[2];
  const double r = par[3];
  const double sigma = par[4];
  const double bR = beta * (r + 1);
  Population out;
  for (std::size_t i = 0; i < lo.size(); i = i + 1) {
    if (held[i]) {
      out.c.push_back(cash[i]);
      out.resid.push_back(-1.0);
    } else {
      const int s = static_cast<int>(state[i] - 1.0);
      double e;
      out.c.push_back(bisectConsumption(lo[i], hi[i], Cnext, grid, s, P, ns, m, cash[i], bR, sigma, e));
      out.resid.push_back(e);
    }
  }
  return out;
}

}  // namespace reference

#endif
