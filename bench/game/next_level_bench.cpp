// next_level_bench: the next-level reload of the shipped game scene the way
// the game meets it, after a level was really played. The bot (autoplay)
// plays the game headless in two Worlds of the same seed, one reloading as
// the game does (keeping what the last build left untouched) and one
// building everything again; they play the same game. Each frame in which
// the scene switches (the bot's tap on next after a win, or on retry after
// a loss) is timed: the switch itself (the frame's settle part, where the
// old level is torn down and the new one built), the whole frame (wall and
// the thread's CPU time) and its allocations (the malloc family, on the
// frame's thread). Beside them, one between every two played reloads, the reload with nothing played: a third
// World loads the game scene, steps one frame and loads it again (what
// game_reload_bench's next-level line measures). The play between reloads
// is not timed. Prints min and median of each line and the ratios.
//
//   next_level_bench [RELOADS=8] [SEED=5] [--only-the-games]
// (the last: only the World reloading as the game does, for profiles)
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/wyrm/game_app.h"
#include "game/utilities/autoplay.h"
#include "tests/support/alloc_counter.h"

namespace wyrm {
namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  double switchMs = 0, frameMs = 0;
  double frameCpuMs = 0;  // the thread's own time: no preemption on a loaded machine
  size_t allocs = 0;
};

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

struct Line {
  const char* name;
  std::vector<Sample> samples;
  size_t kept = 0, objects = 0;

  template <class F>
  static double Quantile(std::vector<Sample> s, F&& of, double q) {
    if (s.empty()) return 0;
    std::vector<double> v;
    for (const Sample& x : s) v.push_back(of(x));
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
  }
  double SwitchMs(double q) const { return Quantile(samples, [](const Sample& x) { return x.switchMs; }, q); }
  double FrameMs(double q) const { return Quantile(samples, [](const Sample& x) { return x.frameMs; }, q); }
  double CpuMs(double q) const { return Quantile(samples, [](const Sample& x) { return x.frameCpuMs; }, q); }
  double Allocs(double q) const {
    return Quantile(samples, [](const Sample& x) { return static_cast<double>(x.allocs); }, q);
  }
  void Print() const {
    std::printf("%-36s %3zu reloads  switch ms: min %7.2f  median %7.2f  max %7.2f   frame ms: min %7.2f  median %7.2f"
                "  cpu min %7.2f  median %7.2f   allocations: min %6.0f  median %6.0f  max %6.0f   kept %zu of %zu objects\n",
                name, samples.size(), SwitchMs(0), SwitchMs(0.5), SwitchMs(1), FrameMs(0), FrameMs(0.5), CpuMs(0),
                CpuMs(0.5), Allocs(0), Allocs(0.5), Allocs(1), kept, objects);
  }
};

std::unique_ptr<World> GameWorld(const std::filesystem::path& data, uint64_t seed) {
  app::Options o;
  o.scene = "game";
  o.dataDir = data.string();
  o.seed = seed;
  o.seedGiven = true;
  auto made = app::MakeGameWorld(o, true);
  if (!made) {
    std::fprintf(stderr, "next_level_bench: %s\n", made.error().c_str());
    return nullptr;
  }
  made.value()->log().SetEcho(false);
  made.value()->profile().enabled = true;
  return std::move(made.value());
}

// One frame of `w`, timed, into `line` when the scene switched in it.
bool TimedStep(World& w, Line* line) {
  const uint32_t scene = w.scenes().activeSceneId();
  const size_t a0 = test::Allocations();
  const double cpu0 = ThreadCpuMs();
  auto t0 = Clock::now();
  w.Step(1.f / 60.f);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  const double cpuMs = ThreadCpuMs() - cpu0;
  const size_t allocs = test::Allocations() - a0;
  if (w.scenes().activeSceneId() == scene) return false;
  if (line) {
    line->samples.push_back({w.profile().settle * 1000, ms, cpuMs, allocs});
    line->kept = w.scenes().keptObjects();
    line->objects = w.objectCount();
  }
  return true;
}

// A World the bot plays: steps until its next scene switch and times that.
struct Played {
  std::unique_ptr<World> world;
  game::Autoplay* bot = nullptr;
  Line afterWin, afterLoss;
  int won = 0, lost = 0;
  long frames = 0;

  // False when the bot stopped, or the budget ran out, with no switch.
  bool NextReload() {
    constexpr long kBudget = 20000;  // frames; a level takes a few thousand
    for (long n = 0; n < kBudget && !bot->done(); ++n, ++frames) {
      const bool loadAsked = world->scenes().loadPending();
      Line* line = bot->won() > won ? &afterWin : bot->lost() > lost ? &afterLoss : nullptr;
      if (!TimedStep(*world, loadAsked ? line : nullptr)) continue;
      won = bot->won();
      lost = bot->lost();
      if (line) return true;
    }
    return false;
  }
};

int Run(int reloads, uint64_t seed, bool onlyTheGames) {
  const std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("wyrm-next-level-bench-" + std::to_string(::getpid()));
  struct RemoveAtEnd {
    std::filesystem::path p;
    ~RemoveAtEnd() { std::filesystem::remove_all(p); }
  } removeAtEnd{data};

  Played kept, rebuilt;
  kept.afterWin.name = "after a win, as the game reloads";
  kept.afterLoss.name = "after a loss (retry), as the game";
  rebuilt.afterWin.name = "after a win, building all again";
  rebuilt.afterLoss.name = "after a loss, building all again";
  std::vector<Played*> played = {&kept};
  if (!onlyTheGames) played.push_back(&rebuilt);
  int index = 0;
  for (Played* p : played) {
    p->world = GameWorld(data / std::to_string(index++), seed);
    if (!p->world) return 1;
    game::Autoplay::Settings as;
    as.levels = reloads + 1;
    as.seed = seed;
    p->bot = &game::Autoplay::Install(*p->world, as);
  }
  if (!onlyTheGames) rebuilt.world->scenes().SetKeepAsBuilt(false);
  std::unique_ptr<World> idle = onlyTheGames ? nullptr : GameWorld(data / "idle", seed);
  if (!idle && !onlyTheGames) return 1;
  Line nothingPlayed{"nothing played (load, 1 frame, load)", {}, 0, 0};
  const int index0 = idle ? idle->scenes().activeBuildIndex() : -1;

  // Interleaved: each round's played reloads in turn, then one idle one.
  for (int round = 0; round < reloads; ++round) {
    std::vector<Played*> order = played;
    if (round % 2) std::reverse(order.begin(), order.end());
    for (Played* p : order)
      if (!p->NextReload()) {
        std::fprintf(stderr, "next_level_bench: the bot made no reload %d (won %d, lost %d, done %d)\n", round + 1,
                     p->bot->won(), p->bot->lost(), p->bot->done() ? 1 : 0);
        return 1;
      }
    if (!idle) continue;
    idle->Step(1.f / 60.f);
    idle->scenes().LoadSceneAsync(index0);  // switches at the end of the next frame
    if (!TimedStep(*idle, &nothingPlayed)) {
      std::fprintf(stderr, "next_level_bench: the nothing-played reload did not switch\n");
      return 1;
    }
  }
  if (!onlyTheGames && kept.world->StateHash() != rebuilt.world->StateHash()) {
    std::fprintf(stderr, "next_level_bench: keeping and rebuilding played different games\n");
    return 1;
  }
  std::printf("next_level_bench: %d reloads per played World (seed %llu; %ld and %ld frames played), bot won %d lost %d\n",
              reloads, static_cast<unsigned long long>(seed), kept.frames, onlyTheGames ? 0 : rebuilt.frames, kept.bot->won(),
              kept.bot->lost());
  std::printf("switch = the switch frame's settle part (the old scene torn down, the new one built); frame = the whole"
              " frame\n");
  for (const Line* l : {&kept.afterWin, &kept.afterLoss, &rebuilt.afterWin, &rebuilt.afterLoss, &nothingPlayed})
    if (!l->samples.empty()) l->Print();
  auto ratio = [](const char* what, const Line& a, const Line& b) {
    if (a.samples.empty() || b.samples.empty()) return;
    std::printf("%-44s switch: min %.2fx  median %.2fx\n", what, a.SwitchMs(0) / b.SwitchMs(0),
                a.SwitchMs(0.5) / b.SwitchMs(0.5));
  };
  ratio("after a win: as the game / building all", kept.afterWin, rebuilt.afterWin);
  ratio("after a win / nothing played (both kept)", kept.afterWin, nothingPlayed);
  std::printf("goal: the reload after a win <= 5 ms absolute: median %.2f ms\n", kept.afterWin.SwitchMs(0.5));
  return 0;
}

}  // namespace
}  // namespace wyrm

int main(int argc, char** argv) {
  const int reloads = argc > 1 ? std::atoi(argv[1]) : 8;
  const long long seed = argc > 2 ? std::atoll(argv[2]) : 5;
  const bool onlyTheGames = argc > 3 && std::string(argv[3]) == "--only-the-games";
  if (reloads < 1 || reloads > 100 || seed < 0 || (argc > 3 && !onlyTheGames) || argc > 4) {
    std::fprintf(stderr, "usage: next_level_bench [RELOADS 1..100] [SEED] [--only-the-games]\n");
    return 2;
  }
  return wyrm::Run(reloads, static_cast<uint64_t>(seed), onlyTheGames);
}
