// libFuzzer target for differences: builds a valid call of one of the four
// plug-ins from the input bytes (rings up to 1500 periods, grids past 16 and
// up to hundreds of points, sorted and unsorted queries, thousands of agents),
// runs it in the serial and in the threaded build through the stand-in host
// and compares every result, bit for bit, with the straightforward reference
// implementation in tests/<plugin>/reference.hpp; for ringpath also the
// number of profiles warned about having no accepted start. A refusal of a
// valid call, or any difference, ends the run. Calls are bounded by Ctrl-C
// (fuzz::workCap); one that runs that long is only checked
// for a clean end.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "focbisect/reference.hpp"
#include "gridbracket/reference.hpp"
#include "harness.hpp"
#include "ringpath/expected_notices.hpp"
#include "ringpath/reference.hpp"
#include "ringsmooth/reference.hpp"

namespace {

using fuzz::Bytes;
using standin::Array;
using Vec = std::vector<double>;

// What the reference gives: each result's rows, columns and values, and for
// ringpath the number of profiles without an accepted start.
struct Expected {
  struct Result {
    std::size_t rows, cols;
    Vec values;
  };
  std::vector<Result> results;
  int noStart = 0;
};

void compare(const char* plugin, const char* build, int nlhs, const standin::Outcome& out, const Expected& want) {
  fuzz::checkOutcome(plugin, nlhs, out);
  if (out.failed)
    fuzz::failure(plugin, std::string(build) + " build refused a valid call: " + out.id + " " + out.message);
  const std::size_t slots = static_cast<std::size_t>(nlhs < 1 ? 1 : nlhs);
  for (std::size_t s = 0; s < slots && s < want.results.size(); ++s) {
    const Expected::Result& r = want.results[s];
    const mxArray* a = out.result(static_cast<int>(s));
    if (!fuzz::hasSize(a, r.rows, r.cols))
      fuzz::failure(plugin, std::string(build) + " build: result " + std::to_string(s + 1) + " is not " +
                                std::to_string(r.rows) + "-by-" + std::to_string(r.cols));
    const Vec got = standin::values(a);
    for (std::size_t i = 0; i < got.size(); ++i)
      if (!fuzz::sameBits(got[i], r.values[i]))
        fuzz::failure(plugin, std::string(build) + " build: result " + std::to_string(s + 1) + " element " +
                                  std::to_string(i + 1) + " is " + fuzz::describeValue(got[i]) + ", reference " +
                                  fuzz::describeValue(r.values[i]));
  }
  if (want.noStart >= 0) {
    // One warning for each of the first ten columns without an accepted
    // start, then one line with the number of the others.
    const std::size_t unaccepted = static_cast<std::size_t>(want.noStart);
    const std::size_t own = std::min(unaccepted, ringpath::kNoStartNotices);
    const std::size_t p = want.results.empty() ? 0 : want.results[0].cols;  // A's columns
    std::size_t warned = 0, summaries = 0;
    for (const standin::Warning& w : out.warnings) {
      if (w.id != std::string(plugin) + ":noStart") continue;
      if (expected::noStartColumn(w.message, p) != 0) {
        ++warned;
      } else if (unaccepted > own && w.message == expected::noStartSummary(unaccepted - own)) {
        ++summaries;
      } else {
        fuzz::failure(plugin, std::string(build) + " build: no-start warning \"" + w.message + "\"");
      }
    }
    for (std::size_t at = out.printed.find("k = T!!!"); at != std::string::npos;
         at = out.printed.find("k = T!!!", at + 1))
      ++warned;
    if (warned != own || summaries != (unaccepted > own ? 1u : 0u))
      fuzz::failure(plugin, std::string(build) + " build: " + std::to_string(warned) + " no-start warnings and " +
                                std::to_string(summaries) + " summaries, reference " + std::to_string(want.noStart));
  }
}

double income(Bytes& b) {
  static const double incomes[] = {0, 0, 0.5, 1, 1.25, 2, 3, 4, 0.6, 0.8, -0.5, 10, 0.1, 1e-7};
  return b.chance(252) ? b.from(incomes) : fuzz::anyValue(b);
}

// Ring sizes on both sides of each change of method: sums recomputed every
// 50 and 70 periods, the four-lane search from 100, the term caps at 700
// (ringpath) and 1000 (ringsmooth). Long rings are drawn less often, and for
// ringpath not past 701: the reference's pass costs about n^3.
std::size_t ringSize(Bytes& b, bool shortOnly) {
  static const std::size_t sizes[] = {1,  2,  3,  4,  5,  6,  7,  10,  11,  12,  13,
                                      49, 50, 51, 69, 70, 71, 99, 100, 101, 149, 150};
  static const std::size_t longSizes[] = {151, 699, 700, 701, 1000, 999, 1001, 1499, 1500};
  if (!b.chance(6)) return b.from(sizes);
  return longSizes[b.pick(shortOnly ? 4 : 9)];
}

// On rings longer than this the reference runs only when the plug-in's own
// result shows that it is cheap: the first start tried is accepted, and the
// segments of that pass (each consumption not the one before times G starts
// one, or is a 50-period recompute, which only makes the bound larger) bound
// the reference's work, a pass of up to n tries per segment, to kLongRingWork.
// Otherwise the serial and threaded builds are compared with each other alone.
constexpr std::size_t kLongRing = 50;
constexpr double kLongRingWork = 3e6;
long g_longRingsChecked = 0, g_longRingsBuildsOnly = 0, g_capped = 0;
long g_checked[fuzz::PLUGINS] = {};  // calls compared with the reference, per plug-in

double referenceWork(std::size_t n, const double* C, double G) {
  const double perTry = double(n) + (double(n) / 50 + 1) * double(n < 700 ? n : 700);
  double work = 0;
  std::size_t start = 0;
  for (std::size_t i = 1; i <= n; ++i)
    if (i == n || !fuzz::sameBits(C[i], C[i - 1] * G)) {
      work += double(n - (i - start) + 1) * perTry;
      start = i;
    }
  return work;
}

void report() {
  if (g_longRingsChecked + g_longRingsBuildsOnly > 0)
    std::fprintf(stderr,
                 "ringpath rings over %zu periods: %ld against the reference, %ld serial against threaded only\n",
                 kLongRing, g_longRingsChecked, g_longRingsBuildsOnly);
  if (g_capped > 0) std::fprintf(stderr, "calls ended by the work cap (Ctrl-C): %ld\n", g_capped);
  std::fprintf(stderr, "calls compared with the reference:");
  for (int p = 0; p < fuzz::PLUGINS; ++p) std::fprintf(stderr, " %s %ld", fuzz::entry(p).name, g_checked[p]);
  std::fprintf(stderr, "\n");
}

// A call with its time bounded by Ctrl-C (fuzz::workCap).
standin::Outcome cappedCall(int plugin, standin::MexGateway gateway, int nlhs, const std::vector<const mxArray*>& in) {
  standin::interruptAfter(fuzz::workCap(plugin, in));
  return standin::call(gateway, nlhs, in);
}

bool capped(const char* plugin, const standin::Outcome& out) {
  return out.failed && out.id == std::string(plugin) + ":interrupted" && out.interruptPolls >= fuzz::kLongRingCapPolls;
}

// One income and long runs of zeros on a ring of over 2000 periods, with G
// from 0.6 to 0.85: consumption decays by G a period through the subnormal
// numbers to 0, where rounding is absolute, and every bound of the search
// must allow for it. One profile; the reference runs when it is cheap, as
// for every long ring.
void decayingRing(Bytes& b, std::size_t& n, std::size_t& p, Vec& Y, double& R, double& beta, double& sigma) {
  static const std::size_t sizes[] = {2101, 2400, 2700, 2999};
  n = b.from(sizes);
  p = 1;
  Y.assign(n, 0.0);
  Y[b.pick(n)] = 1 + 2 * static_cast<double>(b.byte());
  if (b.chance(64)) Y[b.pick(n)] = income(b);  // now and then a second income
  static const double Rs[] = {1.05, 1.02, 1.1, 1.001};
  static const double sigmas[] = {0.4, 0.7, 1, 2};
  R = b.from(Rs);
  sigma = b.from(sigmas);
  const double G = 0.6 + 0.25 * static_cast<double>(b.byte()) / 255.0;
  beta = std::pow(G, sigma) / R;
}

// ringpath(Y, R, beta, sigma), Y n-by-p, with every result. Returns false
// when the reference is not to run (a long ring with many starts to try).
bool ringpathCase(Bytes& b, std::vector<Array>& in, int& nlhs, Expected& want) {
  std::size_t n = 0, p = 0;
  Vec Y;
  double R = 0, beta = 0, sigma = 0;
  if (b.chance(8)) {
    decayingRing(b, n, p, Y, R, beta, sigma);
  } else {
    n = ringSize(b, true);
    // Enough profiles for the threaded build to split them now and then.
    static const std::size_t counts[] = {0, 1, 1, 1, 2, 2, 3, 5};
    static const std::size_t many[] = {12, 24};
    p = n == 1 ? 1 : b.chance(16) ? b.from(many) : b.from(counts);
    p = std::min<std::size_t>(p, n <= 120 ? 24 : n <= 160 ? 12 : 2);
    Y = fuzz::fill(b, n * p, [&] { return income(b); });
    // (R < 0 too: the contract takes it, and R*Inf is then -Inf.)
    static const double Rs[] = {1.05, 1.001, 1.04, 1.0, 1.02, 0.98, 1.0001, 1.5, 1.01, -1.05, -0.5};
    static const double betas[] = {0.9, 0.985, 1.0, 0.999, 0.97, 0.5};
    static const double sigmas[] = {2, 1, 0.5, 3, 5};
    R = b.from(Rs);
    beta = b.from(betas);
    sigma = b.from(sigmas);
  }
  in.push_back(standin::doubles(n, p, Y));
  in.push_back(standin::scalar(R));
  in.push_back(standin::scalar(beta));
  in.push_back(standin::scalar(sigma));
  nlhs = 3;
  if (n > kLongRing) {
    // The starts the reference would try: from the one before the peak to k.
    std::vector<const mxArray*> args;
    for (const Array& a : in) args.push_back(a.get());
    const standin::Outcome quick = cappedCall(fuzz::RINGPATH, fuzz::entry(fuzz::RINGPATH).serial, nlhs, args);
    bool cheap = !quick.failed && quick.warnings.empty() && quick.printed.empty();
    const Vec C = cheap ? standin::values(quick.result(1)) : Vec();
    const Vec k = cheap ? standin::values(quick.result(2)) : Vec();
    const double G = std::pow(beta * R, 1.0 / sigma);
    Vec W(n);
    W[0] = 1;
    for (std::size_t i = 1; i < n; ++i) W[i] = W[i - 1] / R;
    for (std::size_t j = 0; cheap && j < p; ++j) {
      const Vec X(Y.begin() + static_cast<long>(j * n), Y.begin() + static_cast<long>((j + 1) * n));
      const int peak = reference::peakStart(static_cast<int>(n), X, W, 1.0001 > R ? 1.0001 : R);
      const double first = static_cast<double>((n + peak - n % 10) % n);
      cheap = k[j] == first + 1 && referenceWork(n, C.data() + j * n, G) <= kLongRingWork;
    }
    if (!cheap) {
      ++g_longRingsBuildsOnly;
      return false;
    }
    ++g_longRingsChecked;
  }
  const reference::Result r = reference::ringpath(Y, static_cast<int>(n), static_cast<int>(p), R, beta, sigma);
  want.results = {{n + 1, p, r.A}, {n, p, r.C}, {1, p, r.k}};
  want.noStart = r.warnings;
  return true;
}

// ringsmooth(Y, R), Y n-by-p, R > 1, with 0 to 3 results.
bool ringsmooth(Bytes& b, std::vector<Array>& in, int& nlhs, Expected& want) {
  const std::size_t n = ringSize(b, false);
  static const std::size_t counts[] = {0, 1, 1, 1, 2, 3, 5, 24, 40};
  const std::size_t p = n == 1 ? 1 : b.from(counts);
  const Vec Y = fuzz::fill(b, n * p, [&] { return income(b); });
  static const double Rs[] = {1.05, 1.001, 1.04, 1.5, 1.0000001, 2, 1e10, 1.0001};
  const double R = b.from(Rs);
  in.push_back(standin::doubles(n, p, Y));
  in.push_back(standin::scalar(R));
  nlhs = static_cast<int>(b.pick(4));
  const reference::Smooth r = reference::ringsmooth(Y, static_cast<int>(n), static_cast<int>(p), R);
  want.results = {{n, p, r.A}, {1, p, r.k}, {1, p, r.v}};
  want.noStart = -1;
  return true;
}

// The held flags as the class holds them: rounded and saturated for the
// integer classes, rounded to single, or true/false.
bool heldAs(int kind, double v) {
  if (kind == fuzz::K_DOUBLE) return v > 0;
  if (kind == fuzz::K_SINGLE) return static_cast<float>(v) > 0;
  if (kind == fuzz::K_LOGICAL) return v != 0 && !std::isnan(v);
  return !std::isnan(v) && std::round(v) > 0;
}

// focbisect with lo, hi, held, state, cash of N elements each (rows or
// columns), grid of m, Cnext ns-by-m, P ns-by-ns, par = [ns m beta r sigma].
bool focbisect(Bytes& b, std::vector<Array>& in, int& nlhs, Expected& want) {
  // Populations of thousands (enough for the threaded build to split them) now and then.
  static const std::size_t agentCounts[] = {0, 1, 2, 3, 5, 17, 40, 100};
  static const std::size_t crowds[] = {513, 1100, 2000};
  static const std::size_t gridSizes[] = {2, 3, 4, 5, 8, 16, 17, 18, 33, 100, 300};
  const std::size_t N = b.chance(8) ? b.from(crowds) : b.from(agentCounts), ns = 1 + b.pick(4), m = b.from(gridSizes);
  auto values = [&](std::size_t count, double base, double scale) {
    return fuzz::fill(b, count, [&] { return b.chance(250) ? base + b.byte() * scale : fuzz::anyValue(b); });
  };
  const Vec lo = values(N, 0.01, 1 / 256.0), hi = values(N, 0.5, 1 / 64.0);
  static const double flags[] = {0, 0, 0, 0, 1, 1, -1, 0.5, 0.4, -0.5, 200, fuzz::kNaN, fuzz::kInf, 1e-300};
  const Vec heldValues = fuzz::fill(b, N, [&] { return b.from(flags); });
  static const int heldKinds[] = {fuzz::K_LOGICAL, fuzz::K_LOGICAL, fuzz::K_DOUBLE, fuzz::K_SINGLE,
                                  fuzz::K_INT8,    fuzz::K_UINT8,   fuzz::K_INT16,  fuzz::K_UINT16,
                                  fuzz::K_INT32,   fuzz::K_UINT32,  fuzz::K_INT64,  fuzz::K_UINT64};
  const int heldKind = b.from(heldKinds);
  std::vector<bool> held(N);
  for (std::size_t i = 0; i < N; ++i) held[i] = heldAs(heldKind, heldValues[i]);
  const Vec Cnext = values(ns * m, 0.2, 1 / 100.0);
  const Vec grid = b.chance(200) ? fuzz::ramp(b, m) : fuzz::fill(b, m, [&] { return fuzz::anyValue(b); });
  Vec state = fuzz::fill(b, N, [&] { return 1.0 + static_cast<double>(b.pick(ns)); });
  for (std::size_t i = 0; i < N; ++i)
    if (held[i] && b.chance(64)) state[i] = fuzz::anyValue(b);  // never read for a held agent
  Vec P(ns * ns);
  for (double& x : P) x = b.byte() / 255.0;
  const Vec cash = values(N, 0.0, 1 / 32.0);
  static const double betas[] = {0.95, 0.9, 0.99, 1.0};
  static const double rs[] = {0.04, 0.0, 0.02, -0.01};
  // Whole sigmas take the fast powers by products, the others by exp/log;
  // now and then any value at all (NaN, Inf, huge: the library pow's steps).
  static const double sigmas[] = {2, 1, 0.5, 3, 1.5, 2.7, 0.01, 45.5};
  const double sigma = b.chance(32) ? fuzz::anyValue(b) : b.from(sigmas);
  const Vec par = {static_cast<double>(ns), static_cast<double>(m), b.from(betas), b.from(rs), sigma};
  const bool asRows = b.chance(128);
  auto agents = [&](const Vec& v) { return asRows ? standin::row(v) : standin::column(v); };
  in.push_back(agents(lo));
  in.push_back(agents(hi));
  in.push_back(asRows ? fuzz::build(heldKind, 1, N, heldValues) : fuzz::build(heldKind, N, 1, heldValues));
  in.push_back(standin::doubles(ns, m, Cnext));
  in.push_back(b.chance(128) ? standin::row(grid) : standin::column(grid));
  in.push_back(agents(state));
  in.push_back(standin::doubles(ns, ns, P));
  in.push_back(agents(cash));
  in.push_back(standin::row(par));
  nlhs = static_cast<int>(b.pick(3));
  const reference::Population r = reference::focbisect(lo, hi, held, Cnext, grid, state, P, cash, par);
  want.results = {{1, N, r.c}, {1, N, r.resid}};
  want.noStart = -1;
  return true;
}

// gridbracket(x, grid), both rows, m >= 2.
bool gridbracket(Bytes& b, std::vector<Array>& in, int& nlhs, Expected& want) {
  static const std::size_t queryCounts[] = {0, 1, 2, 3, 7, 17, 100, 1000, 5000, 40000};
  static const std::size_t gridSizes[] = {2, 3, 4, 5, 8, 16, 17, 18, 33, 100, 300};
  const std::size_t N = b.from(queryCounts);
  std::size_t m = b.from(gridSizes);
  if (N * m > 2000000) m = 17;  // the reference scans the grid for every query
  const Vec x = b.chance(128) ? fuzz::ramp(b, N) : fuzz::fill(b, N, [&] { return fuzz::anyValue(b); });
  const Vec grid = b.chance(220) ? fuzz::ramp(b, m) : fuzz::fill(b, m, [&] { return fuzz::anyValue(b); });
  in.push_back(standin::row(x));
  in.push_back(standin::row(grid));
  nlhs = static_cast<int>(b.pick(3));
  const reference::Bracket r = reference::gridbracket(x, grid);
  want.results = {{1, N, r.idx}, {1, N, r.w}};
  want.noStart = -1;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool reporting = std::atexit(report) == 0;
  (void)reporting;
  Bytes b(data, size);
  const int plugin = static_cast<int>(b.pick(fuzz::PLUGINS));
  const fuzz::Entry& e = fuzz::entry(plugin);
  const long before = standin::liveArrays();
  {
    std::vector<Array> inputs;
    int nlhs = 0;
    Expected want;
    bool withReference = true;
    switch (plugin) {
      case fuzz::RINGPATH:
        withReference = ringpathCase(b, inputs, nlhs, want);
        break;
      case fuzz::RINGSMOOTH:
        ringsmooth(b, inputs, nlhs, want);
        break;
      case fuzz::FOCBISECT:
        focbisect(b, inputs, nlhs, want);
        break;
      default:
        gridbracket(b, inputs, nlhs, want);
        break;
    }
    std::vector<const mxArray*> in;
    for (const Array& a : inputs) in.push_back(a.get());
    const standin::Outcome serial = cappedCall(plugin, e.serial, nlhs, in);
    const standin::Outcome threaded = cappedCall(plugin, e.threaded, nlhs, in);
    if (capped(e.name, serial) || capped(e.name, threaded)) {
      ++g_capped;  // a call as long as this is compared in full by the tests' own cases
      fuzz::checkOutcome(e.name, nlhs, serial);
      fuzz::checkOutcome(e.name, nlhs, threaded);
    } else if (withReference) {
      compare(e.name, "serial", nlhs, serial, want);
      compare(e.name, "threaded", nlhs, threaded, want);
      ++g_checked[plugin];
    } else {
      fuzz::checkOutcome(e.name, nlhs, serial);
      const std::string d = fuzz::difference(serial, threaded);
      if (!d.empty()) fuzz::failure(e.name, "serial and threaded builds differ: " + d);
    }
  }
  if (standin::liveArrays() != before) fuzz::failure(e.name, "an array created and never handed back");
  return 0;
}
