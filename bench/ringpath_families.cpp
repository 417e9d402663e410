// ringpath over the matrix of income families (bench/families.hpp), each row
// timed for several builds side by side in one run, interleaved, beside the
// straightforward reference (tests/ringpath/reference.hpp), with the bits of
// A, C and k compared. tools/bench_families.sh builds the libraries and runs
// this program; its header says how.
//
//   ringpath_families [options] LABEL=lib.so ... NEW=lib.so
//
// Each library is one build of ringpath (bench/ringpath_entry.cpp); the last
// is the build under test, and every ratio is its time over another build's
// (below 1: faster). Options:
//   --quick           a few rows at small n (a smoke test)
//   --rows=A|B        only the rows whose name contains A or B
//   --budget=S        seconds of timed calls per row and build (default 0.25):
//                     rounds = that over the first call's time, 3 to 15
//   --ref-limit=S     the reference runs where it is predicted (from the
//                     family's last row, as n^2 per column, n^4 for the spike
//                     families) to take at most S
//                     seconds (default 4), on every column or on the first
//                     alone; it runs in a child process, ended after 2 S
//   --no-reference    compare the builds' bits with each other only
//   --csv=FILE        the table as CSV as well
//   --inputs          print each row's checksum (the Octave table prints the same)
//   --callgrind       one untimed call per row and build, counted by callgrind
//                     (run under valgrind --tool=callgrind --collect-atstart=no);
//                     each count is dumped as "<row> | <label>"
#include <dlfcn.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/families.hpp"
#include "ringpath/reference.hpp"
#include "same_bits.hpp"

#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif
#endif
#ifndef CALLGRIND_DUMP_STATS_AT
#define CALLGRIND_DUMP_STATS_AT(name) (void)(name)
#endif

namespace {

using families::Row;
using families::Vec;

// One build: the library's four entry points.
struct Build {
  std::string label, path;
  void* (*prepare)(const double*, std::size_t, std::size_t, double, double, double) = nullptr;
  double (*solve)(void*, int) = nullptr;
  int (*results)(void*, const double**, const double**, const double**) = nullptr;
  void (*release)(void*) = nullptr;
};

template <class F>
void bind(void* lib, const char* name, F* f, const std::string& path) {
  *f = reinterpret_cast<F>(dlsym(lib, name));
  if (!*f) {
    std::fprintf(stderr, "ringpath_families: %s has no %s (not built from bench/ringpath_entry.cpp)\n", path.c_str(),
                 name);
    std::exit(2);
  }
}

Build load(const std::string& arg) {
  Build b;
  const auto eq = arg.find('=');
  if (eq == std::string::npos || eq == 0) {
    std::fprintf(stderr, "ringpath_families: a build is LABEL=library.so, not %s\n", arg.c_str());
    std::exit(2);
  }
  b.label = arg.substr(0, eq);
  b.path = arg.substr(eq + 1);
  // RTLD_LOCAL and the libraries' version script: each build keeps its own
  // gateway, stand-in and inline functions.
  void* lib = dlopen(b.path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "ringpath_families: cannot load %s: %s\n", b.path.c_str(), dlerror());
    std::exit(2);
  }
  bind(lib, "rp_prepare", &b.prepare, b.path);
  bind(lib, "rp_solve", &b.solve, b.path);
  bind(lib, "rp_results", &b.results, b.path);
  bind(lib, "rp_release", &b.release, b.path);
  return b;
}

struct Output {
  Vec A, C, k;
  bool ok = false;
};

// Elements of A, C and k whose bits differ from `want` ("" when none).
std::string differences(const Output& got, const Output& want) {
  if (!got.ok) return "call failed";
  if (!want.ok) return "no result to compare with";
  if (got.A.size() != want.A.size() || got.C.size() != want.C.size() || got.k.size() != want.k.size())
    return "sizes differ";
  auto count = [](const Vec& x, const Vec& y) {
    std::size_t d = 0;
    for (std::size_t i = 0; i < x.size(); ++i) d += !testbits::sameBits(x[i], y[i]);
    return d;
  };
  const std::size_t a = count(got.A, want.A), c = count(got.C, want.C), k = count(got.k, want.k);
  if (a + c + k == 0) return "";
  char text[96];
  std::snprintf(text, sizeof text, "A %zu, C %zu, k %zu", a, c, k);
  return text;
}

// The reference on Y (n x p) in a child process, given at most `limit`
// seconds: false when it takes longer (the child is then ended). Its results
// and the seconds it took come back through a pipe.
bool referenceWithin(const Vec& Y, int n, int p, const families::Household& h, double limit, Output* out,
                     double* seconds) {
  int fd[2];
  if (pipe(fd) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(fd[0]);
    close(fd[1]);
    return false;
  }
  if (child == 0) {
    close(fd[0]);
    const auto t0 = std::chrono::steady_clock::now();
    const reference::Result x = reference::ringpath(Y, n, p, h.R, h.beta, h.sigma);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    auto put = [&](const void* data, std::size_t bytes) {
      const char* c = static_cast<const char*>(data);
      while (bytes > 0) {
        const ssize_t w = write(fd[1], c, bytes);
        if (w <= 0) _exit(1);
        c += w;
        bytes -= static_cast<std::size_t>(w);
      }
    };
    put(&t, sizeof t);
    put(x.A.data(), x.A.size() * sizeof(double));
    put(x.C.data(), x.C.size() * sizeof(double));
    put(x.k.data(), x.k.size() * sizeof(double));
    _exit(0);
  }
  close(fd[1]);
  const std::size_t a = static_cast<std::size_t>(n + 1) * p, c = static_cast<std::size_t>(n) * p;
  std::vector<double> buffer(1 + a + c + p);
  char* at = reinterpret_cast<char*>(buffer.data());
  std::size_t left = buffer.size() * sizeof(double);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
  while (left > 0) {
    const double wait = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    pollfd pfd{fd[0], POLLIN, 0};
    if (wait <= 0 || poll(&pfd, 1, static_cast<int>(wait * 1000) + 1) <= 0) break;
    const ssize_t got = read(fd[0], at, left);
    if (got <= 0) break;
    at += got;
    left -= static_cast<std::size_t>(got);
  }
  close(fd[0]);
  if (left > 0) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (left > 0) return false;
  *seconds = buffer[0];
  out->A.assign(buffer.begin() + 1, buffer.begin() + 1 + a);
  out->C.assign(buffer.begin() + 1 + a, buffer.begin() + 1 + a + c);
  out->k.assign(buffer.begin() + 1 + a + c, buffer.end());
  out->ok = true;
  return true;
}

// The first `p` columns of a result.
Output firstColumns(const Output& x, int n, int p) {
  if (!x.ok) return x;
  Output y;
  y.ok = true;
  y.A.assign(x.A.begin(), x.A.begin() + static_cast<std::ptrdiff_t>(n + 1) * p);
  y.C.assign(x.C.begin(), x.C.begin() + static_cast<std::ptrdiff_t>(n) * p);
  y.k.assign(x.k.begin(), x.k.begin() + p);
  return y;
}

std::string machine() {
  std::ifstream cpu("/proc/cpuinfo");
  std::string line, model = "unknown CPU";
  while (std::getline(cpu, line))
    if (line.rfind("model name", 0) == 0) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  cpu_set_t set;
  std::string pinned;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    for (int i = 0; i < CPU_SETSIZE && count <= 4; ++i)
      if (CPU_ISSET(i, &set)) pinned += (pinned.empty() ? "" : ",") + std::to_string(i);
    if (pinned.empty()) pinned = std::to_string(count) + " cores";
  }
  char text[256];
  std::snprintf(text, sizeof text, "%s, %ld cores online, running on %s", model.c_str(), sysconf(_SC_NPROCESSORS_ONLN),
                pinned.c_str());
  return text;
}

std::string load() {
  std::ifstream f("/proc/loadavg");
  double a = 0, b = 0, c = 0;
  f >> a >> b >> c;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", a, b, c);
  return text;
}

std::string now() {
  char text[64];
  const std::time_t t = std::time(nullptr);
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&t));
  return text;
}

bool selected(const std::string& name, const std::string& filter) {
  if (filter.empty()) return true;
  std::size_t from = 0;
  while (from <= filter.size()) {
    const std::size_t bar = std::min(filter.find('|', from), filter.size());
    if (bar > from && name.find(filter.substr(from, bar - from)) != std::string::npos) return true;
    from = bar + 1;
  }
  return false;
}

// The bits of a double in hex, as Octave's num2hex prints them.
std::string hex(double x) {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(u));
  return text;
}

// The inputs' checksum: the sum in index order and three values, their bits
// in hex, and the household.
void printInputs(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    const Vec Y = families::incomes(*r.f, r.n, r.p);
    double sum = 0;
    for (double y : Y) sum = sum + y;
    std::printf("%s\t%s\t%s\t%s\t%s\t%s %s %s\n", r.name().c_str(), hex(sum).c_str(), hex(Y[0]).c_str(),
                hex(Y[Y.size() / 2]).c_str(), hex(Y.back()).c_str(), hex(r.f->h.R).c_str(), hex(r.f->h.beta).c_str(),
                hex(r.f->h.sigma).c_str());
  }
}

struct Options {
  bool quick = false, reference = true, callgrind = false, inputs = false;
  std::string rows, csv;
  double budget = 0.25, refLimit = 4.0;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<Build> builds;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* opt) { return a.substr(std::strlen(opt)); };
    if (a == "--quick")
      o.quick = true;
    else if (a == "--no-reference")
      o.reference = false;
    else if (a == "--callgrind")
      o.callgrind = true;
    else if (a == "--inputs")
      o.inputs = true;
    else if (a.rfind("--rows=", 0) == 0)
      o.rows = value("--rows=");
    else if (a.rfind("--csv=", 0) == 0)
      o.csv = value("--csv=");
    else if (a.rfind("--budget=", 0) == 0)
      o.budget = std::atof(value("--budget=").c_str());
    else if (a.rfind("--ref-limit=", 0) == 0)
      o.refLimit = std::atof(value("--ref-limit=").c_str());
    else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "ringpath_families: unknown option %s (the file's header lists them)\n", a.c_str());
      return 2;
    } else
      builds.push_back(load(a));
  }
  std::vector<Row> rows;
  for (const Row& r : families::matrix(o.quick))
    if (selected(r.name(), o.rows)) rows.push_back(r);
  if (o.inputs) {
    printInputs(rows);
    return 0;
  }
  if (builds.empty()) {
    std::fprintf(stderr, "ringpath_families: no build given (LABEL=library.so ...; the last is the new one)\n");
    return 2;
  }
  const std::size_t B = builds.size(), last = B - 1;

  if (o.callgrind) {
    // One call per row and build; callgrind counts mexFunction alone and dumps
    // each count under the row's and build's name.
    for (const Row& r : rows) {
      const Vec Y = families::incomes(*r.f, r.n, r.p);
      for (const Build& b : builds) {
        void* h = b.prepare(Y.data(), r.n, r.p, r.f->h.R, r.f->h.beta, r.f->h.sigma);
        const bool ok = b.solve(h, 1) >= 0;
        const std::string name = r.name() + " | " + b.label;
        CALLGRIND_DUMP_STATS_AT(name.c_str());
        b.release(h);
        std::printf("%s%s\n", name.c_str(), ok ? "" : " (the call failed)");
      }
    }
    return 0;
  }

  std::printf("ringpath over income families: %zu rows, %zu builds, one thread each, interleaved, best of rounds\n",
              rows.size(), B);
  std::printf("%s; %s; load average %s\n", now().c_str(), machine().c_str(), load().c_str());
  for (const Build& b : builds) std::printf("  build %-10s %s\n", b.label.c_str(), b.path.c_str());
  std::printf("Times in ms; new/X is the time of build %s over build X's (below 1: %s is faster).\n\n",
              builds[last].label.c_str(), builds[last].label.c_str());
  std::printf("%-46s %9s", "row (family, n, columns)", "reference");
  for (const Build& b : builds) std::printf(" %9s", b.label.c_str());
  for (std::size_t b = 0; b < last; ++b) std::printf(" %9s", (builds[last].label + "/" + builds[b].label).c_str());
  std::printf("  bits\n");

  std::FILE* csv = o.csv.empty() ? nullptr : std::fopen(o.csv.c_str(), "w");
  if (csv) {
    std::fprintf(csv, "row,family,n,p,R,beta,sigma,ordinary,spike_family,reference_ms");
    for (const Build& b : builds) std::fprintf(csv, ",%s_ms", b.label.c_str());
    std::fprintf(csv, ",bits\n");
  }

  struct Summary {
    std::vector<double> ratio;  // new over each other build, per row
    bool ordinary, spike;
    std::string name;
  };
  std::vector<Summary> done;
  std::map<std::string, std::pair<double, double>> refSeen;  // family: reference seconds, cost measure
  int differing = 0;
  const auto started = std::chrono::steady_clock::now();

  for (const Row& r : rows) {
    const families::Household& h = r.f->h;
    const Vec Y = families::incomes(*r.f, r.n, r.p);
    std::vector<void*> handles(B);
    std::vector<double> best(B, INFINITY);
    std::vector<Output> out(B);
    bool failed = false;
    double total = 0;
    for (std::size_t b = 0; b < B; ++b) {
      handles[b] = builds[b].prepare(Y.data(), r.n, r.p, h.R, h.beta, h.sigma);
      const double t = builds[b].solve(handles[b], 0);
      const double *A, *C, *k;
      if (t < 0 || !builds[b].results(handles[b], &A, &C, &k)) {
        failed = true;
        continue;
      }
      best[b] = t;
      total += t;
      Output& x = out[b];
      x.ok = true;
      x.A.assign(A, A + static_cast<std::size_t>(r.n + 1) * r.p);
      x.C.assign(C, C + static_cast<std::size_t>(r.n) * r.p);
      x.k.assign(k, k + r.p);
    }

    // The reference, where it is predicted to take less than the limit: on
    // every column, or else on the first column alone (its bits compared
    // there, its time not shown).
    Output ref;
    double refTime = NAN;
    int refColumns = 0;
    bool refSlow = false;
    // The reference's cost per column grows as n^2 on the ordinary families
    // and as about n^4 on the spike families, where it tries every start.
    const double cost = r.f->spikeSet ? std::pow(r.n, 4.0) : static_cast<double>(r.n) * r.n;
    const auto seen = refSeen.find(r.f->name);
    const double perColumn = seen == refSeen.end() ? 0 : seen->second.first * cost / seen->second.second;
    if (o.reference && perColumn <= o.refLimit) {
      refColumns = perColumn * r.p <= o.refLimit ? r.p : 1;
      const Vec Y1(Y.begin(), Y.begin() + static_cast<std::size_t>(r.n) * refColumns);
      double t = 0;
      if (referenceWithin(Y1, r.n, refColumns, h, 2 * o.refLimit, &ref, &t)) {
        refSeen[r.f->name] = {t / refColumns, cost};
        if (refColumns == r.p) refTime = t;
      } else {
        refSeen[r.f->name] = {2 * o.refLimit, cost};  // too slow: larger rows skip it
        refSlow = true;
      }
    }

    // Interleaved rounds, each build once per round, the order turned by one
    // each round; the reference joins them where it is cheap.
    const int rounds = failed ? 0 : static_cast<int>(std::clamp(o.budget * B / std::max(total, 1e-9), 3.0, 15.0));
    const bool refRounds = refColumns == r.p && refTime * rounds < 4 * o.budget;
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t i = 0; i < B; ++i) {
        const std::size_t b = (i + round) % B;
        best[b] = std::min(best[b], builds[b].solve(handles[b], 0));
      }
      if (refRounds) {
        const auto t0 = std::chrono::steady_clock::now();
        const reference::Result x = reference::ringpath(Y, r.n, r.p, h.R, h.beta, h.sigma);
        (void)x;
        refTime = std::min(refTime, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      }
    }
    for (std::size_t b = 0; b < B; ++b) builds[b].release(handles[b]);

    // Bits: every build against the reference, or against the first build.
    std::string bits;
    const Output& want = ref.ok ? ref : out[0];
    for (std::size_t b = ref.ok ? 0 : 1; b < B; ++b) {
      const std::string d = differences(ref.ok ? firstColumns(out[b], r.n, refColumns) : out[b], want);
      if (!d.empty()) bits += (bits.empty() ? "" : "; ") + builds[b].label + ": " + d;
    }
    if (!bits.empty()) ++differing;
    std::string verdict;
    if (!bits.empty())
      verdict = "DIFFER from " + std::string(ref.ok ? "the reference" : builds[0].label) + ": " + bits;
    else if (refSlow)
      verdict =
          "same (builds only: the reference took over " + std::to_string(static_cast<int>(2 * o.refLimit)) + " s)";
    else if (!ref.ok)
      verdict = "same (builds only)";
    else
      verdict = refColumns == r.p ? "same" : "same (reference on column 1)";

    Summary s{{}, families::ordinary(*r.f), r.f->spikeSet, r.name()};
    std::printf("%-46s %9.3f", r.name().c_str(), refTime * 1e3);
    for (std::size_t b = 0; b < B; ++b) std::printf(" %9.3f", best[b] * 1e3);
    for (std::size_t b = 0; b < last; ++b) {
      s.ratio.push_back(best[last] / best[b]);
      std::printf(" %9.2f", s.ratio.back());
    }
    std::printf("  %s\n", verdict.c_str());
    std::fflush(stdout);
    if (csv) {
      std::fprintf(csv, "\"%s\",\"%s\",%d,%d,%.17g,%.17g,%.17g,%d,%d,%.6f", r.name().c_str(), r.f->name, r.n, r.p, h.R,
                   h.beta, h.sigma, s.ordinary, s.spike, refTime * 1e3);
      for (std::size_t b = 0; b < B; ++b) std::fprintf(csv, ",%.6f", best[b] * 1e3);
      std::fprintf(csv, ",\"%s\"\n", verdict.c_str());
    }
    done.push_back(s);
  }
  if (csv) std::fclose(csv);

  // The summary: per other build, the geometric mean over the ordinary rows
  // and the worst rows.
  std::printf("\n");
  for (std::size_t b = 0; b < last; ++b) {
    const std::string ratio = builds[last].label + "/" + builds[b].label;
    double logs = 0;
    int count = 0, slower = 0;
    const Summary *worst = nullptr, *worstOrdinary = nullptr, *worstSpike = nullptr;
    for (const Summary& s : done) {
      const double x = s.ratio[b];
      if (!std::isfinite(x)) continue;
      if (s.ordinary) {
        logs += std::log(x);
        ++count;
        if (!worstOrdinary || x > worstOrdinary->ratio[b]) worstOrdinary = &s;
      }
      if (s.spike && (!worstSpike || x > worstSpike->ratio[b])) worstSpike = &s;
      if (!worst || x > worst->ratio[b]) worst = &s;
      slower += x > 1.05;
    }
    if (count > 0)
      std::printf("%s: geometric mean over the %d ordinary rows %.3f (%.2fx %s)\n", ratio.c_str(), count,
                  std::exp(logs / count),
                  std::exp(logs / count) < 1 ? 1 / std::exp(logs / count) : std::exp(logs / count),
                  std::exp(logs / count) < 1 ? "faster" : "slower");
    if (worst) std::printf("  worst row %.2f: %s\n", worst->ratio[b], worst->name.c_str());
    if (worstOrdinary)
      std::printf("  worst ordinary row %.2f: %s\n", worstOrdinary->ratio[b], worstOrdinary->name.c_str());
    if (worstSpike) std::printf("  worst spike-family row %.2f: %s\n", worstSpike->ratio[b], worstSpike->name.c_str());
    std::printf("  rows more than 5%% slower than %s: %d of %zu\n", builds[b].label.c_str(), slower, done.size());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("\n%s; load average %s; %.0f s\n", now().c_str(), load().c_str(), seconds);
  if (differing > 0) {
    std::printf("\n!!! THE BITS DIFFER in %d of %zu rows (see the bits column) !!!\n", differing, done.size());
    return 1;
  }
  std::printf("Bits: every build gives the same A, C and k on every row%s.\n",
              o.reference ? " (against the reference where it ran)" : "");
  return 0;
}
