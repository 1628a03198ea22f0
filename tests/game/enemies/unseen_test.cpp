// Soldiers the camera does not see skip their bones' pose, and far ones pose
// less often, and nothing else: the same blows and arrows land at the same
// moments, and a death lets go of the body from the pose the player would
// have seen.
#include <gtest/gtest.h>

#include <utility>

#include "engine/render/camera.h"
#include "game/enemies/nav_mesh_handler.h"
#include "tests/game/enemies/soldier_fixture.h"

namespace wyrm::test {
namespace {

using game::Enemy;

constexpr float kFrame = 1.f / 60.f;

struct Fight {
  SoldierWorld w{AssetsDir()};
  Enemy* archer = nullptr;
  Enemy* knight = nullptr;
  std::vector<std::pair<double, int>> landed;  // game time, damage

  /// The camera at `eye`, turned `yaw` degrees from facing the soldiers.
  Fight(Vec3 eye, float yaw) {
    game::Dragon(*w).takeDamage = [this](World& world, int amount) { landed.emplace_back(world.time().time, amount); };
    GameObject& ground = w->CreateObject("Ground");
    GameObject& floor = w->CreateObject("Floor", &ground.transform());
    floor.transform().SetPosition({0, -0.5f, 0});
    auto* slab = floor.AddComponent<BoxCollider>();
    slab->size = {60, 1, 60};
    slab->Refresh();
    floor.AddComponent<NavMeshSource>();
    ground.AddComponent<game::NavMeshHandler>();
    GameObject& stop = w->CreateObject("Waypoint");
    stop.AddComponent<game::Waypoint>();
    archer = &Place("archer", {-2, 0, 14}, stop);
    knight = &Place("knight", {2, 0, 12}, stop);
    GameObject& camera = w->CreateObject("Main Camera");
    camera.SetTag("MainCamera");
    camera.transform().SetPosition(eye);
    camera.transform().SetRotation(EulerToQuat({4, yaw, 0}));
    camera.AddComponent<Camera>();
    w.Seconds(1.2f, kFrame);
    archer->Engage();
    knight->Engage();
  }
  Enemy& Place(const std::string& kind, Vec3 at, GameObject& stop) {
    GameObject& o = w.Make("templates/" + kind + ".json", &stop.transform());
    o.transform().SetPosition(at);
    return *o.GetComponent<Enemy>();
  }
  Transform& Bone(Enemy& e, const char* path) { return *e.animator->transform().Find(path); }
};

constexpr Vec3 kNear{0, 3, -2};

TEST(Unseen, SoldiersOutOfViewOrFarStrikeAndShootOnTimeAndFallFromTheirTruePose) {
  struct Case {
    const char* name;
    Vec3 eye;
    float yaw;
    game::Skills death;
  };
  // A plain death drops the equipment from the pose; a sonic one throws the limbs.
  const Case cases[] = {
      {"behind the camera, fire", kNear, 180, game::Skills::Fire},
      {"behind the camera, sonic", kNear, 180, game::Skills::Sonic},
      {"small in the distance, sonic", {0, 3, -160}, 0, game::Skills::Sonic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const game::Skills death = c.death;
    Fight seen(kNear, 0), unseen(c.eye, c.yaw);
    const char* kArm = "Pelvis/Torso/Upper Arm R";
    bool held = false, differed = false;
    int flying = 0;
    for (int f = 0; f < 60 * 8; ++f) {
      seen.w.Frames(1, kFrame);
      unseen.w.Frames(1, kFrame);
      ASSERT_FALSE(seen.knight->animator->poseHeld());
      held = held || unseen.knight->animator->poseHeld();
      differed = differed || seen.Bone(*seen.knight, kArm).localRotation() != unseen.Bone(*unseen.knight, kArm).localRotation();
      // An arrow leaves the bow where the drawn bow holds it, seen or not.
      for (size_t i = 0; i < seen.archer->archerModel->arrows.size(); ++i) {
        game::Arrow& a = *seen.archer->archerModel->arrows[i];
        game::Arrow& b = *unseen.archer->archerModel->arrows[i];
        ASSERT_EQ(a.inFlight(), b.inFlight()) << "frame " << f;
        if (!a.inFlight()) continue;
        ++flying;
        ASSERT_EQ(a.transform().position(), b.transform().position()) << "frame " << f;
      }
    }
    ASSERT_TRUE(held) << "the knight's pose was never held back";
    EXPECT_TRUE(differed) << "a held pose never lagged: nothing was skipped";
    ASSERT_FALSE(seen.landed.empty()) << "the fight did not happen";
    EXPECT_GT(flying, 0) << "no arrow flew";
    EXPECT_EQ(unseen.landed, seen.landed) << "the same blows and arrows, at the same moments";

    // Dying mid-swing: the sword and the limbs leave from the swing's pose.
    for (Fight* fight : {&seen, &unseen}) fight->knight->Die(death, false, Vec3(0));
    for (const char* bone : {kArm, "Pelvis/Torso/Upper Arm R/Lower Arm R", "Pelvis/Upper Leg L/Lower Leg L"}) {
      SCOPED_TRACE(bone);
      EXPECT_EQ(unseen.Bone(*unseen.knight, bone).position(), seen.Bone(*seen.knight, bone).position());
      EXPECT_EQ(unseen.Bone(*unseen.knight, bone).rotation(), seen.Bone(*seen.knight, bone).rotation());
    }
  }
}

}  // namespace
}  // namespace wyrm::test
