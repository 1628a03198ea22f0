// bench/game_frame: the shipped game scene stepped headless with the bot
// (autoplay) for N levels. Every World::Step is timed and its allocations
// counted (the whole malloc family, on the frame's thread); steady frames,
// structural ones (objects made, first woken or freed, a win, a scene asked
// for, a level's first 1.5 s) and transition frames (a scene switch and the
// few frames after it) are reported apart as median, p99 and max, steady
// frames also from the second level on (the first warms pools up), with the
// call stacks where allocating steady frames allocate first and each part's share of the steady
// frames from the World's own frame profile. The floor: the raw libraries doing the same level's
// simulation in the same run — Bullet stepping its bodies and Detour
// updating its agents — measured on the live level mid-fight, a second
// after soldiers at a waypoint first walk or strike (those extra steps
// nudge the run a little; this is a benchmark, not a replay),
// plus one aiming ray per fixed step from the dragon's ray origin.
// Each won level prints its frames, wall time, resident memory now and its
// peak during that level, and the heap in use; the end compares the last
// level's with level 20's, counts frames of each kind over three times the
// steady median and lists each kind's slowest frames with their parts.
// Frame figures go into fixed bins, so the run's own records never grow.
//
//   game_frame [LEVELS=3]
#include <btBulletDynamicsCommon.h>
#include <DetourCrowd.h>
#include <cxxabi.h>
#include <time.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Values in fixed log-spaced bins (1 % wide), so keeping every frame's
// figures never grows the heap whose growth the run measures; quantiles are
// the bin's geometric middle, the max exact.
class Distribution {
 public:
  explicit Distribution(double least) : _least(least) {}
  void Add(double v) {
    ++_n;
    _max = std::max(_max, v);
    ++_bins[Bin(v)];
  }
  size_t count() const { return _n; }
  double max() const { return _max; }
  double Quantile(double q) const {
    if (_n == 0) return 0;
    const auto rank = static_cast<size_t>(q * static_cast<double>(_n - 1) + 0.5);
    size_t seen = 0;
    for (size_t i = 0; i < kBins; ++i) {
      seen += _bins[i];
      if (seen > rank) return i == 0 ? 0 : std::min(_max, _least * std::pow(kStep, static_cast<double>(i) - 0.5));
    }
    return _max;
  }
  /// Values whose whole bin lies above `v`.
  size_t CountAbove(double v) const {
    size_t n = 0;
    for (size_t i = Bin(v) + 1; i < kBins; ++i) n += _bins[i];
    return n;
  }

 private:
  static constexpr size_t kBins = 2600;  // 1e10 times the least value
  static constexpr double kStep = 1.01;
  size_t Bin(double v) const {
    if (!(v >= _least)) return 0;
    return std::min(kBins - 1, 1 + static_cast<size_t>(std::log(v / _least) / std::log(kStep)));
  }
  double _least;
  size_t _n = 0;
  double _max = 0;
  std::array<size_t, kBins> _bins{};
};

struct Frames {
  Distribution ms{1e-3};
  Distribution cpuMs{1e-3};  // the frame thread's own CPU time: no waits, no preemption
  Distribution allocs{1};
  size_t allocating = 0;
  void Add(double frameMs, double frameCpuMs, size_t allocations) {
    ms.Add(frameMs);
    cpuMs.Add(frameCpuMs);
    allocs.Add(static_cast<double>(allocations));
    allocating += allocations ? 1 : 0;
  }
};

void Print(const char* what, const Frames& f, const Frames& steady) {
  auto times = [](const char* clock, const Distribution& d, const Distribution& steadyD) {
    std::printf("  %s ms: median %7.3f  p99 %7.3f  max %8.3f  over 3x the steady median %zu", clock, d.Quantile(0.5),
                d.Quantile(0.99), d.max(), d.CountAbove(3 * steadyD.Quantile(0.5)));
  };
  std::printf("%-11s %6zu frames", what, f.ms.count());
  times("wall", f.ms, steady.ms);
  times("cpu", f.cpuMs, steady.cpuMs);
  std::printf("   allocations: median %.0f  p99 %.0f  max %.0f  (%zu frames allocate)\n", f.allocs.Quantile(0.5),
              f.allocs.Quantile(0.99), f.allocs.max(), f.allocating);
}

// The calling thread's CPU time, in ms.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

std::string Demangled(const System* s) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(*s).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : typeid(*s).name();
  std::free(name);
  if (out.rfind("wyrm::", 0) == 0) out = out.substr(6);
  return out;
}

// A field of /proc/self/status in KiB (VmRSS: resident now, VmHWM: the
// peak since the last ResetPeakResident).
long StatusKiB(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Bytes the heap holds for live allocations now, in KiB.
long HeapKiB() {
  struct mallinfo2 m = mallinfo2();
  return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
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
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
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
  std::vector<game::Enemy*> enemies;
  auto engaged = [&] {
    auto* nav = world.FindService<NavWorld>();
    if (!nav || nav->crowd().agentCount() == 0) return false;
    enemies.clear();
    world.FindObjectsOfType(enemies);
    return std::any_of(enemies.begin(), enemies.end(), [](game::Enemy* e) { return e->walkState() || e->attackState(); });
  };
  constexpr int kLevelSetupFrames = 90;
  Frames steady, steadyAfterFirstLevel, structural, transition;
  // Steady frames by what the level is doing: flying the route, fighting
  // at a waypoint (the first-person view) and the success or fail screens
  // after a level ends, before the next scene.
  Frames flying, fighting, screens;
  bool levelOver = false;
  // The steady frames of the fight right after the floor's sample: the
  // whole frame, and the physics and nav systems' part of it (the engine's
  // side of what the floor does raw; the rays are cast in game behaviours).
  Distribution fightMs{1e-3}, fightSimMs{1e-3};
  // Where allocating steady frames allocate first: each distinct call
  // stack with the frames it was first in (kept few; the rest counted).
  struct AllocSite {
    std::string stack;
    size_t frames = 0, allocations = 0;
    int firstLevel = 0;
  };
  std::vector<AllocSite> allocSites;
  allocSites.reserve(16);
  size_t allocOther = 0;
  std::map<const System*, double> systemShare;
  double behaviours = 0, routines = 0, settle = 0, steadyTotal = 0;
  // The slowest frames, each with its parts from the frame profile.
  struct Slow {
    double ms = 0, cpuMs = 0;
    int frame = 0, level = 0;
    const char* kind = "";
    size_t allocs = 0;
    double behaviours = 0, routines = 0, settle = 0;
    std::array<std::pair<const System*, double>, 24> systems{};
  };
  std::array<std::array<Slow, 8>, 3> slowest{};  // per kind
  const char* kinds[] = {"transition", "structural", "steady"};
  uint32_t scene = world.scenes().activeSceneId();
  int sinceSwitch = 0, afterDone = 0;
  const int budget = 18000 * levels;
  int frames = 0;
  int levelsWon = 0, levelStartFrame = 0;
  long peakAt20 = 0, peakLast = 0, rssAt20 = 0, rssLast = 0;
  auto levelStart = Clock::now();
  ResetPeakResident();
  for (; frames < budget && afterDone < 60; ++frames) {
    if (bot.done()) ++afterDone;
    if (bot.won() > levelsWon) {
      levelsWon = bot.won();
      rssLast = StatusKiB("VmRSS:");
      peakLast = StatusKiB("VmHWM:");
      ResetPeakResident();
      if (levelsWon == 20) rssAt20 = rssLast, peakAt20 = peakLast;
      const double wall = std::chrono::duration<double>(Clock::now() - levelStart).count();
      std::printf("level %3d: %5d frames, %6.2f s wall, resident %7.1f MiB (peak %7.1f), heap in use %7.1f MiB\n",
                  levelsWon, frames - levelStartFrame, wall, static_cast<double>(rssLast) / 1024,
                  static_cast<double>(peakLast) / 1024, static_cast<double>(HeapKiB()) / 1024);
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
    const double cpu0 = ThreadCpuMs();
    auto t0 = Clock::now();
    world.Step(1.f / 60.f);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    const double cpuMs = ThreadCpuMs() - cpu0;
    size_t allocs = test::Allocations() - a0;
    test::StopAllocationTrace();
    if (world.scenes().activeSceneId() != scene) {
      scene = world.scenes().activeSceneId();
      sinceSwitch = 0;
      levelOver = false;
    }
    if (bot.won() != won) levelOver = true;
    int kind = 2;
    if (frames < kSettleFrames || sinceSwitch++ <= kSettleFrames) {
      kind = 0;
      transition.Add(ms, cpuMs, allocs);
    } else if (world.structuralChanges() != changes || bot.won() != won || world.scenes().loadPending() ||
               sinceSwitch <= kLevelSetupFrames) {
      // Frames that make, first wake or free objects, win, ask for a scene
      // or set a level up (its first 1.5 s) are counted apart.
      kind = 1;
      structural.Add(ms, cpuMs, allocs);
    }
    const FrameProfile& p = world.profile();
    if (auto& worst = slowest[kind]; ms > worst.back().ms) {
      Slow s{ms, cpuMs, frames, levelsWon + 1, kinds[kind], allocs, p.behaviours, p.routines, p.settle, {}};
      for (size_t i = 0; i < p.systems.size() && i < s.systems.size(); ++i) s.systems[i] = p.systems[i];
      worst.back() = s;
      std::sort(worst.begin(), worst.end(), [](const Slow& a, const Slow& b) { return a.ms > b.ms; });
    }
    if (kind != 2) continue;
    if (allocs) {
      std::string stack = test::TracedAllocation(10);
      auto site = std::find_if(allocSites.begin(), allocSites.end(), [&](const AllocSite& a) { return a.stack == stack; });
      if (site != allocSites.end()) {
        ++site->frames;
        site->allocations += allocs;
      } else if (allocSites.size() < allocSites.capacity()) {
        allocSites.push_back({std::move(stack), 1, allocs, levelsWon + 1});
      } else {
        ++allocOther;
      }
    }
    if (won > 0) steadyAfterFirstLevel.Add(ms, cpuMs, allocs);
    steady.Add(ms, cpuMs, allocs);
    {
      const game::Player* player = game::Player::Instance(world);
      Frames& phase = levelOver ? screens : player && player->fpsState ? fighting : flying;
      phase.Add(ms, cpuMs, allocs);
    }
    if (floorFrame >= 0 && frames - floorFrame < kFightFrames) {
      const System* physics = PhysicsWorld::Find(world);
      const System* nav = world.FindService<NavWorld>();
      double sim = 0;
      for (auto& [sys, t] : p.systems) sim += sys == physics || sys == nav ? t * 1000 : 0;
      fightMs.Add(ms);
      fightSimMs.Add(sim);
    }
    behaviours += p.behaviours;
    routines += p.routines;
    settle += p.settle;
    for (auto& [s, t] : p.systems) systemShare[s] += t;
    steadyTotal += ms / 1000;
  }
  std::printf("game_frame: %d frames, the bot won %d of %d levels, %zu objects at the end\n", frames, bot.won(), levels,
              world.objectCount());
  const double median = steady.ms.Quantile(0.5);
  Print("steady", steady, steady);
  Print("  after L1", steadyAfterFirstLevel, steady);
  Print("  flying", flying, steady);
  Print("  fighting", fighting, steady);
  Print("  screens", screens, steady);
  Print("structural", structural, steady);
  Print("transition", transition, steady);
  if (!allocSites.empty()) {
    std::sort(allocSites.begin(), allocSites.end(), [](const AllocSite& a, const AllocSite& b) { return a.frames > b.frames; });
    std::printf("where allocating steady frames allocate first (by call stack):\n");
    for (const AllocSite& a : allocSites)
      std::printf("  %zu frames (%zu allocations in them), first on level %d:\n%s", a.frames, a.allocations, a.firstLevel,
                  a.stack.c_str());
    if (allocOther) std::printf("  %zu more frames at other stacks\n", allocOther);
  }
  std::printf("steady-frame shares (World frame profile; game behaviours = Start/FixedUpdate/Update/LateUpdate):\n");
  auto share = [&](const std::string& name, double seconds) {
    std::printf("  %-26s %5.1f %%\n", name.c_str(), steadyTotal > 0 ? 100 * seconds / steadyTotal : 0.0);
  };
  share("game behaviours", behaviours);
  share("routines", routines);
  share("settle", settle);
  for (auto& [s, t] : systemShare) share(Demangled(s), t);
  std::printf("the slowest frames of each kind (wall ms, the thread's cpu ms; the parts over 0.1 ms):\n");
  for (const auto& worst : slowest) {
    for (const Slow& s : worst) {
      if (s.ms <= 0) break;
      std::printf("  %8.2f (cpu %8.2f)  frame %7d  level %3d  %-10s %6zu allocations:", s.ms, s.cpuMs, s.frame, s.level,
                  s.kind, s.allocs);
      auto part = [](const std::string& name, double seconds) {
        if (seconds > 1e-4) std::printf("  %s %.2f", name.c_str(), seconds * 1000);
      };
      part("behaviours", s.behaviours);
      part("routines", s.routines);
      part("settle", s.settle);
      for (auto& [sys, t] : s.systems)
        if (sys) part(Demangled(sys), t);
      std::printf("\n");
    }
  }

  // 50 fixed steps per second at 60 frames: 5/6 of a step (and of a ray) per frame.
  double floorMs = (stepMs + rayMs) * 50.0 / 60.0 + crowdMs;
  if (rssAt20 > 0)
    std::printf("resident memory: level 20 %.1f MiB (its peak %.1f), level %d %.1f MiB (its peak %.1f): %+.2f MiB"
                " (peak %+.2f MiB)\n",
                static_cast<double>(rssAt20) / 1024, static_cast<double>(peakAt20) / 1024, levelsWon,
                static_cast<double>(rssLast) / 1024, static_cast<double>(peakLast) / 1024,
                static_cast<double>(rssLast - rssAt20) / 1024, static_cast<double>(peakLast - peakAt20) / 1024);
  if (floorFrame < 0) {
    std::fprintf(stderr, "game_frame: no fight seen, so no floor measured\n");
    std::filesystem::remove_all(data);
    return 1;
  }
  std::printf("floor (frame %d, mid-fight, raw libraries on the live level): (Bullet step %.3f ms + one aiming ray %.4f ms)"
              " x 5/6 per frame + Detour crowd %.3f ms = %.3f ms (%zu colliders, %d agents)\n",
              floorFrame, stepMs, rayMs, crowdMs, floorMs, colliders, agents);
  if (floorMs > 0) {
    std::printf("steady frame / floor: median %.2fx  p99 %.2fx (every level)\n", median / floorMs,
                steady.ms.Quantile(0.99) / floorMs);
    std::printf("the %zu steady frames of the %d after the sample (the same fight): whole frame min %.2fx  median"
                " %.2fx the floor; physics + nav systems min %.2fx  median %.2fx\n",
                fightMs.count(), kFightFrames, fightMs.Quantile(0) / floorMs, fightMs.Quantile(0.5) / floorMs,
                fightSimMs.Quantile(0) / floorMs, fightSimMs.Quantile(0.5) / floorMs);
  }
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
