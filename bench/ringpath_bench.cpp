// ringpath: the driver against the reference implementation, the start
// search's worst families against an accepted profile of the same length,
// and the income families of families.hpp against the reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bench.hpp"
#include "families.hpp"
#include "ringpath/driver.hpp"
#include "ringpath/reference.hpp"

namespace bench {
namespace {

// A weekly household of the examples: impatient, so its plan has many segments.
constexpr double kR = 1.001, kBeta = 0.985, kSigma = 2.0;

struct Household {
  double R, beta, sigma;
};
constexpr Household kWeekly{kR, kBeta, kSigma};

// Seconds for one run of the driver over Y (n x p) on `threads` threads;
// `unaccepted` gets the number of profiles without an accepted start.
double solveOnce(const Vec& Y, int n, int p, const Household& h, unsigned threads, int* unaccepted = nullptr) {
  Vec A((n + 1.0) * p), C(Y.size()), k(p);
  std::vector<char> noStart(static_cast<std::size_t>(p));
  ringpath::Paths out;
  out.A = A.data();
  out.C = C.data();
  out.index.oneBased = k.data();
  out.noStart = noStart.data();
  const auto t0 = std::chrono::steady_clock::now();
  const ringpath::Solver solver(n, ringpath::Params{h.R, h.beta, h.sigma});
  common::Stop never;
  solver.run(ringpath::Profiles{Y.data(), n, static_cast<std::size_t>(p)}, out, never, threads);
  benchmark::DoNotOptimize(A.data());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (unaccepted) *unaccepted = static_cast<int>(std::count(noStart.begin(), noStart.end(), 1));
  return seconds;
}

// The plug-in's driver over every profile, on one thread or on all cores.
void ringpathFast(benchmark::State& st, const Vec& Y, int n, int p, const Household& h, bool threads) {
  for (auto _ : st) solveOnce(Y, n, p, h, threads ? 0 : 1);
  st.SetItemsProcessed(st.iterations() * p);
}

void ringpathReference(benchmark::State& st, const Vec& Y, int n, int p, const Household& h) {
  for (auto _ : st) {
    auto out = reference::ringpath(Y, n, p, h.R, h.beta, h.sigma);
    benchmark::DoNotOptimize(out.A.data());
  }
  st.SetItemsProcessed(st.iterations() * p);
}

// The families whose start search finds no accepted start, built on the
// seasonal profile of n periods: every start is tried.
enum class Worst { Inf, Spike, PatientSpike, NaN, FlatSpike };
const char* name(Worst w) {
  switch (w) {
    case Worst::Inf:
      return "one Inf income";
    case Worst::Spike:
      return "one spike 1e15 x base";
    case Worst::PatientSpike:
      return "flat, one spike 1e15, beta R > 1";
    case Worst::NaN:
      return "one NaN income";
    default:
      return "flat, final spike, R = 1";
  }
}
Vec worstProfile(Worst w, int n, Household* h) {
  Vec X = profiles(n, 1, 5);
  *h = kWeekly;
  switch (w) {
    case Worst::Inf:
      X[n / 3] = std::numeric_limits<double>::infinity();
      break;
    case Worst::Spike:
      // Ends owing no more than the rounding of a pass at this scale are
      // accepted, so the weekly household finds a start at once ...
      X[n / 3] = 1e15 * X[n / 3];
      break;
    case Worst::PatientSpike:
      // ... but a patient one (beta R > 1) on flat income finds none.
      std::fill(X.begin(), X.end(), 1.0);
      X[n / 3] = 1e15;
      *h = Household{1.05, 0.985, 2.0};
      break;
    case Worst::NaN:
      X[n / 3] = std::numeric_limits<double>::quiet_NaN();
      break;
    case Worst::FlatSpike:
      std::fill(X.begin(), X.end(), 1.0);
      X[n - 1] = 1e15;
      h->R = 1.0;
      break;
  }
  return X;
}

// One worst-family profile; the counter "x_accepted" is its time over that of
// the accepted seasonal profile of the same n, both measured in this run.
void ringpathWorst(benchmark::State& st, Worst w, int n) {
  Household h;
  const Vec X = worstProfile(w, n, &h);
  const Vec ok = profiles(n, 1, 5);
  double accepted = 1e300;
  for (int r = 0; r < 3; ++r) accepted = std::min(accepted, solveOnce(ok, n, 1, kWeekly, 1));
  double worst = 1e300;
  int unaccepted = 0;
  for (auto _ : st) worst = std::min(worst, solveOnce(X, n, 1, h, 1, &unaccepted));
  st.counters["x_accepted"] = worst / accepted;
  st.counters["unaccepted"] = unaccepted;  // 1: the family is what it claims
}

// The families whose candidate horizons pass their first period and fail
// far on (a huge income ahead, a patient household), and two without a
// spike; each at n periods with the household it is named after.
struct Family {
  const char* name;
  Household h;
  enum Base { Flat, Seasonal, Uniform } base;
  double spike;  // at n/3 (0: none)
  bool two;      // spikes at n/8 and n/2 instead (Y([625 2500]) at n = 5000)
};
const Family kFamilies[] = {
    {"flat, spike 1e15, beta R > 1", {1.05, 0.985, 2}, Family::Flat, 1e15, false},
    {"flat, spike 1e15, beta R = 1", {1.25, 0.8, 2}, Family::Flat, 1e15, false},
    {"flat, spike 1e15, R 1.001, beta 0.9995", {1.001, 0.9995, 2}, Family::Flat, 1e15, false},
    {"seasonal, spike 1e15, beta R > 1", {1.05, 0.985, 2}, Family::Seasonal, 1e15, false},
    {"flat, two spikes 1e15", {1.05, 0.985, 2}, Family::Flat, 1e15, true},
    {"flat, spike 1e6", {1.05, 0.985, 2}, Family::Flat, 1e6, false},
    {"flat, beta R > 1", {1.05, 0.985, 2}, Family::Flat, 0, false},
    {"uniform, beta R > 1", {1.05, 0.985, 2}, Family::Uniform, 0, false},
    {"seasonal, beta R = 1", {1.25, 0.8, 2}, Family::Seasonal, 0, false},
};

Vec familyProfile(const Family& f, int n) {
  Vec X = profiles(n, 1, 5);
  if (f.base == Family::Flat) std::fill(X.begin(), X.end(), 1.0);
  if (f.base == Family::Uniform) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(0.0, 3.0);
    for (double& x : X) x = u(rng);
  }
  if (f.two) {
    X[n / 8 - 1] = f.spike;
    X[n / 2 - 1] = f.spike;
  } else if (f.spike > 0) {
    X[n / 3] = f.spike;
  }
  return X;
}

// One family profile; "x_ordinary" is its time over that of the ordinary
// (seasonal, weekly household) profile of the same n, both in this run.
void ringpathFamily(benchmark::State& st, const Family& f, int n) {
  const Vec X = familyProfile(f, n);
  const Vec ok = profiles(n, 1, 5);
  double ordinary = 1e300;
  for (int r = 0; r < 5; ++r) ordinary = std::min(ordinary, solveOnce(ok, n, 1, kWeekly, 1));
  double best = 1e300;
  int unaccepted = 0;
  for (auto _ : st) best = std::min(best, solveOnce(X, n, 1, f.h, 1, &unaccepted));
  st.counters["x_ordinary"] = best / ordinary;
  st.counters["unaccepted"] = unaccepted;
}

}  // namespace

void registerRingpath() {
  for (int n : {12, 52, 365, 1000}) {
    const int p = n >= 365 ? 15 : 150;
    const Vec Y = profiles(n, p, 5);
    const std::string c = "ringpath n=" + std::to_string(n) + " p=" + std::to_string(p);
    add(c + " | reference", [=](benchmark::State& st) { ringpathReference(st, Y, n, p, kWeekly); });
    add(c + " | fast", [=](benchmark::State& st) { ringpathFast(st, Y, n, p, kWeekly, false); });
    add(c + " | threads", [=](benchmark::State& st) { ringpathFast(st, Y, n, p, kWeekly, true); });
  }
  // Long rings and many profiles: the threads' split (no reference; too slow).
  struct Shape {
    int n, p;
  };
  for (Shape s : {Shape{365, 600}, Shape{5000, 30}, Shape{20000, 2}}) {
    const Vec Y = profiles(s.n, s.p, 5);
    const std::string c = "ringpath n=" + std::to_string(s.n) + " p=" + std::to_string(s.p);
    add(c + " | fast", [=](benchmark::State& st) { ringpathFast(st, Y, s.n, s.p, kWeekly, false); });
    add(c + " | threads", [=](benchmark::State& st) { ringpathFast(st, Y, s.n, s.p, kWeekly, true); });
  }
  // The families against the reference (the ratio table) and against the
  // ordinary profile (x_ordinary).
  for (const Family& f : kFamilies) {
    for (int n : {365, 1000}) {
      const Vec X = familyProfile(f, n);
      const Household h = f.h;
      const std::string c = std::string("ringpath ") + f.name + " n=" + std::to_string(n);
      add(c + " | reference", [=](benchmark::State& st) { ringpathReference(st, X, n, 1, h); });
      add(c + " | fast", [=](benchmark::State& st) { ringpathFast(st, X, n, 1, h, false); });
    }
    const Family* fp = &f;
    add(std::string("ringpath ") + f.name + " n=2000 vs ordinary | fast",
        [=](benchmark::State& st) { ringpathFamily(st, *fp, 2000); });
  }
  // The income families (bench/families.hpp) at n = 365 against the
  // reference; tools/bench_families.sh runs the whole matrix, against the
  // builds of earlier commits as well.
  for (const families::Row& r : families::matrix(false)) {
    if (r.n != 365) continue;
    const Vec X = families::incomes(*r.f, r.n, r.p);
    const Household h{r.f->h.R, r.f->h.beta, r.f->h.sigma};
    const int n = r.n, p = r.p;
    const std::string c = "ringpath family " + r.name();
    add(c + " | reference", [=](benchmark::State& st) { ringpathReference(st, X, n, p, h); });
    add(c + " | fast", [=](benchmark::State& st) { ringpathFast(st, X, n, p, h, false); });
  }
  for (Worst w : {Worst::Inf, Worst::Spike, Worst::PatientSpike, Worst::NaN, Worst::FlatSpike}) {
    const int n = 2000;
    add("ringpath worst n=" + std::to_string(n) + ": " + name(w) + " | fast",
        [=](benchmark::State& st) { ringpathWorst(st, w, n); });
  }
}

}  // namespace bench
