// Navigation costs: our agents (transform sync, crowd update, arrival
// checks, transform write-back) against a bare dtCrowd::update on the same
// mesh at 30, 100 and 500 agents, with the per-agent cost printed; and the
// nav mesh build of a level-sized floor with 50 obstacles, cold and cached.
// Both sides walk the same agents to the same targets, a new one every
// second from one shared list, so no agent stands idle on either side.
#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>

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
  std::vector<Vec3> targets;  // agent k walks to targets[(k + round) % size]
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
    for (int i = 0; i < 64; ++i) targets.push_back({rng.Range(-45.f, 45.f), 0, rng.Range(-45.f, 45.f)});
    for (int i = 0; i < 10; ++i) nav.OnAnimate(*world, 1.f / 60);
  }
  Vec3 Target(size_t agent, int round) const { return targets[(agent + size_t(round)) % targets.size()]; }
};

constexpr int kFramesPerTarget = 60;

void PerAgent(benchmark::State& state) {
  state.counters["per_agent"] =
      benchmark::Counter(double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AgentsOurs(benchmark::State& state) {
  Crowd c(int(state.range(0)));
  int frame = 0;
  for (auto _ : state) {
    if (frame % kFramesPerTarget == 0)
      for (size_t k = 0; k < c.agents.size(); ++k) c.agents[k]->SetDestination(c.Target(k, frame / kFramesPerTarget));
    c.nav.OnAnimate(*c.world, 1.f / 60);
    ++frame;
  }
  PerAgent(state);
}
BENCHMARK(BM_AgentsOurs)->Arg(30)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_AgentsBare(benchmark::State& state) {
  Crowd c(int(state.range(0)));
  auto* crowd = static_cast<dtCrowd*>(c.nav.crowd().nativeCrowd());
  const dtNavMeshQuery* query = crowd->getNavMeshQuery();
  const dtQueryFilter* filter = crowd->getFilter(0);
  const float extents[3] = {4, 4, 4};
  int frame = 0;
  for (auto _ : state) {
    if (frame % kFramesPerTarget == 0) {
      // Our agents were added in order, so crowd index k is agent k.
      for (int k = 0; k < crowd->getAgentCount(); ++k) {
        if (!crowd->getAgent(k)->active) continue;
        Vec3 t = c.Target(size_t(k), frame / kFramesPerTarget);
        float p[3] = {t.x, t.y, t.z}, nearest[3];
        dtPolyRef ref = 0;
        query->findNearestPoly(p, extents, filter, &ref, nearest);
        if (ref) crowd->requestMoveTarget(k, ref, nearest);
      }
    }
    crowd->update(1.f / 60, nullptr);
    ++frame;
  }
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

WYRM_BENCH_MAIN("raw dtCrowd::update on the same mesh with the same agents and targets; the cold nav mesh build",
                {{"BM_AgentsOurs/30", "BM_AgentsBare/30", "goal <= 1.1x"},
                 {"BM_AgentsOurs/100", "BM_AgentsBare/100", "goal <= 1.1x"},
                 {"BM_AgentsOurs/500", "BM_AgentsBare/500", "goal <= 1.1x"},
                 {"BM_NavBuildCached", "BM_NavBuildCold", "cached / cold"}});
