// A Google Benchmark main that prints each measured figure as a ratio to a
// bare baseline measured in the same binary and run: every benchmark runs
// in interleaved repetitions (random order), each repetition's ratio pairs
// the two sides of the same round, and min and median are printed
// (machines here are shared and noisy, so absolute times mean little). The
// same ratios of CPU time follow: on a machine with more runnable threads
// than cores, wall time also counts the moments a side waited its turn.
//
//   WYRM_BENCH_MAIN("bare: the same loop without the engine",
//                   {{"BM_Ours/32768", "BM_Bare/32768", "goal <= 2x"}, ...});
//
// Debian's libbenchmark is a debug build and says so: that only slows its
// bookkeeping between timed batches (the timed loop is inlined from its
// header into this release build), and both sides of a ratio pay it alike.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

/// Min and median of a set of samples.
struct Spread {
  double min = 0, median = 0;
};
inline Spread SpreadOf(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return {v[0], n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2};
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration) {
        times[r.run_name.str()].push_back(r.GetAdjustedRealTime());
        cpu[r.run_name.str()].push_back(r.GetAdjustedCPUTime());
      }
    ConsoleReporter::ReportRuns(runs);
  }
  /// Per benchmark, one time per repetition, in the order they ran.
  std::map<std::string, std::vector<double>> times;
  std::map<std::string, std::vector<double>> cpu;  ///< the same, CPU time
};

inline bool HasFlag(int argc, char** argv, const char* prefix) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) return true;
  return false;
}

inline int RunWithRatios(int argc, char** argv, const char* baseline, const std::vector<RatioPair>& pairs) {
  // Repetitions in random order unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  static char reps[] = "--benchmark_repetitions=7";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char minTime[] = "--benchmark_min_time=0.05";
  if (!HasFlag(argc, argv, "--benchmark_repetitions")) args.push_back(reps);
  if (!HasFlag(argc, argv, "--benchmark_enable_random_interleaving")) args.push_back(interleave);
  if (!HasFlag(argc, argv, "--benchmark_min_time")) args.push_back(minTime);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nbaseline: %s\n", baseline);
  std::printf("ratios (ours / baseline, per interleaved repetition):   min    median   (CPU time: min    median)\n");
  auto ratiosOf = [&](const std::map<std::string, std::vector<double>>& times, const RatioPair& p) {
    std::vector<double> ratios;
    auto a = times.find(p.ours);
    auto b = times.find(p.bare);
    if (a != times.end() && b != times.end())
      for (size_t i = 0; i < std::min(a->second.size(), b->second.size()); ++i)
        if (b->second[i] > 0) ratios.push_back(a->second[i] / b->second[i]);
    return ratios;
  };
  for (const RatioPair& p : pairs) {
    std::vector<double> wall = ratiosOf(reporter.times, p);
    if (wall.empty()) {
      std::printf("  %-48s  (not run)\n", p.ours.c_str());
      continue;
    }
    Spread s = SpreadOf(wall), c = SpreadOf(ratiosOf(reporter.cpu, p));
    std::printf("  %-48s  %7.2fx %7.2fx              %7.2fx %7.2fx   %s\n", p.ours.c_str(), s.min, s.median, c.min,
                c.median, p.goal ? p.goal : "");
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace wyrm::bench

#define WYRM_BENCH_MAIN(baseline, ...)                                                      \
  int main(int argc, char** argv) {                                                        \
    return ::wyrm::bench::RunWithRatios(argc, argv, baseline, std::vector<::wyrm::bench::RatioPair> __VA_ARGS__); \
  }
