// focbisect: the driver against the reference implementation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench.hpp"
#include "focbisect/bisect.hpp"
#include "focbisect/reference.hpp"
#include "host/workers.hpp"

namespace bench {
namespace {

// ---- focbisect: N agents, ns states, a grid of m points -----------------------

struct Agents {
  int ns, m;
  Vec grid, Cn, P, lo, hi, state, cash, par;
  std::vector<bool> held;
};

Agents agents(int N, int ns, int m) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Agents a{ns, m};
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
    a.held.push_back(false);
  }
  a.par = {double(ns), double(m), 0.95, 0.04, 2.0};
  return a;
}

void focbisectFast(benchmark::State& st, int N, int ns, int m, bool threads) {
  const Agents a = agents(N, ns, m);
  const double bR = 0.95 * (0.04 + 1.0);
  Vec c(N), resid(N);
  for (auto _ : st) {
    const bool ordered = m > 16 && focbisect::isOrdered(a.grid.data(), m);  // as focbisect.cpp
    const std::size_t blocks = threads ? host::blockCount(N, 512) : 1;
    host::forEachBlock(N, blocks, [&](std::size_t, std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) {
        const int s = static_cast<int>(a.state[i] - 1.0);
        c[i] = ordered ? focbisect::bisectConsumptionOrdered(a.lo[i], a.hi[i], a.Cn.data(), a.grid.data(), s,
                                                             a.P.data(), ns, m, a.cash[i], bR, 2.0, &resid[i])
                       : focbisect::bisectConsumption(a.lo[i], a.hi[i], a.Cn.data(), a.grid.data(), s, a.P.data(), ns,
                                                      m, a.cash[i], bR, 2.0, &resid[i]);
      }
    });
    benchmark::DoNotOptimize(c.data());
  }
  st.SetItemsProcessed(st.iterations() * N);
}

void focbisectReference(benchmark::State& st, int N, int ns, int m) {
  const Agents a = agents(N, ns, m);
  for (auto _ : st) {
    auto out = reference::focbisect(a.lo, a.hi, a.held, a.Cn, a.grid, a.state, a.P, a.cash, a.par);
    benchmark::DoNotOptimize(out.c.data());
  }
  st.SetItemsProcessed(st.iterations() * N);
}

}  // namespace

void registerFocbisect() {
  for (int m : {10, 100, 500, 1000}) {
    for (int ns : {2, 10}) {
      const int N = 100000;
      const std::string c = "focbisect N=1e5 ns=" + std::to_string(ns) + " m=" + std::to_string(m);
      add(c + " | reference", [=](benchmark::State& st) { focbisectReference(st, N, ns, m); });
      add(c + " | fast", [=](benchmark::State& st) { focbisectFast(st, N, ns, m, false); });
      add(c + " | threads", [=](benchmark::State& st) { focbisectFast(st, N, ns, m, true); });
    }
  }
}

}  // namespace bench
