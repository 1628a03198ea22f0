// The shipped soldiers as ragdolls: thrown by a sonic kill they stay in one
// piece, fall and come to rest on the ground; gone mid-fall, they leave no
// joint behind.
#include <gtest/gtest.h>

#include "engine/physics/joint.h"
#include "tests/game/enemies/soldier_fixture.h"

namespace wyrm::test {
namespace {

struct Thrown {
  SoldierWorld s{AssetsDir()};
  game::Enemy* e = nullptr;
  std::vector<Joint*> joints;

  explicit Thrown(const std::string& kind) {
    GameObject& floor = s.world->CreateObject("Ground");
    auto* slab = floor.AddComponent<BoxCollider>();
    slab->size = {200, 1, 200};
    slab->center = {0, -0.5f, 0};
    slab->Refresh();
    GameObject& o = s.Make("templates/" + kind + ".json");
    o.transform().SetPosition({0, 0, 10});
    e = o.GetComponent<game::Enemy>();
    o.GetComponentsInChildren<Joint>(joints);
    s.rigAt = {0, 6, -14};
    s.Frames(10);
  }
  float WorstGap() const {
    float worst = 0;
    for (Joint* j : joints) {
      auto [a, b] = j->anchors();
      worst = std::max(worst, glm::length(a - b));
    }
    return worst;
  }
  Rigidbody& Pelvis() const { return *e->ragdollRigidbodies.front().get(); }
};

TEST(Ragdoll, AThrownSoldierStaysInOnePieceAndComesToRestOnTheGround) {
  for (const char* kind : {"archer", "knight", "boss_knight"}) {
    SCOPED_TRACE(kind);
    Thrown t(kind);
    ASSERT_EQ(t.joints.size(), t.e->ragdollRigidbodies.size() - 1) << "every bone but the pelvis hangs on its parent";
    for (Joint* j : t.joints) ASSERT_TRUE(j->id()) << j->gameObject().path();
    const Vec3 start = t.Pelvis().transform().position();
    t.e->Die(game::Skills::Sonic, false, kUp);
    float worst = 0, settled = 0;
    for (int frame = 0; frame < 240; ++frame) {
      t.s.Frames(1);
      worst = std::max(worst, t.WorstGap());
      if (frame >= 12) settled = std::max(settled, t.WorstGap());
    }
    // The bones are 0.4 to 0.8 long: a limb within 0.15 of its joint is held
    // on (unjointed, the pelvis leaves the rest metres behind).
    EXPECT_LT(worst, 0.3f) << "the blow stretches the joints for a frame or two";
    EXPECT_LT(settled, 0.15f) << "then every limb hangs on its joint, landing included";
    const Vec3 end = t.Pelvis().transform().position();
    EXPECT_GT(end.z - start.z, 2.f) << "thrown away from the camera";
    for (const Ref<Rigidbody>& r : t.e->ragdollRigidbodies) {
      const float y = r->transform().position().y;
      EXPECT_GT(y, -0.2f) << r->gameObject().path() << " stays above the ground";
      EXPECT_LT(y, 2.5f) << r->gameObject().path() << " lies down";
    }
    EXPECT_LT(glm::length(t.Pelvis().velocity()), 1.f) << "at rest after four seconds";
  }
}

// Dropped gear passes through the soldier's own limbs and the other piece of
// gear, so it settles by itself: on the ground, at rest, and asleep.
TEST(Ragdoll, DroppedGearLandsOnTheGroundAndSleepsThroughTheBodies) {
  for (game::Skills skill : {game::Skills::Sonic, game::Skills::Fire}) {
    SCOPED_TRACE(static_cast<int>(skill));
    Thrown t("knight");
    PhysicsScene& scene = PhysicsWorld::Find(*t.s.world)->scene();
    ASSERT_EQ(t.e->accessories.size(), 2u);
    t.e->Die(skill, false, kUp);
    // Before the knight's sword is put away, 2 s after the death.
    t.s.Frames(110);
    for (const Ref<Rigidbody>& r : t.e->accessories) {
      Rigidbody& gear = *r.get();
      SCOPED_TRACE(gear.gameObject().name());
      EXPECT_EQ(gear.transform().parent(), nullptr) << "dropped";
      const float y = gear.transform().position().y;
      EXPECT_GT(y, -0.05f) << "above the ground";
      EXPECT_LT(y, 0.8f) << "lying on it";
      EXPECT_TRUE(scene.isSleeping(gear.id())) << "at rest";
    }
  }
}

TEST(Ragdoll, ASoldierGoneMidFallLeavesNoJointBehind) {
  Thrown t("knight");
  PhysicsScene& scene = PhysicsWorld::Find(*t.s.world)->scene();
  EXPECT_EQ(scene.jointCount(), t.joints.size());
  t.e->Die(game::Skills::Teeth, false, kUp);
  t.s.Frames(8);
  ASSERT_GT(t.Pelvis().transform().position().y, 0.3f) << "still falling";
  t.s.world->Destroy(t.e->gameObject());
  t.s.Frames(1);
  EXPECT_EQ(scene.jointCount(), 0u);
  t.s.Frames(30);  // the dropped gear falls on; nothing touches the gone bones
  EXPECT_EQ(scene.jointCount(), 0u);
}

}  // namespace
}  // namespace wyrm::test
