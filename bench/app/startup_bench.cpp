// Windowed start-up: `wyrm` from its launch to its first frame shown,
// against a bare SDL2 + GL window (bare_window) from its launch to its first
// swap. Both are started in turn, in random order each round, under the
// same display (run it under Xvfb); each round gives one ratio, and min and
// median of those are printed. A run that fails or prints no stamp fails
// the bench.
//
// `--against EXE` times another build of the game in the same rounds (a
// before/after comparison under the same load), and the machine's load before
// and after is printed with the figures. The game is also timed
// launching into an empty data folder each round (a player's first launch:
// no store yet, no programs kept by an earlier launch), as its own line.
//
//   xvfb-run -a startup_bench [--rounds N] [--against EXE]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/support/ratio_main.h"

extern char** environ;

namespace {

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Milliseconds from the launch to the stamp the program prints, or nothing
// (with the reason on stderr) when it fails.
std::optional<double> TimeToFirstSwap(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const long long start = NowNs();
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    std::fprintf(stderr, "startup_bench: cannot start %s: %s\n", args[0], std::strerror(spawned));
    return std::nullopt;
  }
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "startup_bench: %s failed (status %d)\n", args[0], status);
    return std::nullopt;
  }
  size_t at = text.find("first-swap-ns: ");
  if (at == std::string::npos) {
    std::fprintf(stderr, "startup_bench: %s printed no first-swap stamp\n", args[0]);
    return std::nullopt;
  }
  long long stamp = std::atoll(text.c_str() + at + std::strlen("first-swap-ns: "));
  return static_cast<double>(stamp - start) / 1e6;
}

// The machine's one-minute load, which the figures depend on (the machine
// is shared); "?" where the system does not say.
std::string LoadAverage() {
  std::FILE* f = std::fopen("/proc/loadavg", "r");
  if (!f) return "?";
  double one = 0;
  const bool read = std::fscanf(f, "%lf", &one) == 1;
  std::fclose(f);
  if (!read) return "?";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", one);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  std::string against;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--against") == 0 && i + 1 < argc) {
      against = argv[++i];
    } else {
      std::fprintf(stderr, "usage: startup_bench [--rounds N] [--against EXE]\n");
      return 2;
    }
  }
  if (rounds < 1) {
    std::fprintf(stderr, "startup_bench: --rounds needs a positive count\n");
    return 2;
  }
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "startup_bench: no DISPLAY; run it under a display (xvfb-run -a startup_bench)\n");
    return 1;
  }
  // One save folder for every run, made by the warm-up: a player's start-up
  // finds its store there.
  std::filesystem::path data = std::filesystem::temp_directory_path() / ("wyrm-startup-bench-" + std::to_string(getpid()));
  std::vector<std::string> game = {WYRM_EXE, "--frames", "1", "--size", "720x1280", "--first-swap-stamp",
                                         "--data-dir", data.string()};
  std::vector<std::string> bare = {BARE_WINDOW_EXE};
  std::vector<std::string> other = game;
  other[0] = against;
  std::vector<std::string> first = game;  // its data folder is new each launch
  const size_t firstDir = first.size() - 1;
  int firstLaunches = 0;
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  std::printf("audio driver: %s\n", driver ? driver : "(SDL's choice: SDL_AUDIODRIVER unset)");
  // Each round starts the programs in a shuffled order.
  std::vector<std::vector<std::string>*> programs = {&game, &bare, &first};
  if (!against.empty()) programs.push_back(&other);
  auto launch = [&](std::vector<std::string>& argv) {
    if (&argv == &first) argv[firstDir] = (data / ("first-" + std::to_string(firstLaunches++))).string();
    return TimeToFirstSwap(argv);
  };
  const std::string loadBefore = LoadAverage();
  bool ok = true;
  for (auto* p : programs) ok = ok && launch(*p);
  std::vector<std::vector<double>> ms(programs.size());
  std::vector<double> ratios, otherRatios, firstRatios;
  std::mt19937 order(1);
  std::vector<size_t> turn(programs.size());
  for (int r = 0; ok && r < rounds; ++r) {
    for (size_t i = 0; i < turn.size(); ++i) turn[i] = i;
    std::shuffle(turn.begin(), turn.end(), order);
    std::vector<double> round(programs.size());
    for (size_t i : turn) {
      std::optional<double> t = launch(*programs[i]);
      if (!t) {
        ok = false;
        break;
      }
      round[i] = *t;
    }
    if (!ok) break;
    for (size_t i = 0; i < round.size(); ++i) ms[i].push_back(round[i]);
    ratios.push_back(round[0] / round[1]);
    firstRatios.push_back(round[2] / round[1]);
    if (!against.empty()) otherRatios.push_back(round[3] / round[1]);
  }
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  if (!ok) return 1;
  auto game_ = wyrm::bench::SpreadOf(ms[0]), bare_ = wyrm::bench::SpreadOf(ms[1]), ratio = wyrm::bench::SpreadOf(ratios);
  std::printf("baseline: a bare SDL2 + GL 3.3 window, launch to its first swap (%d interleaved rounds)\n", rounds);
  std::printf("load average: %s before, %s after\n", loadBefore.c_str(), LoadAverage().c_str());
  std::printf("                                   min    median\n");
  std::printf("  wyrm to first frame shown   %7.1f ms %7.1f ms\n", game_.min, game_.median);
  std::printf("  bare window to first swap   %7.1f ms %7.1f ms\n", bare_.min, bare_.median);
  std::printf("  ratio (per round)           %7.2fx  %7.2fx   goal <= 1.5x\n", ratio.min, ratio.median);
  auto first_ = wyrm::bench::SpreadOf(ms[2]), firstRatio = wyrm::bench::SpreadOf(firstRatios);
  std::printf("  wyrm, first launch          %7.1f ms %7.1f ms\n", first_.min, first_.median);
  std::printf("    ratio (per round)         %7.2fx  %7.2fx\n", firstRatio.min, firstRatio.median);
  if (!against.empty()) {
    auto other_ = wyrm::bench::SpreadOf(ms[3]), otherRatio = wyrm::bench::SpreadOf(otherRatios);
    std::printf("  %s\n", against.c_str());
    std::printf("    to first frame shown      %7.1f ms %7.1f ms\n", other_.min, other_.median);
    std::printf("    ratio (per round)         %7.2fx  %7.2fx\n", otherRatio.min, otherRatio.median);
  }
  return 0;
}
