// ringsmooth: the driver against the reference implementation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench.hpp"
#include "common/interrupt.hpp"
#include "ringsmooth/driver.hpp"
#include "ringsmooth/reference.hpp"

namespace bench {
namespace {

// ---- ringsmooth: p profiles of n periods -------------------------------------

void ringsmoothFast(benchmark::State& st, int n, int p, bool threads) {
  const Vec Y = profiles(n, p, 11);
  const double R = 1.0005;
  Vec A(Y.size()), k(p), v(p);
  ringsmooth::Results out;
  out.A = A.data();
  out.k = k.data();
  out.v = v.data();
  for (auto _ : st) {
    // As a call does it: the discount vector, then every profile.
    const ringsmooth::Smoother smoother(n, R);
    common::Stop never;
    smoother.run(ringsmooth::Profiles{Y.data(), n, static_cast<std::size_t>(p)}, out, never, threads ? 0 : 1);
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
