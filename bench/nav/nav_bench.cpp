// Navigation costs: our agents (transform sync, crowd update, arrival
// checks, transform write-back) against a bare dtCrowd::update on the same
// mesh at 30, 100 and 500 agents, with the per-agent cost printed; and the
// nav mesh build of a level-sized floor with 50 obstacles, cold and cached.
#include <DetourCrowd.h>

#include <memory>
#include <vector>

#include "bench/support/ratio_main.h"
#include "engine/core/random.h"
#include "engine/nav/nav_world.h"
#include "engine/scene/world.h"

namespace wyrm {
namespace {

NavGeometry LevelGeometry() {
  NavGeometry g;
  g.AddBox(Mat4(1), {0, -0.5f, 0}, {100, 1, 100});
  Random rng(11);
  for (int i = 0; i < 50; ++i)
    g.AddBox(Mat4(1), {rng.Range(-45.f, 45.f), 1, rng.Range(-45.f, 45.f)}, {rng.Range(1.f, 4.f), 2, rng.Range(1.f, 4.f)});
  return g;
}

std::shared_ptr<const NavMeshData> LevelMesh() {
  static std::shared_ptr<const NavMeshData> data = BuildNavMesh(LevelGeometry(), {}).value();
  return data;
}

struct Crowd {
  std::unique_ptr<World> world = std::make_unique<World>();
  NavWorld& nav = NavWorld::Install(*world);
  std::vector<NavMeshAgent*> agents;
  Random rng{5};
  explicit Crowd(int n) {
    world->log().SetEcho(false);
    nav.Add(LevelMesh());
    for (int i = 0; i < n; ++i) {
      GameObject& o = world->CreateObject("Agent");
      o.transform().SetPosition({rng.Range(-45.f, 45.f), 0, rng.Range(-45.f, 45.f)});
      o.SetActive(false);
      o.AddComponent<NavMeshAgent>()->snapRadius = 5;
      o.SetActive(true);
      auto* a = o.GetComponent<NavMeshAgent>();
      a->SetDestination({rng.Range(-45.f, 45.f), 0, rng.Range(-45.f, 45.f)});
      agents.push_back(a);
    }
    for (int i = 0; i < 10; ++i) nav.OnAnimate(*world, 1.f / 60);
  }
};

void PerAgent(benchmark::State& state) {
  state.counters["per_agent"] =
      benchmark::Counter(double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AgentsOurs(benchmark::State& state) {
  Crowd c(int(state.range(0)));
  for (auto _ : state) c.nav.OnAnimate(*c.world, 1.f / 60);
  PerAgent(state);
}
BENCHMARK(BM_AgentsOurs)->Arg(30)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_AgentsBare(benchmark::State& state) {
  Crowd c(int(state.range(0)));
  auto* crowd = static_cast<dtCrowd*>(c.nav.crowd().nativeCrowd());
  for (auto _ : state) crowd->update(1.f / 60, nullptr);
  PerAgent(state);
}
BENCHMARK(BM_AgentsBare)->Arg(30)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_NavBuildCold(benchmark::State& state) {
  NavGeometry g = LevelGeometry();
  for (auto _ : state) benchmark::DoNotOptimize(BuildNavMesh(g, {}).value());
}
BENCHMARK(BM_NavBuildCold)->Unit(benchmark::kMillisecond);

void BM_NavBuildCached(benchmark::State& state) {
  World world;
  NavWorld& nav = NavWorld::Install(world);
  NavGeometry g = LevelGeometry();
  (void)nav.Build(g, {});
  for (auto _ : state) benchmark::DoNotOptimize(nav.Build(g, {}).value());
}
BENCHMARK(BM_NavBuildCached)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wyrm

WYRM_BENCH_MAIN({{"BM_AgentsOurs/30", "BM_AgentsBare/30", "goal <= 1.1x"},
                 {"BM_AgentsOurs/100", "BM_AgentsBare/100", "goal <= 1.1x"},
                 {"BM_AgentsOurs/500", "BM_AgentsBare/500", "goal <= 1.1x"},
                 {"BM_NavBuildCached", "BM_NavBuildCold", "cached / cold"}});
