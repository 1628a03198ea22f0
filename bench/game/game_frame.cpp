// bench/game_frame: the shipped game scene stepped headless with the bot
// (autoplay) for N levels. Every World::Step is timed and its allocations
// counted (the whole malloc family, on the frame's thread); steady frames,
// structural ones (objects made, first woken or freed, a win, a scene asked
// for, a level's first 1.5 s) and transition frames (a scene switch and the
// few frames after it) are reported apart as median, p99 and max, steady
// frames also from the second level on (the first warms pools up), with the
// caller of the first steady allocation and each part's share of the steady
// frames from the World's own frame profile. The floor: the raw libraries doing the same level's
// simulation in the same run — Bullet stepping its bodies and Detour
// updating its agents — measured on the live level mid-fight, a second
// after soldiers at a waypoint first walk or strike (those extra steps
// nudge the run a little; this is a benchmark, not a replay),
// plus one aiming ray per fixed step from the dragon's ray origin.
// Each won level prints its frames, wall time and resident memory; the end
// compares the memory at the last level with level 20's and counts steady
// frames over three times the median.
//
//   game_frame [LEVELS=3]
#include <btBulletDynamicsCommon.h>
#include <DetourCrowd.h>
#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "apps/wyrm/game_app.h"
#include "engine/nav/nav_world.h"
#include "engine/physics/physics_world.h"
#include "game/dragon/player.h"
#include "game/enemies/enemy.h"
#include "game/utilities/autoplay.h"
#include "tests/support/alloc_counter.h"

namespace wyrm {
namespace {

using Clock = std::chrono::steady_clock;

struct Frame {
  double ms;
  size_t allocs;
};

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}

void Print(const char* what, const std::vector<Frame>& frames) {
  std::vector<double> ms, al;
  size_t allocating = 0, maxAllocs = 0;
  for (const Frame& f : frames) {
    ms.push_back(f.ms);
    al.push_back(static_cast<double>(f.allocs));
    allocating += f.allocs ? 1 : 0;
    maxAllocs = std::max(maxAllocs, f.allocs);
  }
  std::printf("%-11s %6zu frames  time ms: median %7.3f  p99 %7.3f  max %8.3f   allocations: median %.0f  p99 %.0f  max %zu"
              "  (%zu frames allocate)\n",
              what, frames.size(), Quantile(ms, 0.5), Quantile(ms, 0.99), Quantile(ms, 1), Quantile(al, 0.5),
              Quantile(al, 0.99), maxAllocs, allocating);
}

std::string Demangled(const System* s) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(*s).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : typeid(*s).name();
  std::free(name);
  if (out.rfind("wyrm::", 0) == 0) out = out.substr(6);
  return out;
}

// Resident memory now, in KiB (Linux).
long ResidentKiB() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Median of `reps` timings of `fn`, in ms.
template <class F>
double MedianMs(int reps, F&& fn) {
  std::vector<double> t;
  for (int i = 0; i < reps; ++i) {
    auto t0 = Clock::now();
    fn();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return Quantile(t, 0.5);
}

int Run(int levels) {
  std::filesystem::path data = std::filesystem::temp_directory_path() / ("wyrm-game-frame-" + std::to_string(::getpid()));
  app::Options o;
  o.scene = "game";
  o.dataDir = data.string();
  auto made = app::MakeGameWorld(o, true);
  if (!made) {
    std::fprintf(stderr, "game_frame: %s\n", made.error().c_str());
    return 1;
  }
  World& world = *made.value();
  world.log().SetEcho(false);
  game::Autoplay::Settings as;
  as.levels = levels;
  game::Autoplay& bot = game::Autoplay::Install(world, as);
  world.profile().enabled = true;

  // The floor on the same level: the libraries alone, same bodies, agents.
  double stepMs = 0, crowdMs = 0, rayMs = 0;
  size_t colliders = 0;
  int agents = 0;
  auto floorNow = [&] {
    auto* physics = PhysicsWorld::Find(world);
    auto* nav = world.FindService<NavWorld>();
    if (physics) {
      auto* bw = static_cast<btDiscreteDynamicsWorld*>(physics->scene().nativeWorld());
      stepMs = MedianMs(30, [&] { bw->stepSimulation(0.02f, 1, 0.02f); });
    }
    if (nav && nav->crowd().hasMesh() && nav->crowd().nativeCrowd()) {
      auto* crowd = static_cast<dtCrowd*>(nav->crowd().nativeCrowd());
      crowdMs = MedianMs(30, [&] { crowd->update(1.f / 60, nullptr); });
    }
    if (game::Player* p = game::Player::Instance(world); physics && p) {
      RaycastHit hit;
      rayMs = MedianMs(30, [&] {
        physics->Raycast(p->rayOrigin, p->AimDirection(), hit, p->breathDistance, game::Player::kAimLayerMask);
      });
    }
    colliders = physics ? physics->colliderCount() : 0;
    agents = nav ? nav->crowd().agentCount() : 0;
  };

  constexpr int kSettleFrames = 3;  // Start and first updates after a switch
  // Mid-fight: a second after soldiers first walk or strike, with agents
  // in the crowd (the egg and element choice before has neither).
  constexpr int kFightSettleFrames = 60;
  constexpr int kFightFrames = 120;  // the game's own frames beside the floor
  int floorFrame = -1, fightSeen = -1;
  std::vector<double> fightMs;
  std::vector<game::Enemy*> enemies;
  auto engaged = [&] {
    auto* nav = world.FindService<NavWorld>();
    if (!nav || nav->crowd().agentCount() == 0) return false;
    enemies.clear();
    world.FindObjectsOfType(enemies);
    return std::any_of(enemies.begin(), enemies.end(), [](game::Enemy* e) { return e->walkState() || e->attackState(); });
  };
  constexpr int kLevelSetupFrames = 90;
  std::vector<Frame> steady, steadyAfterFirstLevel, structural, transition;
  std::string firstAllocation;
  std::map<const System*, double> systemShare;
  double behaviours = 0, routines = 0, settle = 0, steadyTotal = 0;
  uint32_t scene = world.scenes().activeSceneId();
  int sinceSwitch = 0, afterDone = 0;
  const int budget = 18000 * levels;
  int frames = 0;
  int levelsWon = 0, levelStartFrame = 0;
  long rssAt20 = 0, rssLast = 0;
  auto levelStart = Clock::now();
  for (; frames < budget && afterDone < 60; ++frames) {
    if (bot.done()) ++afterDone;
    if (bot.won() > levelsWon) {
      levelsWon = bot.won();
      rssLast = ResidentKiB();
      if (levelsWon == 20) rssAt20 = rssLast;
      const double wall = std::chrono::duration<double>(Clock::now() - levelStart).count();
      std::printf("level %3d: %5d frames, %6.2f s wall, %7.1f MiB resident\n", levelsWon, frames - levelStartFrame, wall,
                  static_cast<double>(rssLast) / 1024);
      levelStart = Clock::now();
      levelStartFrame = frames;
    }
    if (floorFrame < 0) {
      if (fightSeen < 0 && engaged()) fightSeen = frames;
      if (fightSeen >= 0 && frames - fightSeen == kFightSettleFrames && engaged()) {
        floorNow();
        floorFrame = frames;
      }
      if (fightSeen >= 0 && frames - fightSeen >= kFightSettleFrames && floorFrame < 0) fightSeen = -1;  // over already: wait for the next
    }
    uint64_t changes = world.structuralChanges();
    int won = bot.won();
    test::TraceNextAllocation();
    size_t a0 = test::Allocations();
    auto t0 = Clock::now();
    world.Step(1.f / 60.f);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    size_t allocs = test::Allocations() - a0;
    test::StopAllocationTrace();
    if (world.scenes().activeSceneId() != scene) {
      scene = world.scenes().activeSceneId();
      sinceSwitch = 0;
    }
    if (frames < kSettleFrames || sinceSwitch++ <= kSettleFrames) {
      transition.push_back({ms, allocs});
      continue;
    }
    // Frames that make, first wake or free objects, win, ask for a scene
    // or set a level up (its first 1.5 s) are counted apart.
    if (world.structuralChanges() != changes || bot.won() != won || world.scenes().loadPending() ||
        sinceSwitch <= kLevelSetupFrames) {
      structural.push_back({ms, allocs});
      continue;
    }
    if (allocs && firstAllocation.empty()) firstAllocation = test::TracedAllocation(8);
    if (won > 0) steadyAfterFirstLevel.push_back({ms, allocs});
    if (floorFrame >= 0 && frames - floorFrame < kFightFrames) fightMs.push_back(ms);
    steady.push_back({ms, allocs});
    const FrameProfile& p = world.profile();
    behaviours += p.behaviours;
    routines += p.routines;
    settle += p.settle;
    for (auto& [s, t] : p.systems) systemShare[s] += t;
    steadyTotal += ms / 1000;
  }
  std::printf("game_frame: %d frames, the bot won %d of %d levels, %zu objects at the end\n", frames, bot.won(), levels,
              world.objectCount());
  Print("steady", steady);
  Print("  after L1", steadyAfterFirstLevel);
  Print("structural", structural);
  Print("transition", transition);
  if (!firstAllocation.empty()) std::printf("the first allocating steady frame's first allocation:\n%s", firstAllocation.c_str());
  std::printf("steady-frame shares (World frame profile; game behaviours = Start/FixedUpdate/Update/LateUpdate):\n");
  auto share = [&](const std::string& name, double seconds) {
    std::printf("  %-26s %5.1f %%\n", name.c_str(), steadyTotal > 0 ? 100 * seconds / steadyTotal : 0.0);
  };
  share("game behaviours", behaviours);
  share("routines", routines);
  share("settle", settle);
  for (auto& [s, t] : systemShare) share(Demangled(s), t);

  // 50 fixed steps per second at 60 frames: 5/6 of a step (and of a ray) per frame.
  double floorMs = (stepMs + rayMs) * 50.0 / 60.0 + crowdMs;
  std::vector<double> steadyMs;
  for (const Frame& f : steady) steadyMs.push_back(f.ms);
  const double median = Quantile(steadyMs, 0.5);
  const size_t slow = static_cast<size_t>(
      std::count_if(steadyMs.begin(), steadyMs.end(), [&](double ms) { return ms > 3 * median; }));
  std::printf("steady frames over 3x the median (%.3f ms): %zu of %zu\n", median, slow, steadyMs.size());
  if (rssAt20 > 0)
    std::printf("resident memory: level 20 %.1f MiB, level %d %.1f MiB, %+.2f MiB\n",
                static_cast<double>(rssAt20) / 1024, levelsWon, static_cast<double>(rssLast) / 1024,
                static_cast<double>(rssLast - rssAt20) / 1024);
  if (floorFrame < 0) {
    std::fprintf(stderr, "game_frame: no fight seen, so no floor measured\n");
    std::filesystem::remove_all(data);
    return 1;
  }
  std::printf("floor (frame %d, mid-fight, raw libraries on the live level): (Bullet step %.3f ms + one aiming ray %.4f ms)"
              " x 5/6 per frame + Detour crowd %.3f ms = %.3f ms (%zu colliders, %d agents)\n",
              floorFrame, stepMs, rayMs, crowdMs, floorMs, colliders, agents);
  if (floorMs > 0)
    std::printf("steady frame / floor: median %.2fx  p99 %.2fx;  the %zu steady frames of the %d after the sample"
                " (the same fight): min %.2fx  median %.2fx\n",
                Quantile(steadyMs, 0.5) / floorMs, Quantile(steadyMs, 0.99) / floorMs, fightMs.size(), kFightFrames,
                Quantile(fightMs, 0) / floorMs, Quantile(fightMs, 0.5) / floorMs);
  std::filesystem::remove_all(data);
  return bot.done() ? 0 : 1;
}

}  // namespace
}  // namespace wyrm

int main(int argc, char** argv) {
  int levels = argc > 1 ? std::atoi(argv[1]) : 3;
  if (levels < 1 || levels > 200) {
    std::fprintf(stderr, "usage: game_frame [LEVELS 1..200]\n");
    return 2;
  }
  return wyrm::Run(levels);
}
