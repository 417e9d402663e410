// Inputs changed by another thread during a call (a host thread that writes
// to an array the call is reading: Python releases the GIL while a call
// runs). The result may be any mix of old and new values, or a refusal; the
// call must end, neither hang nor read outside its inputs (the sanitizer
// build runs this for longer: tools/sanitize.sh).
//
// One thread calls each gateway, serial and threaded, over and over; another
// writes +-Inf, NaN, huge values and the original values back into chosen
// elements of the inputs as fast as it can. A watchdog ends the process when
// one call takes longer than any of these calls could without the writes.
// RINGTOOLS_MUTATION_SECONDS sets how long each plug-in is tried (default 0.3).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gateways.hpp"
#include "standin.hpp"

namespace {

using standin::Array;
using Clock = std::chrono::steady_clock;

const double kInf = HUGE_VAL;

double secondsPerPlugin() {
  const char* s = std::getenv("RINGTOOLS_MUTATION_SECONDS");
  return s != nullptr ? std::atof(s) : 0.3;
}

// A call's inputs and which of them the other thread writes to.
struct Inputs {
  std::vector<Array> arrays;
  std::vector<int> written;  // slots whose elements are changed
};

struct Case {
  const char* plugin;
  standin::MexGateway serial, threaded;
  int nlhs;
  Inputs (*make)();
};

std::vector<double> incomes(std::size_t count) {
  std::vector<double> Y(count);
  for (std::size_t i = 0; i < count; ++i) Y[i] = 0.5 + static_cast<double>((i * 7919) % 13) / 4.0;
  return Y;
}

Inputs ringpathInputs() {
  Inputs in;
  in.arrays.push_back(standin::doubles(240, 12, incomes(240 * 12)));
  in.arrays.push_back(standin::scalar(1.05));
  in.arrays.push_back(standin::scalar(0.9));
  in.arrays.push_back(standin::scalar(2));
  in.written = {0, 1, 3};
  return in;
}

Inputs ringsmoothInputs() {
  Inputs in;
  in.arrays.push_back(standin::doubles(1500, 16, incomes(1500 * 16)));
  in.arrays.push_back(standin::scalar(1.01));
  in.written = {0, 1};
  return in;
}

Inputs focbisectInputs() {
  const std::size_t N = 3000;
  const int m = 40;
  std::vector<double> grid(m), Cn(2 * m), state(N), cash(N);
  for (int l = 0; l < m; ++l) {
    grid[l] = l;
    Cn[2 * l] = 0.5 + 0.3 * l;
    Cn[2 * l + 1] = 0.6 + 0.3 * l;
  }
  for (std::size_t i = 0; i < N; ++i) {
    state[i] = 1 + static_cast<double>(i % 2);
    cash[i] = 2 + static_cast<double>(i % 30);
  }
  Inputs in;
  in.arrays.push_back(standin::row(std::vector<double>(N, 0.01)));
  in.arrays.push_back(standin::row(std::vector<double>(N, 30.0)));
  in.arrays.push_back(standin::logicals(1, N));
  in.arrays.push_back(standin::doubles(2, m, Cn));
  in.arrays.push_back(standin::row(grid));
  in.arrays.push_back(standin::row(state));
  in.arrays.push_back(standin::doubles(2, 2, {0.9, 0.2, 0.1, 0.8}));
  in.arrays.push_back(standin::row(cash));
  in.arrays.push_back(standin::row({2, static_cast<double>(m), 0.95, 0.04, 2}));
  in.written = {0, 1, 3, 4, 5, 6, 7};
  return in;
}

Inputs gridbracketInputs() {
  std::vector<double> x(60000), grid(500);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>((i * 7919) % 5003) / 10.0;
  for (std::size_t l = 0; l < grid.size(); ++l) grid[l] = static_cast<double>(l);
  Inputs in;
  in.arrays.push_back(standin::row(x));
  in.arrays.push_back(standin::row(grid));
  in.written = {0, 1};
  return in;
}

const Case kCases[] = {
    {"ringpath", mexFunction_ringpath, mexFunction_ringpath_threads, 3, ringpathInputs},
    {"ringsmooth", mexFunction_ringsmooth, mexFunction_ringsmooth_threads, 3, ringsmoothInputs},
    {"focbisect", mexFunction_focbisect, mexFunction_focbisect_threads, 2, focbisectInputs},
    {"gridbracket", mexFunction_gridbracket, mexFunction_gridbracket_threads, 2, gridbracketInputs},
};

// Ends the process when a call runs for longer than `limit`: a hung call
// cannot be taken back, and the test would otherwise wait for ever.
class Watchdog {
 public:
  explicit Watchdog(double limit) : limit_(limit), thread_([this] { watch(); }) {}
  ~Watchdog() {
    done_ = true;
    thread_.join();
  }
  void started(const char* plugin, bool threaded) {
    plugin_ = plugin;
    threaded_ = threaded;
    since_ = Clock::now().time_since_epoch().count();
    busy_ = true;
  }
  void finished() { busy_ = false; }

 private:
  void watch() {
    while (!done_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!busy_) continue;
      const double age =
          std::chrono::duration<double>(Clock::now().time_since_epoch() - Clock::duration(since_.load())).count();
      if (age > limit_) {
        std::fprintf(stderr, "HANG: a %s %s call has run for %.0f s while its inputs changed\n",
                     threaded_ ? "threaded" : "serial", plugin_.load(), age);
        std::fflush(stderr);
        std::_Exit(3);
      }
    }
  }
  double limit_;
  std::atomic<bool> done_{false}, busy_{false};
  std::atomic<Clock::rep> since_{0};
  std::atomic<const char*> plugin_{""};
  std::atomic<bool> threaded_{false};
  std::thread thread_;
};

TEST(ChangingInputs, EveryCallEndsWhileAnotherThreadWritesToItsInputs) {
  const double seconds = secondsPerPlugin();
  // Each call here takes milliseconds (a few tens under the sanitizers).
  Watchdog watchdog(20.0);
  const double pool[] = {kInf, -kInf, std::nan(""), 1e300, -1e300, 1e-300, 0.0};
  for (const Case& c : kCases) {
    Inputs in = c.make();
    std::vector<const mxArray*> args;
    for (const Array& a : in.arrays) args.push_back(a.get());
    // The elements the other thread writes, with their original values.
    struct Target {
      double* at;
      double original;
    };
    std::vector<Target> targets;
    for (int slot : in.written) {
      double* data = mxGetPr(in.arrays[static_cast<std::size_t>(slot)].get());
      const std::size_t count = mxGetNumberOfElements(in.arrays[static_cast<std::size_t>(slot)].get());
      for (std::size_t i = 0; i < count; ++i) targets.push_back({data + i, data[i]});
    }
    std::atomic<bool> stop{false};
    std::thread writer([&] {
      std::mt19937_64 rng(2412);
      while (!stop.load(std::memory_order_relaxed)) {
        // One element at a time holds another value, for a moment, and then
        // its own again: most calls pass their checks and meet the change
        // while they run.
        Target& t = targets[rng() % targets.size()];
        const std::uint64_t r = rng();
        volatile double* at = t.at;
        *at = pool[r % (sizeof pool / sizeof pool[0])];
        for (std::uint64_t spin = (r >> 8) % 4096; spin > 0; --spin) {
          if (stop.load(std::memory_order_relaxed)) break;
        }
        *at = t.original;
      }
    });
    long calls = 0, refused = 0;
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
      for (bool threaded : {false, true}) {
        watchdog.started(c.plugin, threaded);
        const standin::Outcome out = standin::call(threaded ? c.threaded : c.serial, c.nlhs, args);
        watchdog.finished();
        ++calls;
        if (out.failed) {
          ++refused;
          // A refusal names the plug-in and a reason; it never ends another way.
          EXPECT_EQ(out.id.rfind(std::string(c.plugin) + ":", 0), 0u) << out.id << ": " << out.message;
          EXPECT_EQ(out.arraysAliveAtError, 0);
        }
        EXPECT_FALSE(out.offThreadHostCall);
      }
    }
    stop = true;
    writer.join();
    EXPECT_GT(calls, 0);
    std::printf("%s: %ld calls in %.1f s with inputs changing, %ld refused\n", c.plugin, calls, seconds, refused);
  }
}

}  // namespace
