// gridbracket: the driver against the reference implementation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench.hpp"
#include "gridbracket/bracket.hpp"
#include "gridbracket/reference.hpp"
#include "host/workers.hpp"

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

void gridbracketFast(benchmark::State& st, int m, int N, bool sorted, bool threads) {
  const Queries q = queries(m, N, sorted);
  Vec idx(N), w(N);
  for (auto _ : st) {
    const auto how = gridbracket::chooseSearch(q.x.data(), N, q.grid.data(), m);
    const std::size_t blocks = threads ? host::blockCount(N, 1 << 14) : 1;
    host::forEachBlock(N, blocks, [&](std::size_t, std::size_t b, std::size_t e) {
      gridbracket::bracketAll(static_cast<int>(e - b), q.x.data() + b, q.grid.data(), m, how, idx.data() + b,
                              w.data() + b);
    });
    benchmark::DoNotOptimize(idx.data());
    benchmark::DoNotOptimize(w.data());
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

}  // namespace

void registerGridbracket() {
  for (int m : {10, 100, 1000}) {
    for (bool sorted : {false, true}) {
      const int N = 1000000;
      const std::string c = "gridbracket m=" + std::to_string(m) + " N=1e6" + (sorted ? " sorted" : " random");
      add(c + " | reference", [=](benchmark::State& st) { gridbracketReference(st, m, N, sorted); });
      add(c + " | fast", [=](benchmark::State& st) { gridbracketFast(st, m, N, sorted, false); });
      add(c + " | threads", [=](benchmark::State& st) { gridbracketFast(st, m, N, sorted, true); });
    }
  }
}

}  // namespace bench
