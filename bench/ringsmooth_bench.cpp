// ringsmooth: the driver against the reference implementation, and against
// the direct sums alone (the same sums, side by side as the kernels take
// them, with no rolling value and no path: the limit of the approach).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench.hpp"
#include "common/discount.hpp"
#include "common/interrupt.hpp"
#include "ringsmooth/driver.hpp"
#include "ringsmooth/reference.hpp"
#include "ringsmooth/smooth.hpp"

namespace bench {
namespace {

constexpr double kR = 1.0005;

// ---- ringsmooth: p profiles of n periods -------------------------------------

void ringsmoothFast(benchmark::State& st, int n, int p, bool threads) {
  const Vec Y = profiles(n, p, 11);
  Vec A(Y.size()), k(p), v(p);
  ringsmooth::Results out;
  out.A = A.data();
  out.index.oneBased = k.data();
  out.v = v.data();
  for (auto _ : st) {
    // As a call does it: the discount vector, then every profile.
    const ringsmooth::Smoother smoother(n, kR);
    common::Stop never;
    smoother.run(ringsmooth::Profiles{Y.data(), n, static_cast<std::size_t>(p)}, out, never, threads ? 0 : 1);
    benchmark::DoNotOptimize(A.data());
  }
  st.SetItemsProcessed(st.iterations() * p);
}

void ringsmoothReference(benchmark::State& st, int n, int p) {
  const Vec Y = profiles(n, p, 11);
  for (auto _ : st) {
    auto out = reference::ringsmooth(Y, n, p, kR);
    benchmark::DoNotOptimize(out.A.data());
  }
  st.SetItemsProcessed(st.iterations() * p);
}

// Only the direct sums of each profile: at every 100th position (the peak
// search) and every 80th step from position 0 (the path), kBatch at a time.
void ringsmoothSums(benchmark::State& st, int n, int p) {
  const Vec Y = profiles(n, p, 11);
  Vec W(n), V(ringsmooth::kBatch);
  common::discountVector(n, kR, W.data());
  std::vector<int> starts;
  for (int s = 0; s < n; s += ringsmooth::kReanchorEvery) starts.push_back(s);
  for (int s = 0; s < n - 1; s += ringsmooth::kConsumptionEvery) starts.push_back(s);
  double total = 0;
  for (auto _ : st) {
    for (int j = 0; j < p; ++j) {
      const double* X = Y.data() + static_cast<std::size_t>(j) * n;
      for (std::size_t b = 0; b < starts.size(); b += ringsmooth::kBatch) {
        const int count = static_cast<int>(std::min<std::size_t>(ringsmooth::kBatch, starts.size() - b));
        ringsmooth::perpetualValues(n, X, W.data(), kR, starts.data() + b, count, V.data());
        total += V[0];
      }
    }
    benchmark::DoNotOptimize(total);
  }
  st.SetItemsProcessed(st.iterations() * p);
}

}  // namespace

void registerRingsmooth() {
  // About 2e6 periods per call, and one call of 3e6 whose work is long
  // against starting the threads (about 20 ms on one core).
  const struct { int n, p; } cases[] = {{12, 16667}, {52, 3847}, {365, 548}, {1000, 201}, {2000, 101}, {365, 8000}};
  for (const auto& cs : cases) {
    const int n = cs.n, p = cs.p;
    const std::string c = "ringsmooth n=" + std::to_string(n) + " p=" + std::to_string(p);
    add(c + " | reference", [=](benchmark::State& st) { ringsmoothReference(st, n, p); });
    add(c + " | fast", [=](benchmark::State& st) { ringsmoothFast(st, n, p, false); });
    add(c + " | threads", [=](benchmark::State& st) { ringsmoothFast(st, n, p, true); });
    add(c + " | direct sums alone", [=](benchmark::State& st) { ringsmoothSums(st, n, p); });
  }
}

}  // namespace bench
