// ringsmooth: the driver against the reference implementation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench.hpp"
#include "host/workers.hpp"
#include "ringsmooth/reference.hpp"
#include "ringsmooth/smooth.hpp"

namespace bench {
namespace {

// ---- ringsmooth: p profiles of n periods -------------------------------------

void ringsmoothFast(benchmark::State& st, int n, int p, bool threads) {
  const Vec Y = profiles(n, p, 11);
  const double R = 1.0005;
  Vec W(n), A(Y.size()), k(p), v(p);
  ringsmooth::discountVector(n, R, W.data());
  for (auto _ : st) {
    const std::size_t blocks = threads ? host::blockCount(p, 1) : 1;
    host::forEachBlock(p, blocks, [&](std::size_t, std::size_t b, std::size_t e) {
      for (std::size_t j = b; j < e; ++j) {
        int kk = 0;
        v[j] = ringsmooth::peakValue(n, Y.data() + j * n, W.data(), R, &kk);
        ringsmooth::smoothPath(n, Y.data() + j * n, kk, W.data(), R, A.data() + j * n);
        k[j] = kk + 1;
      }
    });
    benchmark::DoNotOptimize(A.data());
  }
  st.SetItemsProcessed(st.iterations() * p);
}

void ringsmoothReference(benchmark::State& st, int n, int p) {
  const Vec Y = profiles(n, p, 11);
  for (auto _ : st) {
    auto out = reference::ringsmooth(Y, n, p, 1.0005);
    benchmark::DoNotOptimize(out.A.data());
  }
  st.SetItemsProcessed(st.iterations() * p);
}

}  // namespace

void registerRingsmooth() {
  for (int n : {12, 52, 365, 1000}) {
    const int p = 2000000 / (n * 10) + 1;
    const std::string c = "ringsmooth n=" + std::to_string(n) + " p=" + std::to_string(p);
    add(c + " | reference", [=](benchmark::State& st) { ringsmoothReference(st, n, p); });
    add(c + " | fast", [=](benchmark::State& st) { ringsmoothFast(st, n, p, false); });
    add(c + " | threads", [=](benchmark::State& st) { ringsmoothFast(st, n, p, true); });
  }
}

}  // namespace bench
