// One physics step of the dragon's aiming on a full level — the firing
// cadence, the aiming ray with the aim mask and reach, and the hit dispatch
// by tag — against Bullet's own rayTest of the same ray on the same world
// (and, second, against our engine ray alone).
// The level: ground, 320 pieces of scenery, six waypoints of six soldiers,
// crates, barrels, cages and aim-through foliage on layer 8; the dragon
// breathes fire at a soldier 24 units away through a bush.
#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/support/ratio_main.h"
#include "engine/core/random.h"
#include "game/enemies/enemy.h"
#include "game/props/cage.h"
#include "game/props/crate.h"
#include "game/props/tnt.h"
#include "tests/game/skills/dragon_rig.h"

namespace wyrm {
namespace {

// Holds the single level that the benchmarks share, plus one ray frozen after aiming. The rig is
// built from the test world, so tw must stay declared before it.
struct FullLevel {
  test::TestWorld tw{{}, test::AssetsDir()};
  test::DragonRig rig{tw};
  PhysicsWorld* physics = nullptr;
  Vec3 origin{0}, direction{0, 0, 1};

  FullLevel() {
    World& w = *tw;
    // The fixed seed gives every run of the binary the same scenery, so runs can be compared.
    Random rng(11);
    GameObject& ground = w.CreateObject("Ground");
    ground.transform().SetPosition(Vec3(0, -1, 100));
    ground.AddComponent<BoxCollider>()->size = Vec3(200, 1, 260);
    for (int i = 0; i < 320; ++i) {
      GameObject& o = w.CreateObject("Scenery " + std::to_string(i));
      // Centres keep at least 6 units from x = 0, the line the dragon aims along.
      float side = rng.Range(0, 2) == 0 ? -1.f : 1.f;
      o.transform().SetPosition(Vec3(side * rng.Range(6.f, 80.f), rng.Range(0.f, 4.f), rng.Range(-10.f, 230.f)));
      o.transform().SetEulerAngles(Vec3(0, rng.Range(0.f, 360.f), 0));
      o.AddComponent<BoxCollider>()->size = Vec3(rng.Range(0.5f, 4.f), rng.Range(1.f, 8.f), rng.Range(0.5f, 4.f));
    }
    for (int wp = 0; wp < 6; ++wp) {
      // Waypoints stand 35 units apart, at z = 24, 59, 94, 129, 164 and 199.
      const float z = 24.f + wp * 35.f;
      for (int s = 0; s < 6; ++s) {
        GameObject& e = w.CreateObject("Soldier " + std::to_string(wp) + "." + std::to_string(s));
        e.SetTag("Enemy");
        // The row runs from x = -5.5 to 5.5 in steps of 2.2, which leaves a gap at the middle. In
        // the first row soldier 2 is moved from -1.1 to 0, straight ahead of the dragon.
        e.transform().SetPosition(Vec3((s - 2.5f) * 2.2f + (s == 2 && wp == 0 ? 1.1f : 0.f), 1, z));
        e.AddComponent<CapsuleCollider>();
        // Enough hit points that the target outlasts the many firing steps of a run.
        e.AddComponent<game::Enemy>()->hitPoints = 1000000;
      }
      GameObject& c = w.CreateObject("Crate " + std::to_string(wp));
      c.SetTag(game::Crate::kTag);
      c.transform().SetPosition(Vec3(-7, 0.5f, z - 4));
      c.AddComponent<BoxCollider>();
      c.AddComponent<game::Crate>();
      GameObject& b = w.CreateObject("Barrel " + std::to_string(wp));
      b.SetTag(game::TNT::kTag);
      b.transform().SetPosition(Vec3(7, 0.6f, z - 5));
      b.AddComponent<CapsuleCollider>();
      // The TNT component sits on a child, while the tag and the collider a ray meets belong to
      // the barrel.
      w.CreateObject("Charge", &b.transform()).AddComponent<game::TNT>();
      GameObject& bush = w.CreateObject("Bush " + std::to_string(wp));
      bush.SetLayer(8);
      // For the first waypoint this is z = 12. The line from (0, 2, 0) to the soldier at (0, 1,
      // 24) is 1.5 high there, so it runs through the bush's centre.
      bush.transform().SetPosition(Vec3(0, 1.5f, z - 12));
      bush.AddComponent<SphereCollider>()->radius = 1.5f;
    }
    for (int i = 0; i < 2; ++i) {
      GameObject& c = w.CreateObject("Cage " + std::to_string(i));
      c.SetTag(game::Cage::kTag);
      c.transform().SetPosition(Vec3(i ? 10.f : -10.f, 1, 120));
      c.AddComponent<BoxCollider>()->size = Vec3(2);
      c.AddComponent<game::Cage>();
    }
    rig.gameState = true;
    rig.player->SetSelectedSkillFromButton(game::Skills::Fire);
    rig.player->EnableSkillUse();
    tw.Seconds(1.2f);
    // The dragon's head is 2 up; aim a little down at the soldier.
    rig.rig->transform().SetRotation(LookRotation(glm::normalize(Vec3(0, 1, 24) - Vec3(0, 2, 0)), kUp));
    // Nothing releases the finger afterwards, so the timed steps run with it held. The frames
    // below must pass before the ray is read from the player.
    rig.finger->held = true;
    tw.Frames(2);
    physics = PhysicsWorld::Find(w);
    origin = rig.player->rayOrigin;
    direction = rig.player->AimDirection();
    RaycastHit hit;
    // One cast with the same reach and mask as the timed rays. Printing its result shows whether
    // the figures are for a hit or a miss.
    const bool got = physics->Raycast(origin, direction, hit, rig.player->breathDistance, game::Player::kAimLayerMask);
    std::printf("aim bench: %zu colliders; the ray %s %s\n", physics->colliderCount(), got ? "hits" : "misses",
                got && hit.object() ? hit.object()->name().c_str() : "");
  }
};

// Built on the first call, which each benchmark makes before its timed loop, so construction is
// not timed. Later repetitions reuse the level in whatever state the earlier steps left it.
FullLevel& Level() {
  static FullLevel level;
  return level;
}

void BM_AimStep(benchmark::State& state) {
  FullLevel& l = Level();
  // Calls the player's step directly, so the world is not stepped between iterations.
  for (auto _ : state) l.rig.player->FixedUpdate();
}

void BM_RawRayTest(benchmark::State& state) {
  FullLevel& l = Level();
  auto* bw = static_cast<btCollisionWorld*>(l.physics->scene().nativeWorld());
  const btVector3 from(l.origin.x, l.origin.y, l.origin.z);
  const Vec3 end = l.origin + l.direction * l.rig.player->breathDistance;
  const btVector3 to(end.x, end.y, end.z);
  size_t hits = 0;
  for (auto _ : state) {
    // The callback keeps the closest hit fraction found so far. A reused one would cut the next
    // ray short at the previous hit, so each iteration makes its own.
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    // All group bits are set, so only the aim mask below picks which layers the ray can hit.
    cb.m_collisionFilterGroup = -1;
    cb.m_collisionFilterMask = static_cast<int>(game::Player::kAimLayerMask);
    bw->rayTest(from, to, cb);
    hits += cb.hasHit() ? 1 : 0;
  }
  // Uses the count, so the compiler cannot drop the loop's work as dead.
  benchmark::DoNotOptimize(hits);
}

void BM_OurRay(benchmark::State& state) {
  FullLevel& l = Level();
  RaycastHit hit;
  size_t hits = 0;
  for (auto _ : state)
    hits += l.physics->Raycast(l.origin, l.direction, hit, l.rig.player->breathDistance, game::Player::kAimLayerMask);
  benchmark::DoNotOptimize(hits);
}

BENCHMARK(BM_AimStep);
BENCHMARK(BM_OurRay);
BENCHMARK(BM_RawRayTest);

}  // namespace
}  // namespace wyrm

// The names must match the registered functions exactly, or the ratio is printed as not run. The
// goal is only text beside the figures and fails nothing.
WYRM_BENCH_MAIN("raw Bullet rayTest of the same ray with the same mask and reach on the same world",
                {{"BM_AimStep", "BM_RawRayTest", "<= 1.5x: cadence and dispatch add little to the ray"},
                 {"BM_OurRay", "BM_RawRayTest", "our ray query alone"}});
