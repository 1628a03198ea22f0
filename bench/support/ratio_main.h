// A Google Benchmark main that also prints each measured figure as a ratio
// to a bare baseline measured in the same binary and run (machines here are
// shared and noisy, so absolute times mean little).
//
//   WYRM_BENCH_MAIN({{"BM_Ours/32768", "BM_Bare/32768"}, ...});
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace wyrm::bench {

struct RatioPair {
  std::string ours;
  std::string bare;
  const char* goal = nullptr;  ///< printed next to the ratio, e.g. "<= 2x"
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

inline int RunWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nratios (ours / bare, same run):\n");
  for (const RatioPair& p : pairs) {
    auto a = reporter.times.find(p.ours);
    auto b = reporter.times.find(p.bare);
    if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) {
      std::printf("  %-48s  (not run)\n", p.ours.c_str());
      continue;
    }
    std::printf("  %-48s  %6.2fx   %s\n", p.ours.c_str(), a->second / b->second, p.goal ? p.goal : "");
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace wyrm::bench

#define WYRM_BENCH_MAIN(...) \
  int main(int argc, char** argv) { return ::wyrm::bench::RunWithRatios(argc, argv, __VA_ARGS__); }
