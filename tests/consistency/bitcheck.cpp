// Runs the four gateways through the stand-in host on a fixed set of income
// profiles and economies and prints a hash of every result's bits, so that
// builds by different compilers and flags can be compared line by line.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gateways.hpp"
#include "standin.hpp"

namespace {

// A small deterministic generator, the same on every compiler and library.
struct Lcg {
  std::uint64_t s;
  double next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(s >> 11) / 9007199254740992.0;  // [0, 1)
  }
};

std::uint64_t fnv(const mxArray* a) {
  std::uint64_t h = 1469598103934665603ULL;
  if (a == nullptr) return 0;
  for (double v : standin::values(a)) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 0; k < 8; ++k) {
      h ^= (bits >> (8 * k)) & 0xff;
      h *= 1099511628211ULL;
    }
  }
  return h;
}

void report(const char* what, const standin::Outcome& out) {
  std::printf("%-34s", what);
  if (out.failed) std::printf(" error %s", out.id.c_str());
  for (const auto& r : out.results) std::printf(" %016llx", static_cast<unsigned long long>(fnv(r.get())));
  std::printf("\n");
}

standin::Array profiles(std::size_t n, std::size_t p, Lcg& g, double spike) {
  std::vector<double> y(n * p);
  for (std::size_t j = 0; j < p; ++j)
    for (std::size_t i = 0; i < n; ++i) y[i + j * n] = 0.5 + g.next() + ((i % 12) == j % 12 ? spike : 0.0);
  return standin::doubles(n, p, y);
}

}  // namespace

int main() {
  Lcg g{20261222};
  struct Params {
    double R, beta, sigma;
  };
  const Params params[] = {{1.05, 0.9, 2}, {1.02, 0.96, 1.5}, {1.0, 1.0, 1.0}, {1.01, 0.99, 3}};
  const std::size_t lengths[] = {1, 6, 12, 52, 365, 760};
  for (std::size_t n : lengths) {
    auto y = profiles(n, n > 100 ? 2 : 4, g, 3.0);
    for (const Params& p : params) {
      auto R = standin::scalar(p.R), beta = standin::scalar(p.beta), sigma = standin::scalar(p.sigma);
      std::string what = "ringpath n=" + std::to_string(n) + " R=" + std::to_string(p.R);
      report(what.c_str(), standin::call(mexFunction_ringpath, 3, {y.get(), R.get(), beta.get(), sigma.get()}));
    }
  }
  for (std::size_t n : {1, 4, 52, 365, 1200}) {
    auto y = profiles(n, 3, g, 2.0);
    for (double r : {1.05, 1.001}) {
      auto R = standin::scalar(r);
      std::string what = "ringsmooth n=" + std::to_string(n) + " R=" + std::to_string(r);
      report(what.c_str(), standin::call(mexFunction_ringsmooth, 3, {y.get(), R.get()}));
    }
  }
  {
    const std::size_t agents = 2000, ns = 5, m = 60;
    std::vector<double> lo(agents), hi(agents), state(agents), cash(agents), table(ns * m), grid(m), P(ns * ns);
    std::vector<bool> held(agents);
    for (std::size_t l = 0; l < m; ++l) grid[l] = 8.0 * l / (m - 1);
    for (std::size_t j = 0; j < ns; ++j)
      for (std::size_t l = 0; l < m; ++l) table[j + l * ns] = 0.3 + 0.35 * grid[l] + 0.1 * j + 0.01 * g.next();
    for (std::size_t s = 0; s < ns; ++s) {
      double sum = 0;
      for (std::size_t j = 0; j < ns; ++j) sum += (P[s + j * ns] = 0.1 + g.next());
      for (std::size_t j = 0; j < ns; ++j) P[s + j * ns] /= sum;
    }
    for (std::size_t i = 0; i < agents; ++i) {
      cash[i] = 0.1 + 10 * g.next();
      lo[i] = 1e-3;
      hi[i] = cash[i];
      state[i] = 1 + static_cast<double>(i % ns);
      held[i] = g.next() < 0.05;
    }
    auto a0 = standin::row(lo), a1 = standin::row(hi), a2 = standin::logicals(1, agents, held),
         a3 = standin::doubles(ns, m, table), a4 = standin::row(grid), a5 = standin::row(state),
         a6 = standin::doubles(ns, ns, P), a7 = standin::row(cash), a8 = standin::row({5, 60, 0.95, 0.04, 2});
    report("focbisect 2000 agents",
           standin::call(mexFunction_focbisect, 2,
                         {a0.get(), a1.get(), a2.get(), a3.get(), a4.get(), a5.get(), a6.get(), a7.get(), a8.get()}));
  }
  {
    std::vector<double> grid(200), x(20000);
    double v = 0;
    for (double& gp : grid) gp = (v += 0.01 + g.next());
    for (double& q : x) q = -5 + (v + 10) * g.next();
    auto xa = standin::row(x), ga = standin::row(grid);
    report("gridbracket 20000 queries", standin::call(mexFunction_gridbracket, 2, {xa.get(), ga.get()}));
  }
  return 0;
}
