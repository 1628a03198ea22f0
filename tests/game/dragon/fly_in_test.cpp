// The dragon as the game scene has it: the fly-in follower off until the
// run, the route's own path taken and ended over the first stop, and the
// model's controller (the shipped one) driven by the route's triggers.
#include <gtest/gtest.h>

#include "engine/anim/anim_param.h"
#include "engine/anim/anim_system.h"
#include "engine/anim/controller.h"
#include "tests/game/enemies/route_fixture.h"

namespace wyrm::test {
namespace {

using game::Player;
using game::Waypoint;

TEST(FlyIn, FollowerWaitsForTheRunThenFlyTheRoutesPathAndLandsOnce) {
  RouteWorld w;
  w.Load("route/fly_in.json");
  GameObject& dragon = w.Load("route/dragon.json");
  auto* follower = dragon.GetComponent<SplineFollower>();
  Player& p = *dragon.GetComponent<Player>();
  w.Seconds(1);
  EXPECT_FALSE(follower->enabled());
  EXPECT_EQ(dragon.transform().position(), Vec3(0, 50, -200));

  p.StartGameState();
  w.Seconds(3.1f);
  EXPECT_TRUE(follower->enabled());
  EXPECT_LT(glm::distance(dragon.transform().position(), Vec3(-30, 30, -60)), 5.f);  // 0.1 s along
  float landedAfter = 0;
  while (p.currentWaypointNumber == 0 && landedAfter < 10) {
    w.Frames(1);
    landedAfter += 1.f / 60;
  }
  EXPECT_EQ(p.currentWaypointNumber, 1);
  EXPECT_FALSE(follower->enabled());
  w.Seconds(1.5f);
  // A third-person first stop: the landing lowers the dragon 2 units.
  EXPECT_LT(glm::distance(dragon.transform().position(), Vec3(0, 1, 0)), 1e-3f);
  EXPECT_EQ(w.Count("LandAtFirstWaypoint"), 0);  // the end binding was found
}

struct ModelRoute : TestWorld {
  ModelRoute()
      : TestWorld(
            [](TypeRegistry& r) {
              RegisterAnimTypes(r);
              RegisterRouteTypes(r);
            },
            SourceDir()) {
    game::Links(*world).levelComplete = [](World&) {};
    auto made = world->Instantiate("tests/fixtures/route/fly_in.json");
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error());
    GameObject& d = world->CreateObject("Dragon");
    GameObject& m = world->CreateObject("Model", &d.transform());
    // The shape the shipped controller animates: the body and its wings.
    GameObject& body = world->CreateObject("Body", &m.transform());
    world->CreateObject("Wing R", &body.transform());
    world->CreateObject("Wing L", &body.transform());
    model = m.AddComponent<Animator>();
    auto controller = world->assets().Load<AnimatorController>("assets/anim/dragon.controller.json");
    EXPECT_TRUE(controller.ok()) << (controller.ok() ? "" : controller.error());
    if (controller.ok()) model->SetController(*controller);
    player = d.AddComponent<Player>();
    player->dragon = {Ref<Animator>(model)};
    Frames(1);
  }
  Waypoint& Stop(int i) { return *world->Find("Route/Stop " + std::to_string(i))->GetComponent<Waypoint>(); }
  bool In(const char* state) const { return model->IsInState(AnimParam(state)); }
  Animator* model;
  Player* player;
};
TEST(DragonModel, RouteTriggersDriveTheShippedController) {
  ModelRoute r;
  EXPECT_TRUE(r.In("Hover"));
  r.player->StartGameState();
  r.Seconds(3.5f);
  EXPECT_TRUE(r.In("Glide"));  // "FlyToPosition"

  r.player->LandAtFirstWaypoint();
  r.Seconds(0.3f);
  EXPECT_TRUE(r.In("Touchdown"));  // "Land"
  EXPECT_FALSE(r.model->applyRootMotion());
  r.Seconds(1);
  EXPECT_TRUE(r.In("Hover"));

  r.Stop(0).enemies.front()->Die(game::Skills::Fire, false, Vec3(0));
  r.Seconds(3.4f);
  EXPECT_TRUE(r.In("Rise"));  // "TakeOff"
  EXPECT_TRUE(r.model->applyRootMotion());

  while (r.player->currentWaypointNumber < 2 && r->time().time < 30) r.Frames(1);
  r.Seconds(0.2f);
  EXPECT_TRUE(r.In("Touchdown"));
  r.Seconds(0.5f);
  EXPECT_TRUE(r.In("Climb"));  // "Final"
  EXPECT_EQ(r->log().CountCaptured("no parameter"), 0);
  for (const std::string& p : r.model->bindProblems()) ADD_FAILURE() << p;
}

}  // namespace
}  // namespace wyrm::test
