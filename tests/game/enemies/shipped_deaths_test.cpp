// The shipped soldiers' deaths: what each template carries for them, and
// the moments a player reads a kill by, on the real templates.
#include <gtest/gtest.h>

#include "engine/core/hash.h"
#include "engine/render/effect_pool.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "game/enemies/knight_helmet.h"
#include "tests/support/alloc_counter.h"
#include "tests/game/enemies/soldier_fixture.h"

namespace wyrm::test {
namespace {

using game::Enemy;
using game::Skills;

struct Shipped : TestWorld {
  Shipped() : TestWorld(RegisterSoldierTypes, AssetsDir()) {
    game::Dragon(*world).cameraRigPosition = [](World&, Vec3& out) {
      out = Vec3(0, 6, -14);
      return true;
    };
    Tweens::Of(*world);
  }
  Enemy& Soldier(const std::string& kind, Vec3 at, Transform* parent = nullptr) {
    auto made = world->Instantiate("templates/" + kind + ".json", parent);
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error());
    (*made)->transform().SetPosition(at);
    return *(*made)->GetComponent<Enemy>();
  }
  static bool Shown(const Ref<GameObject>& fx) {
    PooledEffect* p = fx ? fx->GetComponent<PooledEffect>() : nullptr;
    return p && p->shown() && p->shown()->activeInHierarchy();
  }
};

const char* const kKinds[] = {"archer", "knight", "big_knight", "boss_knight"};

TEST(ShippedDeaths, EveryKindCarriesTheArtOfEachDeath) {
  for (const char* kind : kKinds) {
    SCOPED_TRACE(kind);
    Shipped w;
    Enemy& e = w.Soldier(kind, Vec3(0));
    w.Frames(1);
    EXPECT_EQ(w->log().CountCaptured("rror"), 0) << kind;
    // One body riding on every limb, swelling for the magic death.
    MeshRenderer* body = e.meshRenderer.get();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->skinned());
    EXPECT_EQ(body->bones.size(), e.ragdollRigidbodies.size());
    EXPECT_EQ(body->mesh()->FindBlendShape("Swell"), 0);
    // Specular and ramp on, so the charred deaths visibly turn them off.
    for (const auto& m : e.mat()) {
      EXPECT_EQ(m->GetFloat("_UseSpecular"), 1);
      EXPECT_EQ(m->GetFloat("_RampType"), 1);
    }
    EXPECT_EQ(e.icePieces.size(), e.ragdollRigidbodies.size());
    EXPECT_EQ(e.stonePieces.size(), e.ragdollRigidbodies.size());
    for (const auto* pieces : {&e.icePieces, &e.stonePieces})
      for (const Ref<GameObject>& p : *pieces) {
        ASSERT_TRUE(p);
        EXPECT_FALSE(p->activeSelf());
        EXPECT_NE(p->GetComponent<MeshRenderer>(), nullptr);
      }
    for (const Ref<GameObject>* fx : {&e.fireDeathEffect, &e.smokeEffect, &e.iceDeathEffect, &e.stoneDeathEffect,
                                      &e.electricDeathEffect, &e.acidDeathEffect, &e.acidPoolEffect, &e.magicDeathEffect,
                                      &e.teethDeathEffect, &e.sonicDeathEffect}) {
      ASSERT_TRUE(*fx);
      EXPECT_FALSE((*fx)->activeSelf());
      ASSERT_NE((*fx)->GetComponent<PooledEffect>(), nullptr);
    }
  }
}

// Every death once, on every kind: each effect it shows has particles out
// (or, for the pool and the bite, its shapes) while it shows.
TEST(ShippedDeaths, EachDeathsEffectsPlayOnTheRealTemplates) {
  struct Row {
    Skills skill;
    Ref<GameObject> Enemy::*effect;
  };
  const Row rows[] = {{Skills::Fire, &Enemy::fireDeathEffect},       {Skills::Laser, &Enemy::fireDeathEffect},
                      {Skills::Ice, &Enemy::iceDeathEffect},         {Skills::StoneGaze, &Enemy::stoneDeathEffect},
                      {Skills::Acid, &Enemy::acidDeathEffect},       {Skills::Acid, &Enemy::acidPoolEffect},
                      {Skills::Electric, &Enemy::electricDeathEffect}, {Skills::Sonic, &Enemy::teethDeathEffect}};
  for (const char* kind : kKinds)
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(kind) + " skill " + std::to_string(int(row.skill)));
      Shipped w;
      Enemy& e = w.Soldier(kind, Vec3(0));
      w.Frames(2);
      e.Die(row.skill, false, Vec3(0, 0, 1));
      w.Frames(6);
      ASSERT_TRUE(Shipped::Shown(e.*row.effect));
      GameObject* copy = (e.*row.effect)->GetComponent<PooledEffect>()->shown();
      std::vector<ParticleSystem*> systems;
      copy->GetComponentsInChildren(systems);
      int particles = 0;
      for (ParticleSystem* ps : systems) particles += ps->particleCount();
      EXPECT_GT(particles, 0);
    }
}

TEST(ShippedDeaths, AnArchersBowKeepsItsOwnMaterialWhileAKnightsShieldDissolves) {
  for (const char* kind : kKinds) {
    SCOPED_TRACE(kind);
    Shipped w;
    Enemy& e = w.Soldier(kind, Vec3(0));
    w.Frames(1);
    MeshRenderer* gear = e.accessoriesRenderer.get();
    ASSERT_NE(gear, nullptr);
    const std::shared_ptr<const Material> own = gear->sharedMaterial();
    e.Die(Skills::Acid, false, Vec3(0));
    ASSERT_TRUE(e.dissolveInstance());
    EXPECT_EQ(e.dissolveInstance()->shader().name, "Dissolve");
    for (const auto& m : e.meshRenderer->sharedMaterials()) EXPECT_EQ(m, e.dissolveInstance());
    if (std::string(kind) == "archer") {
      EXPECT_EQ(gear->sharedMaterial(), own);
      EXPECT_EQ(gear->sharedMaterials().size(), 1u);
    } else {
      EXPECT_EQ(gear->sharedMaterial(), e.dissolveInstance());
    }
    // The bow falls with its look intact while the body sweeps away.
    w.Seconds(5.2f);
    EXPECT_NEAR(e.dissolveInstance()->GetFloat("_Edge"), 1, 1e-3);
    if (std::string(kind) == "archer") {
      EXPECT_NE(gear->sharedMaterial()->shader().name, "Dissolve");
    }
  }
}

// Electric: nothing in the killing frame; the next frame the sparks show,
// the shock plays and the body darkens over 2 s; 2 s after that frame the
// sparks go.
TEST(ShippedDeaths, ElectricStartsTheFrameAfterTheKillAndSparksForTwoSeconds) {
  Shipped w;
  Enemy& e = w.Soldier("knight", Vec3(0));
  w.Frames(2);
  const Color start = e.mat()[0]->color();
  e.Die(Skills::Electric, false, Vec3(0));
  EXPECT_FALSE(e.alive);
  EXPECT_FALSE(e.electricDeathEffect->activeSelf());
  EXPECT_EQ(e.mat()[0]->color(), start);
  w.Frames(1);
  const double shownAt = w->time().time;
  EXPECT_TRUE(Shipped::Shown(e.electricDeathEffect));
  EXPECT_TRUE(e.animator->IsInState(AnimParam("Electrocuted")) || e.animator->IsInTransition());
  w.Seconds(1.0f);
  const float half = e.mat()[0]->color().r;
  EXPECT_GT(half, 0.2f * start.r);
  EXPECT_LT(half, 0.8f * start.r);
  w.Seconds(float(shownAt + 2.0 - w->time().time) - 0.05f);
  EXPECT_TRUE(e.electricDeathEffect->activeSelf());
  w.Seconds(0.1f);
  EXPECT_FALSE(e.electricDeathEffect->activeSelf());
  EXPECT_NEAR(e.mat()[0]->color().r, 0, 1e-3);
}

// A fire kill whose group is beaten 2 s later: the waypoint puts the bodies
// away 5 s after that (7 s), before the smoke's own end (9 s), so the smoke
// goes with the body and its copy is back in the pool.
TEST(ShippedDeaths, AFireKillLosesTheEndOfItsSmokeWithItsGroup) {
  Shipped w;
  GameObject& stop = w->CreateObject("Waypoint");
  game::Waypoint& wp = *stop.AddComponent<game::Waypoint>();
  Enemy& burnt = w.Soldier("knight", Vec3(0), &stop.transform());
  Enemy& last = w.Soldier("archer", Vec3(3, 0, 0), &stop.transform());
  w.Frames(2);
  ASSERT_EQ(wp.enemyCount, 2);
  burnt.Die(Skills::Fire, false, Vec3(0));
  w.Seconds(2);
  last.Die(Skills::Ice, false, Vec3(0));
  w.Seconds(1.1f);
  ASSERT_TRUE(Shipped::Shown(burnt.smokeEffect));
  GameObject* smoke = burnt.smokeEffect->GetComponent<PooledEffect>()->shown();
  w.Seconds(3.8f);  // 6.9 s after the fire kill
  EXPECT_TRUE(burnt.gameObject().activeSelf());
  EXPECT_TRUE(Shipped::Shown(burnt.smokeEffect));
  w.Seconds(0.2f);  // 7.1 s
  EXPECT_FALSE(burnt.gameObject().activeSelf());
  EXPECT_FALSE(Shipped::Shown(burnt.smokeEffect));
  EXPECT_FALSE(smoke->activeSelf());
  // The routine ended with the body: the smoke was never switched off by it.
  EXPECT_TRUE(burnt.smokeEffect->activeSelf());
  EXPECT_GE(EffectPool::Of(*w).freeCount(HashName("templates/deaths/smoke.json")), 1u);
}

// The ice and stone deaths leave only their shells: the body, helmet
// included, is one renderer and goes as a whole.
TEST(ShippedDeaths, IceAndStoneLeaveOnlyTheShellsOfTheWholeBody) {
  for (Skills skill : {Skills::Ice, Skills::StoneGaze}) {
    Shipped w;
    Enemy& e = w.Soldier("boss_knight", Vec3(0));
    w.Frames(2);
    e.Die(skill, false, Vec3(0));
    w.Seconds(1.05f);
    EXPECT_FALSE(e.meshRenderer->enabled());
    EXPECT_FALSE(e.accessoriesRenderer->enabled());
    for (const Ref<GameObject>& p : skill == Skills::Ice ? e.icePieces : e.stonePieces) EXPECT_TRUE(p->activeInHierarchy());
    std::vector<MeshRenderer*> drawn;
    e.gameObject().GetComponentsInChildren(drawn);
    for (MeshRenderer* r : drawn) {
      if (!r->enabled()) continue;
      const std::string shader(r->sharedMaterial()->shader().name);
      EXPECT_TRUE(shader == "Ice" || shader.rfind("Stone", 0) == 0 || r->gameObject().name().rfind("Arrow", 0) == 0 ||
                  r->gameObject().name() == "Sword" || r->gameObject().name() == "Marks")
          << r->gameObject().path() << " still drawn with " << shader;
    }
  }
}

// Nine soldiers dying one a frame, each by its own skill, on ground they
// fall onto: once three rounds have grown the pools, the stores and the
// physics library's arrays, the next rounds' deaths, from the kills to 6 s
// after, allocate nothing. What the deaths leave at the root (gear, the magic
// sparkles) goes with each round, as a level's end would take it.
TEST(ShippedDeaths, ABurstOfDeathsAllocatesNothingOnceWarm) {
  Shipped w;
  GameObject& ground = w->CreateObject("Ground");
  ground.AddComponent<BoxCollider>()->size = Vec3(40, 0.2f, 40);
  ground.transform().SetPosition(Vec3(0, -0.1f, 0));
  ground.GetComponent<BoxCollider>()->Refresh();
  auto round = [&](int n, std::string& who) {
    // Each round the same draws: the same gear flies the same way.
    w->random().Seed(7);
    GameObject& stop = w->CreateObject("Waypoint " + std::to_string(n));
    stop.AddComponent<game::Waypoint>();
    std::vector<Enemy*> dying;
    std::vector<Ref<GameObject>> leftovers;
    for (int i = 0; i < game::kSkillCount; ++i) {
      Enemy& e = w.Soldier(kKinds[i % 4], Vec3((i % 3) * 2.6f - 2.6f, 0, (i / 3) * 2.6f - 2.6f), &stop.transform());
      dying.push_back(&e);
      for (const Ref<Rigidbody>& gear : e.accessories) leftovers.emplace_back(&gear->gameObject());
      leftovers.push_back(e.magicDeathEffect);
    }
    w.Frames(2);
    size_t allocations = 0;
    who.clear();
    for (int frame = 0; frame < game::kSkillCount + 360; ++frame) {
      TraceNextAllocation();
      allocations += CountAllocations([&] {
        if (frame < game::kSkillCount) dying[frame]->Die(static_cast<Skills>(frame), false, Vec3(0, 0, 1));
        w.Frames(1);
      });
      if (who.empty()) who = TracedAllocation();
    }
    StopAllocationTrace();
    w->Destroy(stop);
    for (const Ref<GameObject>& o : leftovers)
      if (GameObject* g = o.get()) w->Destroy(*g);
    w.Frames(3);
    return allocations;
  };
  std::string who;
  EXPECT_GT(round(0, who), 0u) << "the first round grows the stores";
  for (int n = 1; n < 3; ++n) (void)round(n, who);
  for (int n = 3; n < 5; ++n) EXPECT_EQ(round(n, who), 0u) << "round " << n << ", first allocation:\n" << who;
  EXPECT_EQ(w->log().CountCaptured("rror"), 0);
}

}  // namespace
}  // namespace wyrm::test
