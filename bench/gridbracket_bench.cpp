// gridbracket: the driver against the reference implementation, on one thread,
// two and all cores, and against the limit of a pass that only streams the
// data a call must touch (read x, write idx and w).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench.hpp"
#include "common/interrupt.hpp"
#include "gridbracket/driver.hpp"
#include "gridbracket/reference.hpp"

namespace bench {
namespace {

// ---- gridbracket: N query points on a grid of m points ----------------------

struct Queries {
  Vec grid, x;
};

Queries queries(int m, int N, bool sorted) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Queries q{Vec(m), Vec(N)};
  for (int i = 0; i < m; ++i) q.grid[i] = 10.0 * std::pow(static_cast<double>(i) / (m - 1), 2.0);  // denser at 0
  for (double& v : q.x) v = 10.5 * u(rng) - 0.25;
  if (sorted) std::sort(q.x.begin(), q.x.end());
  return q;
}

void gridbracketDriver(benchmark::State& st, int m, int N, bool sorted, unsigned threads) {
  const Queries q = queries(m, N, sorted);
  Vec idx(N), w(N);
  for (auto _ : st) {
    common::Stop stop;
    gridbracket::run({q.x.data(), q.x.size()}, {q.grid.data(), m}, {{nullptr, idx.data()}, w.data()}, stop, threads);
    benchmark::DoNotOptimize(idx.data());
    benchmark::DoNotOptimize(w.data());
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * N);
}

void gridbracketReference(benchmark::State& st, int m, int N, bool sorted) {
  const Queries q = queries(m, N, sorted);
  for (auto _ : st) {
    auto out = reference::gridbracket(q.x, q.grid);
    benchmark::DoNotOptimize(out.w.data());
  }
  st.SetItemsProcessed(st.iterations() * N);
}

// The least any call must do: read each query once and write both results,
// with one operation on each (no search, no division).
void gridbracketLimit(benchmark::State& st, int m, int N, bool sorted) {
  const Queries q = queries(m, N, sorted);
  Vec idx(N), w(N);
  for (auto _ : st) {
    const double* x = q.x.data();
    double* pi = idx.data();
    double* pw = w.data();
    for (int i = 0; i < N; ++i) {
      pi[i] = 1.0;
      pw[i] = 1.0 - x[i];
    }
    benchmark::DoNotOptimize(idx.data());
    benchmark::DoNotOptimize(w.data());
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * N);
}

}  // namespace

void registerGridbracket() {
  for (int m : {10, 100, 1000, 100000}) {
    for (bool sorted : {false, true}) {
      const int N = 1000000;
      const std::string c = "gridbracket m=" + std::to_string(m) + " N=1e6" + (sorted ? " sorted" : " random");
      if (m <= 1000) add(c + " | reference", [=](benchmark::State& st) { gridbracketReference(st, m, N, sorted); });
      add(c + " | fast", [=](benchmark::State& st) { gridbracketDriver(st, m, N, sorted, 1); });
      add(c + " | threads", [=](benchmark::State& st) { gridbracketDriver(st, m, N, sorted, 0); });
      add(c + " | 2 threads", [=](benchmark::State& st) { gridbracketDriver(st, m, N, sorted, 2); });
      add(c + " | limit", [=](benchmark::State& st) { gridbracketLimit(st, m, N, sorted); });
    }
  }
}

}  // namespace bench
