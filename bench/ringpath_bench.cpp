// ringpath: the driver against the reference implementation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench.hpp"
#include "ringpath/driver.hpp"
#include "ringpath/reference.hpp"

namespace bench {
namespace {

// A weekly household of the examples: impatient, so its plan has many segments.
constexpr double kR = 1.001, kBeta = 0.985, kSigma = 2.0;

// The plug-in's driver over every profile, on one thread or on all cores.
void ringpathFast(benchmark::State& st, int n, int p, bool threads) {
  const Vec Y = profiles(n, p, 5);
  Vec A((n + 1.0) * p), C(Y.size()), k(p);
  ringpath::Paths out;
  out.A = A.data();
  out.C = C.data();
  out.k = k.data();
  for (auto _ : st) {
    const ringpath::Solver solver(n, ringpath::Params{kR, kBeta, kSigma});
    common::Stop never;
    solver.run(ringpath::Profiles{Y.data(), n, static_cast<std::size_t>(p)}, out, never, threads ? 0 : 1);
    benchmark::DoNotOptimize(A.data());
  }
  st.SetItemsProcessed(st.iterations() * p);
}

void ringpathReference(benchmark::State& st, int n, int p) {
  const Vec Y = profiles(n, p, 5);
  for (auto _ : st) {
    auto out = reference::ringpath(Y, n, p, kR, kBeta, kSigma);
    benchmark::DoNotOptimize(out.A.data());
  }
  st.SetItemsProcessed(st.iterations() * p);
}

}  // namespace

void registerRingpath() {
  for (int n : {12, 52, 365, 1000}) {
    const int p = n >= 365 ? 15 : 150;
    const std::string c = "ringpath n=" + std::to_string(n) + " p=" + std::to_string(p);
    add(c + " | reference", [=](benchmark::State& st) { ringpathReference(st, n, p); });
    add(c + " | fast", [=](benchmark::State& st) { ringpathFast(st, n, p, false); });
    add(c + " | threads", [=](benchmark::State& st) { ringpathFast(st, n, p, true); });
  }
}

}  // namespace bench
