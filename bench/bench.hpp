// What every benchmark file shares: income profiles, registration of the
// cases under "<case> | <variant>" names, and the per-plug-in entry points
// that bench/main.cpp calls.
#ifndef RINGTOOLS_BENCH_BENCH_HPP
#define RINGTOOLS_BENCH_BENCH_HPP

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace bench {

using Vec = std::vector<double>;

// Income profiles of n periods: a seasonal wave, a harvest season and noise,
// the shape a year of daily or weekly income has.
inline Vec profiles(int n, int p, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Vec Y(static_cast<std::size_t>(n) * p);
  for (int j = 0; j < p; ++j) {
    const int harvest = static_cast<int>(rng() % n), length = 1 + n / 8;
    for (int i = 0; i < n; ++i) {
      const bool inHarvest = (i - harvest + n) % n < length;
      Y[i + static_cast<std::size_t>(j) * n] =
          0.6 + 0.2 * std::cos(6.283185307179586 * i / n) + (inHarvest ? 3.0 : 0.0) + 0.3 * u(rng);
    }
  }
  return Y;
}

// Registers one variant of a case. Names are "<case> | <variant>"; the variant
// "reference" (the straightforward implementation) is the baseline of the table.
inline void add(const std::string& name, std::function<void(benchmark::State&)> fn) {
  benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& st) { fn(st); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

void registerRingpath();
void registerRingsmooth();
void registerFocbisect();
void registerGridbracket();

}  // namespace bench

#endif
