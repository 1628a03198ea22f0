// bench/deaths: 30 soldiers of mixed kinds dying within one second, one
// every other frame, each by one of the nine skills in turn, in the game's
// own World (every service of the shipped game, headless). The baseline is
// a steady frame of the same 30 soldiers fighting (arrived and attacking,
// as a group is when the dragon kills it), measured in the same round just
// before they die. The first round grows the effect pool and every other
// store to what 30 deaths need; later rounds count what the deaths still
// allocate (goal 0) and how their frames compare with the steady one (goal
// <= 2x). ASSETS runs another copy of the game's data, for a before/after
// of designer data in one sitting.
//
//   game_deaths_bench [ROUNDS=4] [ASSETS]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/wyrm/game_app.h"
#include "bench/support/ratio_main.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "game/enemies/archer_model_animator.h"
#include "game/enemies/arrow.h"
#include "game/enemies/enemy.h"
#include "game/enemies/waypoint.h"
#include "tests/support/alloc_counter.h"

namespace wyrm {
namespace {

// This thread's CPU time: on a shared machine a frame the scheduler
// preempts would otherwise count another process's work as ours.
double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}
constexpr int kSoldiers = 30;
constexpr float kDt = 1.f / 60.f;
const char* const kKinds[] = {"templates/archer.json", "templates/knight.json", "templates/big_knight.json",
                              "templates/boss_knight.json"};

struct Frame {
  double ms;
  size_t allocs;
};

Frame Step(World& world) {
  size_t a0 = test::Allocations();
  const double t0 = NowMs();
  world.Step(kDt);
  return {NowMs() - t0, test::Allocations() - a0};
}

struct Round {
  double steadyMs = 0;  // median of the standing frames
  double dyingMs = 0;   // the slowest frame of the second the 30 die in
  double worstMs = 0;   // the slowest frame from the first death to 6 s after
  double meanMs = 0;    // the mean frame over the same span
  double putAwayMs = 0;  // the slowest frame about 5 s after the last death, when the group is put away
  size_t allocs = 0;    // allocations from the first death to 6 s after
  int worstFrame = 0;   // frames after the first death the slowest came
  int allocFrame = -1;  // ... and the first allocating frame
  size_t steadyAllocs = 0;
  size_t peakMoving = 0;  // bodies the physics moved in the busiest step
  size_t movingAt2s = 0, movingAt4s = 0;  // ... 2 and 4 s after the first death
};

// One death every other frame: the 30 fall within one second.
constexpr int kFramesPerDeath = 2;
constexpr int kAfterFrames = 6 * 60;
// The group is put away 5 s after its last death; the frame it happens in
// is looked for a few frames either side.
constexpr int kPutAwayFrame = (kSoldiers - 1) * kFramesPerDeath + 5 * 60;
constexpr int kPutAwaySpan = 6;

Round RunRound(World& world, int round) {
  GameObject& stop = world.CreateObject("Bench Waypoint " + std::to_string(round));
  stop.AddComponent<game::Waypoint>();
  std::vector<game::Enemy*> soldiers;
  for (int i = 0; i < kSoldiers; ++i) {
    auto made = world.Instantiate(kKinds[i % 4], &stop.transform());
    if (!made) {
      std::fprintf(stderr, "deaths bench: %s\n", made.error().c_str());
      std::exit(1);
    }
    (*made)->transform().SetPosition(Vec3((i % 6) * 2.6f - 6.5f, 0, (i / 6) * 2.6f - 6.f));
    soldiers.push_back((*made)->GetComponent<game::Enemy>());
  }
  // What the fight and the deaths leave at the root (loosed arrows, dropped
  // gear, the magic sparkles) is put away with the round, so every round
  // starts from the same level.
  std::vector<Ref<GameObject>> leftovers;
  for (game::Enemy* e : soldiers) {
    for (const Ref<Rigidbody>& gear : e->accessories)
      if (Rigidbody* b = gear.get()) leftovers.emplace_back(&b->gameObject());
    leftovers.push_back(e->magicDeathEffect);
    if (game::ArcherModelAnimator* archer = e->archerModel.get())
      for (const Ref<game::Arrow>& arrow : archer->arrows)
        if (game::Arrow* a = arrow.get()) leftovers.emplace_back(&a->gameObject());
  }
  Round r;
  for (int i = 0; i < 90; ++i) Step(world);  // Start, then the look-round at 1 s
  // No dragon on this level: the archers nock but loose nothing and blows
  // strike nobody; the clips, the turning and the bodies riding on them run.
  for (game::Enemy* e : soldiers) e->ReachedTarget();
  for (int i = 0; i < 60; ++i) Step(world);
  std::vector<double> steady;
  for (int i = 0; i < 60; ++i) {
    Frame f = Step(world);
    steady.push_back(f.ms);
    r.steadyAllocs += f.allocs;
  }
  std::sort(steady.begin(), steady.end());
  r.steadyMs = steady[steady.size() / 2];

  const PhysicsScene& physics = PhysicsWorld::Find(world)->scene();
  for (int frame = 0; frame < kSoldiers * kFramesPerDeath + kAfterFrames; ++frame) {
    size_t a0 = test::Allocations();
    const double t0 = NowMs();
    if (frame % kFramesPerDeath == 0 && frame / kFramesPerDeath < kSoldiers) {
      const int i = frame / kFramesPerDeath;
      soldiers[i]->Die(static_cast<game::Skills>(i % game::kSkillCount), false, Vec3(0, 0, 1));
    }
    world.Step(kDt);
    const double ms = NowMs() - t0;
    const size_t allocs = test::Allocations() - a0;
    if (allocs && r.allocFrame < 0) r.allocFrame = frame;
    r.allocs += allocs;
    const size_t moving = physics.movedBodies().size();
    r.peakMoving = std::max(r.peakMoving, moving);
    if (frame == 2 * 60) r.movingAt2s = moving;
    if (frame == 4 * 60) r.movingAt4s = moving;
    if (frame < kSoldiers * kFramesPerDeath) r.dyingMs = std::max(r.dyingMs, ms);
    if (std::abs(frame - kPutAwayFrame) <= kPutAwaySpan) r.putAwayMs = std::max(r.putAwayMs, ms);
    if (ms > r.worstMs) r.worstFrame = frame;
    r.worstMs = std::max(r.worstMs, ms);
    r.meanMs += ms / (kSoldiers * kFramesPerDeath + kAfterFrames);
  }
  world.Destroy(stop);
  for (const Ref<GameObject>& o : leftovers)
    if (GameObject* g = o.get()) world.Destroy(*g);
  for (int i = 0; i < 3; ++i) Step(world);
  return r;
}

int Run(int rounds, const char* assets) {
  std::filesystem::path data = std::filesystem::temp_directory_path() / ("wyrm-deaths-bench-" + std::to_string(::getpid()));
  app::Options o;
  o.scene = "death_sheet";
  o.dataDir = data.string();
  if (assets) o.assetsDir = assets;
  auto made = app::MakeGameWorld(o, true);
  if (!made) {
    std::fprintf(stderr, "deaths bench: %s\n", made.error().c_str());
    return 1;
  }
  World& world = *made.value();
  world.log().SetEcho(false);
  for (int i = 0; i < 60 * 8; ++i) world.Step(kDt);  // the sheet's own nine deaths play out

  std::vector<Round> measured;
  for (int i = 0; i <= rounds; ++i) {
    Round r = RunRound(world, i);
    std::printf("round %d%s: steady %.3f ms (%zu allocations in 60 frames), slowest dying frame %.3f ms,"
                " slowest frame to 6 s after %.3f ms (frame %d; mean %.3f ms), allocations %zu (first in frame %d); bodies moving: %zu at the"
                " busiest, %zu 2 s and %zu 4 s after the first death\n",
                i, i == 0 ? " (warm-up)" : "", r.steadyMs, r.steadyAllocs, r.dyingMs, r.worstMs, r.worstFrame, r.meanMs, r.allocs,
                r.allocFrame,
                r.peakMoving, r.movingAt2s, r.movingAt4s);
    if (i > 0) measured.push_back(r);
  }
  std::vector<double> dying, worst, mean, putAway, allocs;
  for (const Round& r : measured) {
    dying.push_back(r.dyingMs / r.steadyMs);
    worst.push_back(r.worstMs / r.steadyMs);
    mean.push_back(r.meanMs / r.steadyMs);
    putAway.push_back(r.putAwayMs / r.steadyMs);
    allocs.push_back(static_cast<double>(r.allocs));
  }
  bench::Spread k = bench::SpreadOf(dying), w = bench::SpreadOf(worst), m = bench::SpreadOf(mean), p = bench::SpreadOf(putAway), a = bench::SpreadOf(allocs);
  std::printf("\nbaseline: the median frame of the same 30 soldiers fighting, same level, same round\n");
  std::printf("ratios (ours / baseline, per round):                     min    median\n");
  std::printf("  %-52s  %7.2fx %7.2fx   goal <= 2x\n", "the slowest frame of the second 30 soldiers die in", k.min, k.median);
  std::printf("  %-52s  %7.2fx %7.2fx   goal <= 2x\n", "the slowest frame from the first death to 6 s after", w.min, w.median);
  std::printf("  %-52s  %7.2fx %7.2fx\n", "the mean frame over the same span", m.min, m.median);
  std::printf("  %-52s  %7.2fx %7.2fx   goal <= 2x\n", "the frame the dead are put away in, 5 s after", p.min, p.median);
  std::printf("allocations from the first death to 6 s after:         %7.0f  %7.0f    goal 0\n", a.min, a.median);
  std::filesystem::remove_all(data);
  return 0;
}

}  // namespace
}  // namespace wyrm

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 4;
  if (rounds < 1 || rounds > 50 || argc > 3) {
    std::fprintf(stderr, "usage: game_deaths_bench [ROUNDS 1..50] [ASSETS]\n");
    return 2;
  }
  return wyrm::Run(rounds, argc > 2 ? argv[2] : nullptr);
}
