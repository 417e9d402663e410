// Runs the four gateways through the stand-in host on a fixed set of income
// profiles, economies and a few bad calls, and prints for each call how it
// ended (its refusal identifier, or its warnings and printed text) and every
// result's size and a hash of its bits, so that builds by different compilers
// and flags, serial or threaded, can be compared line by line. Each call also
// states whether it is to succeed; the program exits with status 1 when one
// does not end as stated.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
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

std::uint64_t fnvBytes(std::uint64_t h, const void* data, std::size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (std::size_t k = 0; k < n; ++k) {
    h ^= p[k];
    h *= 1099511628211ULL;
  }
  return h;
}

std::uint64_t fnv(const mxArray* a) {
  std::uint64_t h = 1469598103934665603ULL;
  for (double v : standin::values(a)) h = fnvBytes(h, &v, sizeof v);
  return h;
}

int g_unexpected = 0;

enum Expect { SUCCEEDS, REFUSED };

// One line: what, how it ended, warnings (identifier and a hash of the text),
// printed text, and each result as rows x cols:hash.
void report(const std::string& what, Expect expect, const standin::Outcome& out) {
  std::printf("%-36s", what.c_str());
  if (out.failed) std::printf(" refused %s", out.id.c_str());
  for (const standin::Warning& w : out.warnings)
    std::printf(" warning %s:%04llx", w.id.c_str(),
                static_cast<unsigned long long>(fnvBytes(0, w.message.data(), w.message.size()) & 0xffff));
  if (!out.printed.empty())
    std::printf(" printed:%04llx",
                static_cast<unsigned long long>(fnvBytes(0, out.printed.data(), out.printed.size()) & 0xffff));
  for (const auto& r : out.results) {
    if (r == nullptr)
      std::printf(" -");
    else
      std::printf(" %zux%zu:%016llx", standin::rows(r.get()), standin::cols(r.get()),
                  static_cast<unsigned long long>(fnv(r.get())));
  }
  if (out.failed != (expect == REFUSED)) {
    std::printf("  UNEXPECTED: %s", expect == REFUSED ? "expected a refusal" : out.message.c_str());
    ++g_unexpected;
  }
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
      report("ringpath n=" + std::to_string(n) + " R=" + std::to_string(p.R), SUCCEEDS,
             standin::call(mexFunction_ringpath, 3, {y.get(), R.get(), beta.get(), sigma.get()}));
    }
  }
  {
    // Enough profiles for the threaded build to split them; one with no accepted start (a NaN income).
    std::vector<double> y(150 * 16);
    for (std::size_t k = 0; k < y.size(); ++k) y[k] = 0.4 + g.next() + (k % 37 == 0 ? 2.0 : 0.0);
    y[150 * 5 + 7] = std::numeric_limits<double>::quiet_NaN();
    auto Y = standin::doubles(150, 16, y), R = standin::scalar(1.03), beta = standin::scalar(0.95),
         sigma = standin::scalar(2);
    report("ringpath 16 profiles, one NaN", SUCCEEDS,
           standin::call(mexFunction_ringpath, 3, {Y.get(), R.get(), beta.get(), sigma.get()}));
    auto bad = standin::text("Y");
    report("ringpath Y of class char", REFUSED,
           standin::call(mexFunction_ringpath, 3, {bad.get(), R.get(), beta.get(), sigma.get()}));
  }
  for (std::size_t n : {1, 4, 52, 365, 1200}) {
    auto y = profiles(n, n > 100 ? 40 : 3, g, 2.0);
    for (double r : {1.05, 1.001}) {
      auto R = standin::scalar(r);
      report("ringsmooth n=" + std::to_string(n) + " R=" + std::to_string(r), SUCCEEDS,
             standin::call(mexFunction_ringsmooth, 3, {y.get(), R.get()}));
    }
    auto one = standin::scalar(1.0);
    if (n == 4) report("ringsmooth R=1", REFUSED, standin::call(mexFunction_ringsmooth, 3, {y.get(), one.get()}));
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
    report("focbisect 2000 agents", SUCCEEDS,
           standin::call(mexFunction_focbisect, 2,
                         {a0.get(), a1.get(), a2.get(), a3.get(), a4.get(), a5.get(), a6.get(), a7.get(), a8.get()}));
    auto badState = standin::row(std::vector<double>(agents, 9.0));
    report("focbisect state 9 of 5", REFUSED,
           standin::call(
               mexFunction_focbisect, 2,
               {a0.get(), a1.get(), a2.get(), a3.get(), a4.get(), badState.get(), a6.get(), a7.get(), a8.get()}));
  }
  for (std::size_t queries : {20000, 70000}) {
    std::vector<double> grid(200), x(queries);
    double v = 0;
    for (double& gp : grid) gp = (v += 0.01 + g.next());
    for (double& q : x) q = -5 + (v + 10) * g.next();
    auto xa = standin::row(x), ga = standin::row(grid);
    report("gridbracket " + std::to_string(queries) + " queries", SUCCEEDS,
           standin::call(mexFunction_gridbracket, 2, {xa.get(), ga.get()}));
    if (queries == 20000) {
      auto point = standin::row({1.0});
      report("gridbracket one grid point", REFUSED, standin::call(mexFunction_gridbracket, 2, {xa.get(), point.get()}));
    }
  }
  if (g_unexpected > 0) std::fprintf(stderr, "%d calls did not end as expected\n", g_unexpected);
  return g_unexpected > 0 ? 1 : 0;
}
