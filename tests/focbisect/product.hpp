// The product's focbisect driver called the way the tests want it: one agent
// from plain arguments, or a population from vectors, on a chosen number of
// threads.
#ifndef RINGTOOLS_TESTS_FOCBISECT_PRODUCT_HPP
#define RINGTOOLS_TESTS_FOCBISECT_PRODUCT_HPP

#include <vector>

#include "common/interrupt.hpp"
#include "focbisect/driver.hpp"

namespace product {

// One agent in state s (0-based): its consumption, and its imbalance into *resid.
inline double bisectConsumption(double lo, double hi, const double* Cn, const double* grid, int s, const double* P,
                                int ns, int m, double cash, double bR, double sigma, double* resid) {
  const focbisect::Economy e{Cn, grid, P, ns, m, bR, sigma};
  const focbisect::Agents a{&lo, &hi, nullptr, &s, &cash, 1};
  double c = 0;
  common::Stop never;
  focbisect::Solver(e).run(a, focbisect::Results{&c, resid}, never, 1);
  return c;
}

struct Population {
  std::vector<double> c, resid;
};

// A population as reference::focbisect takes it: par = [ns m beta r sigma],
// states 1-based and valid (held agents' states are not read); `power` the
// fast power the steps are decided from.
inline Population focbisect(const std::vector<double>& lo, const std::vector<double>& hi, const std::vector<bool>& held,
                            const std::vector<double>& Cnext, const std::vector<double>& grid,
                            const std::vector<double>& state, const std::vector<double>& P,
                            const std::vector<double>& cash, const std::vector<double>& par, unsigned threads,
                            focbisect::fastpow::Kernel power = focbisect::fastpow::best()) {
  const focbisect::Economy e{
      Cnext.data(), grid.data(), P.data(), static_cast<int>(par[0]), static_cast<int>(par[1]), par[2] * (par[3] + 1.0),
      par[4]};
  std::vector<unsigned char> flags(held.begin(), held.end());
  std::vector<int> rows(state.size(), 0);
  for (std::size_t i = 0; i < state.size(); ++i)
    if (!held[i]) rows[i] = static_cast<int>(state[i] - 1.0);
  const focbisect::Agents a{lo.data(), hi.data(), flags.data(), rows.data(), cash.data(), lo.size()};
  Population out{std::vector<double>(lo.size(), -7.0), std::vector<double>(lo.size(), -7.0)};
  common::Stop never;
  focbisect::Solver(e, power).run(a, focbisect::Results{out.c.data(), out.resid.data()}, never, threads);
  return out;
}

}  // namespace product

#endif
