// Google Benchmark of the plug-ins: each one's driver beside the
// straightforward reference implementation it must equal
// (tests/<plugin>/reference.hpp) and beside its threaded run. The table at the
// end gives, per case, how many times faster each variant is than the
// reference implementation, all from this one run.
//
//   <build>/bench/ringtools_bench [--benchmark_filter=gridbracket] [--benchmark_min_time=0.2]
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench.hpp"

namespace {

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
    std::printf("\nTimes faster than the straightforward reference implementation (same run, same data; %u cores).\n",
                std::thread::hardware_concurrency());
    std::printf(
        "A limit (the work no implementation can skip, e.g. the pow calls or the direct sums alone) above 1\n"
        "means the plug-in is that many times slower than the limit.\n");
    std::printf("%-44s %10s %10s %10s  %s\n", "case", "fast", "threads", "2 threads", "fast / limit");
    for (const std::string& c : order_) {
      auto& t = times_[c];
      auto ratio = [&](const char* v) { return t.count("reference") && t.count(v) ? t["reference"] / t[v] : NAN; };
      std::string limits;
      for (const auto& [variant, time] : t) {
        if (variant == "reference" || variant == "fast" || variant == "threads" || variant == "2 threads") continue;
        if (!t.count("fast")) continue;
        char text[96];
        std::snprintf(text, sizeof text, "%s%.2f (%s)", limits.empty() ? "" : ", ", t["fast"] / time, variant.c_str());
        limits += text;
      }
      std::printf("%-44s %10.1f %10.1f %10.1f  %s\n", c.c_str(), ratio("fast"), ratio("threads"), ratio("2 threads"),
                  limits.c_str());
    }
  }

 private:
  std::vector<std::string> order_;
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  bench::registerGridbracket();
  bench::registerFocbisect();
  bench::registerRingpath();
  bench::registerRingsmooth();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
