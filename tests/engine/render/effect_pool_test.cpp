// Pooled effects: an anchor shows a copy of its template while active, and
// the copy goes back to the pool for the next anchor instead of a new one.
#include <gtest/gtest.h>

#include "engine/core/hash.h"
#include "engine/render/effect_pool.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_world.h"
#include "tests/support/test_world.h"

namespace wyrm::test {
namespace {

struct Effects : TestWorld {
  Effects() : TestWorld([](TypeRegistry& r) { RegisterRenderTypes(r); }) {}
  PooledEffect& Anchor(const char* name, Vec3 at, const char* effect = "render/sparks.json") {
    GameObject& o = world->CreateObject(name);
    o.SetActive(false);
    o.transform().SetPosition(at);
    PooledEffect* fx = o.AddComponent<PooledEffect>();
    fx->effect = effect;
    return *fx;
  }
  static int Particles(GameObject& copy) { return copy.GetComponentInChildren<ParticleSystem>()->particleCount(); }
};

TEST(EffectPool, AnAnchorShowsACopyWhereItStandsAndTheNextAnchorReusesIt) {
  Effects w;
  PooledEffect& a = w.Anchor("A", {1, 2, 3});
  PooledEffect& b = w.Anchor("B", {-4, 0, 0});
  a.gameObject().SetActive(true);
  w.Frames(2);
  GameObject* copy = a.shown();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->activeInHierarchy());
  EXPECT_NEAR(glm::distance(copy->transform().position(), Vec3(1, 2, 3)), 0, 1e-5f);
  EXPECT_EQ(Effects::Particles(*copy), 8);

  // The anchor moves (a falling body): the copy goes with it.
  a.transform().SetPosition({1, 0, 3});
  w.Frames(1);
  EXPECT_NEAR(glm::distance(copy->transform().position(), Vec3(1, 0, 3)), 0, 1e-5f);

  a.gameObject().SetActive(false);
  EXPECT_EQ(a.shown(), nullptr);
  EXPECT_FALSE(copy->activeSelf());
  const size_t objects = w->objectCount();
  b.gameObject().SetActive(true);
  w.Frames(2);
  EXPECT_EQ(b.shown(), copy);
  EXPECT_EQ(w->objectCount(), objects);
  EXPECT_NEAR(glm::distance(copy->transform().position(), Vec3(-4, 0, 0)), 0, 1e-5f);
  // Shown again from the start: the old burst is gone, a new one is out.
  EXPECT_EQ(Effects::Particles(*copy), 8);
}

TEST(EffectPool, TwoAnchorsAtOnceGetTwoCopies) {
  Effects w;
  PooledEffect& a = w.Anchor("A", {0, 0, 0});
  PooledEffect& b = w.Anchor("B", {5, 0, 0});
  a.gameObject().SetActive(true);
  b.gameObject().SetActive(true);
  ASSERT_TRUE(a.shown() && b.shown());
  EXPECT_NE(a.shown(), b.shown());
  a.gameObject().SetActive(false);
  b.gameObject().SetActive(false);
  EXPECT_EQ(EffectPool::Of(*w).freeCount(HashName("render/sparks.json")), 2u);
}

TEST(EffectPool, ADestroyedCopyOrAnchorAndABadTemplateAreSafe) {
  Effects w;
  PooledEffect& a = w.Anchor("A", {0, 0, 0});
  a.gameObject().SetActive(true);
  GameObject* copy = a.shown();
  ASSERT_NE(copy, nullptr);
  // A copy gone with its scene is never handed out again.
  a.gameObject().SetActive(false);
  w->Destroy(*copy);
  w.Frames(1);
  a.gameObject().SetActive(true);
  ASSERT_NE(a.shown(), nullptr);
  EXPECT_FALSE(a.shown()->destroyed());
  // The anchor destroyed while showing: its copy goes back to the pool.
  GameObject* second = a.shown();
  w->Destroy(a.gameObject());
  w.Frames(1);
  EXPECT_FALSE(second->activeSelf());
  EXPECT_EQ(EffectPool::Of(*w).freeCount(HashName("render/sparks.json")), 1u);

  PooledEffect& bad = w.Anchor("Bad", {0, 0, 0}, "render/missing.json");
  bad.gameObject().SetActive(true);
  EXPECT_EQ(bad.shown(), nullptr);
  EXPECT_GE(w->log().CountCaptured("render/missing.json"), 1);
}

}  // namespace
}  // namespace wyrm::test
