// Google Benchmark of the plug-ins' kernels: each fast path beside the
// straightforward transcription it must equal (tests/<plugin>/reference.hpp)
// and, where the work splits, beside the threaded split of the same work. The
// table at the end gives, per case, how many times faster each variant is than
// the transcription, all from this one run.
//
//   <build>/bench/ringtools_bench [--benchmark_filter=gridbracket] [--benchmark_min_time=0.2]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "focbisect/bisect.hpp"
#include "focbisect/reference.hpp"
#include "gridbracket/bracket.hpp"
#include "gridbracket/reference.hpp"
#include "host/workers.hpp"
#include "ringpath/pass.hpp"
#include "ringpath/reference.hpp"
#include "ringpath/ring.hpp"
#include "ringsmooth/reference.hpp"
#include "ringsmooth/smooth.hpp"

namespace {

using Vec = std::vector<double>;

// Income profiles of n periods: a seasonal wave, a harvest season and noise,
// the shape a year of daily or weekly income has.
Vec profiles(int n, int p, unsigned seed) {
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

// ---- ringpath: p profiles of n periods ---------------------------------------

// A weekly household of the examples: impatient, so its plan has many segments.
constexpr double kR = 1.001, kBeta = 0.985, kSigma = 2.0;

// The gateway's loop over profiles (ringpath.cpp), without the host.
void ringpathFast(benchmark::State& st, int n, int p, bool threads) {
  const Vec Y = profiles(n, p, 5);
  const double R = kR, G = std::pow(kBeta * kR, 1.0 / kSigma), rate = 1.0001 > R ? 1.0001 : R;
  Vec W(n), F(n + 1), A((n + 1.0) * p), C(Y.size()), k(p);
  for (auto _ : st) {
    ringpath::discountVector(n, R, W.data());
    ringpath::spendingFactors(n, G / R, F.data());
    const std::size_t blocks = threads ? host::blockCount(p, 1) : 1;
    const int width = std::min(n, ringpath::kTermCap) + 1, points = ringpath::recomputePoints(n);
    std::vector<Vec> At(blocks, Vec(n + 1)), Ct(blocks, Vec(n)), rows(blocks, Vec(std::size_t(points) * width));
    std::vector<std::vector<int>> stamp(blocks, std::vector<int>(points));
    host::forEachBlock(p, blocks, [&](std::size_t b, std::size_t begin, std::size_t end) {
      ringpath::SegmentTotals totals{n, nullptr, W.data(), rows[b].data(), stamp[b].data(), 0, 0};
      for (std::size_t j = begin; j < end; ++j) {
        const double* X = Y.data() + j * n;
        double* a = A.data() + j * (n + 1);
        double* c = C.data() + j * n;
        int s = (n + ringpath::peakStart(n, X, W.data(), rate) - n % 10) % n;
        for (int t = 0; t < n; ++t) {
          ringpath::planPassTabled(n, X, s, R, G, F.data(), totals, a, c, At[b].data(), Ct[b].data());
          if (a[n] < 1e-6) break;
          s = s + 1 == n ? 0 : s + 1;
        }
        k[j] = s + 1;
      }
    });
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

// ---- registration and the ratio table ----------------------------------------

// Names are "<case> | <variant>"; the variant "reference" is the baseline.
void add(const std::string& name, std::function<void(benchmark::State&)> fn) {
  benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& st) { fn(st); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

void registerAll() {
  for (int m : {10, 100, 1000}) {
    for (bool sorted : {false, true}) {
      const int N = 1000000;
      const std::string c = "gridbracket m=" + std::to_string(m) + " N=1e6" + (sorted ? " sorted" : " random");
      add(c + " | reference", [=](benchmark::State& st) { gridbracketReference(st, m, N, sorted); });
      add(c + " | fast", [=](benchmark::State& st) { gridbracketFast(st, m, N, sorted, false); });
      add(c + " | threads", [=](benchmark::State& st) { gridbracketFast(st, m, N, sorted, true); });
    }
  }
  for (int m : {10, 100, 500, 1000}) {
    for (int ns : {2, 10}) {
      const int N = 100000;
      const std::string c = "focbisect N=1e5 ns=" + std::to_string(ns) + " m=" + std::to_string(m);
      add(c + " | reference", [=](benchmark::State& st) { focbisectReference(st, N, ns, m); });
      add(c + " | fast", [=](benchmark::State& st) { focbisectFast(st, N, ns, m, false); });
      add(c + " | threads", [=](benchmark::State& st) { focbisectFast(st, N, ns, m, true); });
    }
  }
  for (int n : {12, 52, 365, 1000}) {
    const int p = n >= 365 ? 15 : 150;
    const std::string c = "ringpath n=" + std::to_string(n) + " p=" + std::to_string(p);
    add(c + " | reference", [=](benchmark::State& st) { ringpathReference(st, n, p); });
    add(c + " | fast", [=](benchmark::State& st) { ringpathFast(st, n, p, false); });
    add(c + " | threads", [=](benchmark::State& st) { ringpathFast(st, n, p, true); });
  }
  for (int n : {12, 52, 365, 1000}) {
    const int p = 2000000 / (n * 10) + 1;
    const std::string c = "ringsmooth n=" + std::to_string(n) + " p=" + std::to_string(p);
    add(c + " | reference", [=](benchmark::State& st) { ringsmoothReference(st, n, p); });
    add(c + " | fast", [=](benchmark::State& st) { ringsmoothFast(st, n, p, false); });
    add(c + " | threads", [=](benchmark::State& st) { ringsmoothFast(st, n, p, true); });
  }
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const std::string name = r.benchmark_name();
      const auto bar = name.find(" | ");
      if (bar == std::string::npos) continue;
      std::string variant = name.substr(bar + 3);
      variant = variant.substr(0, variant.find('/'));  // drop "/real_time"
      const std::string c = name.substr(0, bar);
      if (!times_.count(c)) order_.push_back(c);
      times_[c][variant] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nTimes faster than the straightforward transcription (same run, same data; %u cores):\n",
                std::thread::hardware_concurrency());
    std::printf("%-44s %10s %10s\n", "case", "fast", "threads");
    for (const std::string& c : order_) {
      auto& t = times_[c];
      if (!t.count("reference")) continue;
      auto ratio = [&](const char* v) { return t.count(v) ? t["reference"] / t[v] : NAN; };
      std::printf("%-44s %10.1f %10.1f\n", c.c_str(), ratio("fast"), ratio("threads"));
    }
  }

 private:
  std::vector<std::string> order_;
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
