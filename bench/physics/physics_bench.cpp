// Physics costs against the bare library on the same world: one closest-hit
// ray among 300 boxes and 30 capsules, and one fixed step with 30 walking
// bodies (transform sync, step, write-back and contact delivery vs a bare
// stepSimulation(0.02, 1, 0.02)).
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "bench/support/ratio_main.h"
#include "engine/core/random.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/world.h"

namespace wyrm {
namespace {

// Times ray casts and fixed steps made through PhysicsWorld, then the same work sent straight to
// the Bullet world behind it, which nativeWorld() hands out. The two ray benchmarks share one
// static RayScene and take its 1024 rays in the same order. Each step benchmark builds its own
// WalkScene from a fixed seed and calls Walk() before every step, so the cost of steering sits in
// both timings. The table at the end pairs benchmarks by name, so renaming a function means
// changing its string too.
struct RayScene {
  std::unique_ptr<World> world = std::make_unique<World>();
  // Initialised from *world, so it has to stay declared after it.
  PhysicsWorld& physics = PhysicsWorld::Install(*world);
  std::vector<std::pair<Vec3, Vec3>> rays;
  RayScene() {
    world->log().SetEcho(false);
    Random rng(7);
    for (int i = 0; i < 330; ++i) {
      GameObject& o = world->CreateObject("Thing");
      o.transform().SetPosition({rng.Range(-50.f, 50.f), rng.Range(0.f, 5.f), rng.Range(-50.f, 50.f)});
      o.transform().SetEulerAngles({0, rng.Range(0.f, 360.f), 0});
      if (i < 300) {
        o.AddComponent<BoxCollider>()->size = {rng.Range(0.5f, 3.f), rng.Range(0.5f, 3.f), rng.Range(0.5f, 3.f)};
        o.GetComponent<BoxCollider>()->Refresh();
      } else {
        o.AddComponent<CapsuleCollider>();
      }
      // Puts 33 of the 330 objects on layer 8, the bit kAimMask clears: 30 boxes (i = 0 to 290)
      // and 3 capsules (300, 310, 320).
      if (i % 10 == 0) o.SetLayer(8);
    }
    world->Step(0.02f);
    for (int i = 0; i < 1024; ++i) {
      Vec3 from{rng.Range(-50.f, 50.f), rng.Range(0.f, 5.f), rng.Range(-50.f, 50.f)};
      Vec3 dir = rng.InsideUnitSphere();
      // A vector this short can't be normalised reliably; a zero one would give NaN.
      if (glm::length(dir) < 1e-3f) dir = kForward;
      rays.emplace_back(from, glm::normalize(dir));
    }
  }
};

RayScene& Rays() {
  static RayScene s;
  return s;
}

constexpr uint32_t kAimMask = ~(1u << 8);

void BM_RayOurs(benchmark::State& state) {
  RayScene& s = Rays();
  size_t i = 0, hits = 0;
  RaycastHit hit;
  for (auto _ : state) {
    // The mask wraps the index (1024 & 1023 = 0), which works only while the ray count is 1024.
    auto& r = s.rays[i++ & 1023];
    hits += s.physics.Raycast(r.first, r.second, hit, 100, kAimMask, QueryTriggers::Ignore) ? 1 : 0;
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_RayOurs);

void BM_RayBare(benchmark::State& state) {
  RayScene& s = Rays();
  auto* bw = static_cast<btCollisionWorld*>(s.physics.scene().nativeWorld());
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    auto& r = s.rays[i++ & 1023];
    btVector3 from(r.first.x, r.first.y, r.first.z);
    // rayTest takes two end points, not a direction and a length. The 100 must match the distance
    // passed to Raycast in BM_RayOurs.
    Vec3 e = r.first + r.second * 100.f;
    btVector3 to(e.x, e.y, e.z);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    cb.m_collisionFilterGroup = -1;
    cb.m_collisionFilterMask = int(kAimMask);
    bw->rayTest(from, to, cb);
    hits += cb.hasHit() ? 1 : 0;
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_RayBare);

struct WalkScene {
  std::unique_ptr<World> world = std::make_unique<World>();
  PhysicsWorld& physics = PhysicsWorld::Install(*world);
  std::vector<Rigidbody*> bodies;
  std::vector<Vec3> targets;
  Random rng{3};
  WalkScene() {
    world->log().SetEcho(false);
    GameObject& floor = world->CreateObject("Floor");
    // Centre at -0.5 and height 1 put the top face at y = 0.
    floor.transform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<BoxCollider>()->size = {100, 1, 100};
    floor.GetComponent<BoxCollider>()->Refresh();
    for (int i = 0; i < 30; ++i) {
      GameObject& o = world->CreateObject("Walker");
      o.transform().SetPosition({rng.Range(-20.f, 20.f), 1.f, rng.Range(-20.f, 20.f)});
      o.AddComponent<CapsuleCollider>();
      bodies.push_back(o.AddComponent<Rigidbody>());
      targets.push_back({rng.Range(-20.f, 20.f), 1.f, rng.Range(-20.f, 20.f)});
    }
    for (int i = 0; i < 50; ++i) world->Step(0.02f);  // settled on the floor
  }
  // Steers each body at 3 units/s across the floor, keeping its vertical speed so that falling is
  // undisturbed. Within 1 unit of its target a body only gets a new target, which also keeps a
  // zero vector away from normalize.
  void Walk() {
    for (size_t i = 0; i < bodies.size(); ++i) {
      Vec3 d = targets[i] - physics.scene().bodyPosition(bodies[i]->id());
      d.y = 0;
      if (glm::length(d) < 1) targets[i] = {rng.Range(-20.f, 20.f), 1.f, rng.Range(-20.f, 20.f)};
      else physics.scene().SetVelocity(bodies[i]->id(), glm::normalize(d) * 3.f + Vec3(0, bodies[i]->velocity().y, 0));
    }
  }
};

void BM_StepOurs(benchmark::State& state) {
  WalkScene s;
  for (auto _ : state) {
    s.Walk();
    s.physics.OnFixedStep(*s.world, 0.02f);
    s.physics.OnAfterFixedStep(*s.world);
  }
}
BENCHMARK(BM_StepOurs);

void BM_StepBare(benchmark::State& state) {
  WalkScene s;
  auto* dw = static_cast<btDiscreteDynamicsWorld*>(s.physics.scene().nativeWorld());
  for (auto _ : state) {
    s.Walk();
    // A time step equal to the fixed step, capped at one substep, advances one substep per call.
    dw->stepSimulation(0.02f, 1, 0.02f);
  }
}
BENCHMARK(BM_StepBare);

}  // namespace
}  // namespace wyrm

WYRM_BENCH_MAIN("raw Bullet rayTest and stepSimulation on the same world",
                {{"BM_RayOurs", "BM_RayBare", "goal <= 1.2x"}, {"BM_StepOurs", "BM_StepBare", "goal <= 1.2x"}});
