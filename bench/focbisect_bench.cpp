// focbisect: the driver on one thread ("fast") and on every core ("threads")
// against the reference implementation, and the reference's library pow
// calls, on the same arguments, alone in one loop ("limit": the floor of any
// method that takes every step with the library pow; the driver decides most
// steps from fast powers and may go below it). sigma = 2 (integer: powers by
// products), 1.5 and 2.7 (exp/log). Bits checked once per case before timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench.hpp"
#include "common/interrupt.hpp"
#include "focbisect/driver.hpp"
#include "focbisect/reference.hpp"

namespace bench {
namespace {

// ---- focbisect: N agents, ns states, a grid of m points -----------------------

struct Agents {
  int ns, m;
  Vec grid, Cn, P, lo, hi, state, cash, par;
  std::vector<bool> held;
  std::vector<unsigned char> flags;
  std::vector<int> rows;  // state - 1: the 0-based states the driver reads
};

Agents agents(int N, int ns, int m, double sigma) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Agents a;
  a.ns = ns;
  a.m = m;
  a.grid.resize(m);
  for (int l = 0; l < m; ++l) a.grid[l] = 20.0 * std::pow(static_cast<double>(l) / (m - 1), 2.0);
  a.Cn.resize(static_cast<std::size_t>(ns) * m);
  for (int j = 0; j < ns; ++j)
    for (int l = 0; l < m; ++l) a.Cn[j + static_cast<std::size_t>(l) * ns] = 0.4 + 0.6 * std::sqrt(a.grid[l]) + 0.1 * j;
  a.P.assign(static_cast<std::size_t>(ns) * ns, 0.2 / ns);
  for (int s = 0; s < ns; ++s) a.P[s + static_cast<std::size_t>(s) * ns] += 0.8;
  for (int i = 0; i < N; ++i) {
    a.cash.push_back(0.5 + 15 * u(rng));
    a.lo.push_back(1e-3);
    a.hi.push_back(a.cash.back());
    a.state.push_back(1 + static_cast<double>(rng() % ns));
    a.rows.push_back(static_cast<int>(a.state.back()) - 1);
    a.held.push_back(false);
  }
  a.flags.assign(N, 0);
  a.par = {double(ns), double(m), 0.95, 0.04, sigma};
  return a;
}

focbisect::Economy economy(const Agents& a) {
  return focbisect::Economy{a.Cn.data(), a.grid.data(), a.P.data(), a.ns, a.m, a.par[2] * (a.par[3] + 1.0), a.par[4]};
}

common::Status solve(const Agents& a, Vec& c, Vec& resid, unsigned threads) {
  const focbisect::Agents in{a.lo.data(), a.hi.data(), a.flags.data(), a.rows.data(), a.cash.data(), a.lo.size()};
  common::Stop never;
  return focbisect::Solver(economy(a)).run(in, focbisect::Results{c.data(), resid.data()}, never, threads);
}

// The driver's bits must be the reference's, or the timing means nothing.
void checkBits(const Agents& a) {
  Vec c(a.lo.size()), resid(a.lo.size());
  solve(a, c, resid, 0);
  const auto ref = reference::focbisect(a.lo, a.hi, a.held, a.Cn, a.grid, a.state, a.P, a.cash, a.par);
  if (std::memcmp(c.data(), ref.c.data(), c.size() * sizeof(double)) != 0 ||
      std::memcmp(resid.data(), ref.resid.data(), c.size() * sizeof(double)) != 0) {
    std::fprintf(stderr, "focbisect bench: the driver differs from the reference implementation\n");
    std::abort();
  }
}

// Every pow argument of every agent's bisection, in order: the next-period
// consumptions of the step, then c. Recorded with the reference's own
// arithmetic and checked against its results, so the limit cannot drift.
Vec powArguments(const Agents& a) {
  const int ns = a.ns, m = a.m;
  const double bR = a.par[2] * (a.par[3] + 1.0), sigma = a.par[4];
  Vec args;
  for (std::size_t i = 0; i < a.lo.size(); ++i) {
    const int s = static_cast<int>(a.state[i] - 1.0);
    double lo = a.lo[i], hi = a.hi[i], c = 0;
    for (int iteration = 1; iteration <= 100; ++iteration) {
      c = 0.5 * (lo + hi);
      const double x = a.cash[i] - c;
      const int l = reference::bracketBelow(x, a.grid, m);
      double w = 1 - (x - a.grid[l]) / (a.grid[l + 1] - a.grid[l]);
      w = 0 > w ? 0 : (1 < w ? 1 : w);
      double rhs = 0;
      for (int j = 0; j < ns; ++j) {
        const double next = w * a.Cn[j + l * ns] + (1 - w) * a.Cn[j + (l + 1) * ns];
        args.push_back(next);
        rhs = rhs + (bR * std::pow(next, -sigma)) * a.P[s + j * ns];
      }
      args.push_back(c);
      const double u = std::pow(c, -sigma);
      if (rhs > u) {
        hi = c;
      } else {
        lo = c;
      }
      if (1e-6 > std::fabs(u - rhs)) break;
    }
    double e = 0;
    const double want =
        reference::bisectConsumption(a.lo[i], a.hi[i], a.Cn, a.grid, s, a.P, ns, m, a.cash[i], bR, sigma, e);
    if (std::memcmp(&want, &c, sizeof c) != 0) {
      std::fprintf(stderr, "focbisect bench: the recorded pow arguments do not follow the reference\n");
      std::abort();
    }
  }
  return args;
}

void focbisectDriver(benchmark::State& st, int N, int ns, int m, double sigma, unsigned threads) {
  const Agents a = agents(N, ns, m, sigma);
  checkBits(a);
  Vec c(N), resid(N);
  for (auto _ : st) {
    solve(a, c, resid, threads);
    benchmark::DoNotOptimize(c.data());
  }
  st.SetItemsProcessed(st.iterations() * N);
}

void focbisectLimit(benchmark::State& st, int N, int ns, int m, double sigma) {
  const Agents a = agents(N, ns, m, sigma);
  const Vec args = powArguments(a);
  const double negSigma = -a.par[4];
  Vec out(1024);
  for (auto _ : st) {
    for (std::size_t t = 0; t < args.size(); ++t) out[t & 1023] = std::pow(args[t], negSigma);
    benchmark::DoNotOptimize(out.data());
  }
  st.counters["pow calls per agent"] = static_cast<double>(args.size()) / N;
  st.SetItemsProcessed(st.iterations() * N);
}

void focbisectReference(benchmark::State& st, int N, int ns, int m, double sigma) {
  const Agents a = agents(N, ns, m, sigma);
  for (auto _ : st) {
    auto out = reference::focbisect(a.lo, a.hi, a.held, a.Cn, a.grid, a.state, a.P, a.cash, a.par);
    benchmark::DoNotOptimize(out.c.data());
  }
  st.SetItemsProcessed(st.iterations() * N);
}

}  // namespace

void registerFocbisect() {
  auto variants = [](int ns, int m, double sigma, const std::string& c) {
    const int N = 100000;
    add(c + " | reference", [=](benchmark::State& st) { focbisectReference(st, N, ns, m, sigma); });
    add(c + " | fast", [=](benchmark::State& st) { focbisectDriver(st, N, ns, m, sigma, 1); });
    add(c + " | threads", [=](benchmark::State& st) { focbisectDriver(st, N, ns, m, sigma, 0); });
    add(c + " | limit", [=](benchmark::State& st) { focbisectLimit(st, N, ns, m, sigma); });
  };
  for (int ns : {2, 5, 10})
    for (int m : {10, 17, 30, 50, 100, 500, 1000})
      variants(ns, m, 2.0, "focbisect N=1e5 ns=" + std::to_string(ns) + " m=" + std::to_string(m));
  // Exponents no product gives: the exp/log powers.
  for (const char* sigma : {"1.5", "2.7"})
    for (int ns : {2, 5, 10})
      for (int m : {10, 50, 100, 500})
        variants(ns, m, std::atof(sigma),
                 "focbisect N=1e5 ns=" + std::to_string(ns) + " m=" + std::to_string(m) + " sigma=" + sigma);
}

}  // namespace bench
