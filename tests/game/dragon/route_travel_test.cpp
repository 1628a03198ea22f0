// The dragon's travel along a small route: the counting convention, flight
// times at 40 units per second, the view each leg asks for, the moves that
// never arrive, the finish and the guards around it.
#include <gtest/gtest.h>

#include "game/cameras/camera_controller_fps.h"
#include "game/cameras/camera_script_main.h"
#include "game/dragon/player_skills.h"
#include "game/input/input_manager.h"
#include "tests/game/enemies/route_fixture.h"

namespace wyrm::test {
namespace {

using game::MovementType;
using game::Player;
using game::Waypoint;

constexpr float kEps = 1e-3f;

struct Travel : RouteWorld {
  explicit Travel(const char* route = "route/three_stops.json") {
    Load(route);
    player = &MakeDragon({0, 0, 0});
  }
  /// As the fly-in does: the run starts, the path ends over the first stop.
  void StartAndLand() {
    player->StartGameState();
    Seconds(3.1f);
    player->LandAtFirstWaypoint();
  }
  void KillGroup(int stop) {
    for (auto& e : Stop(stop).enemies)
      if (e) e->Die(game::Skills::Fire, false, Vec3(0));
  }
  /// Steps until `done` or `limit` seconds; answers the seconds it took.
  float Until(const std::function<bool()>& done, float limit = 20) {
    double start = world->time().time;
    while (!done() && world->time().time - start < limit) Frames(1);
    return static_cast<float>(world->time().time - start);
  }
  Player* player;
};

TEST(RouteTravel, StartCallsElementsCompleteAndTakesTheRoute) {
  Travel t;
  t.player->StartGameState();
  EXPECT_EQ(t.elementsCompletes, 1);
  EXPECT_EQ(t.player->totalWaypointNumber, 3);
  EXPECT_FALSE(t.player->currentWaypoint);
  t.Seconds(3.1f);
  EXPECT_EQ(t.player->currentWaypoint.get(), &t.Stop(0));
  EXPECT_EQ(t.player->currentWaypointNumber, 0);
}

TEST(RouteTravel, CountingConventionAfterEachArrival) {
  Travel t;
  t.StartAndLand();
  EXPECT_EQ(t.player->currentWaypointNumber, 1);
  EXPECT_EQ(t.player->currentWaypoint.get(), &t.Stop(1));

  t.KillGroup(0);
  t.Until([&] { return t.player->currentWaypointNumber == 2; });
  EXPECT_EQ(t.player->currentWaypoint.get(), &t.Stop(2));
  // A first-person flight ends exactly on the waypoint.
  Vec3 at = t.player->transform().position();
  EXPECT_NEAR(glm::distance(at, Vec3(0, 0, 120)), 0, kEps);
  EXPECT_EQ(at, Vec3(0, 0, 120));

  t.KillGroup(1);
  t.Until([&] { return t.player->currentWaypointNumber == 3; });
  EXPECT_EQ(t.player->currentWaypoint.get(), &t.Stop(2));  // keeps the last
  t.Seconds(1);
  // After a landing sequence the dragon stands 2 units below the waypoint.
  EXPECT_NEAR(glm::distance(t.player->transform().position(), Vec3(0, -2, 160)), 0, kEps);
}

TEST(RouteTravel, EngagesEachGroupOnArrival) {
  Travel t;
  t.StartAndLand();
  t.Seconds(1.1f);
  EXPECT_TRUE(t.EnemyAt(0).walkState());
  EXPECT_FALSE(t.EnemyAt(1).walkState());
  t.KillGroup(0);
  t.Until([&] { return t.player->currentWaypointNumber == 2; });
  t.Seconds(1.1f);
  EXPECT_TRUE(t.EnemyAt(1).walkState());
}

// Flight time from distance at 40 units/s: first person takes `duration`,
// third person 3 s of take-off before it.
TEST(RouteTravel, FlightTimesFollowTheDistance) {
  struct Case {
    bool tps;
    Vec3 stop1;
    float duration;
    float flight;  // from Move to the arrival step
  };
  const Case cases[] = {
      {false, {0, 0, 120}, 3.f, 3.f},
      {false, {0, 0, 40}, 1.f, 1.f},
      {true, {0, 0, 120}, 3.f, 6.f},
      {true, {30, 0, 40}, 1.25f, 4.25f},
      {false, {0, 0, 0}, 0.f, 0.f},  // already there: arrives at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tps " << c.tps << " to " << c.stop1.x << "," << c.stop1.z);
    Travel t;
    t.Stop(1).tps = c.tps;
    t.Stop(1).transform().SetPosition(c.stop1);
    t.StartAndLand();
    t.KillGroup(0);
    t.Until([&] { return t.player->inTransition; });
    EXPECT_NEAR(t.player->duration, c.duration, kEps);
    float took = t.Until([&] { return !t.player->inTransition; });
    EXPECT_NEAR(took, c.flight, 2.f / 60.f);
    EXPECT_EQ(t.player->currentWaypointNumber, 2);
  }
}

TEST(RouteTravel, TpsOfTheDestinationChoosesTheView) {
  for (bool tps : {false, true}) {
    SCOPED_TRACE(tps ? "third person" : "first person");
    Travel t;
    GameObject& rigObject = t->CreateObject("Rig");
    GameObject& anchor = t->CreateObject("Third Person Anchor");
    anchor.transform().SetPosition({0, 5, -10});
    auto* rig = rigObject.AddComponent<game::CameraScriptMain>();
    t.Frames(1);
    t.player->cameraScriptMain = rig;
    rig->fpsState = true;
    rig->tpsState = false;
    t.player->fpsState = true;
    t.player->tpsState = false;
    t.Stop(1).tps = tps;
    t.StartAndLand();
    t.KillGroup(0);
    t.Until([&] { return t.player->inTransition; });
    EXPECT_EQ(t.player->tpsState, tps);
    EXPECT_EQ(t.player->fpsState, !tps);
  }
}

TEST(RouteTravel, WalkAndJumpWriteTheirLineAndNeverArrive) {
  const std::pair<MovementType, const char*> cases[] = {{MovementType::Walk, "Walking"},
                                                        {MovementType::Jump, "Jumping"}};
  for (auto [type, line] : cases) {
    SCOPED_TRACE(line);
    Travel t;
    t.Stop(1).movementType = type;
    t.StartAndLand();
    t.KillGroup(0);
    t.Seconds(10);
    EXPECT_EQ(t.Count(line), 1);
    EXPECT_EQ(t.player->currentWaypointNumber, 1);
    EXPECT_FALSE(t.player->inTransition);
    EXPECT_NEAR(glm::distance(t.player->transform().position(), Vec3(0)), 0, kEps);
  }
}

// The group ahead dies while the dragon flies to it: the dragon arrives
// there once and then goes on, never arriving twice at the same stop.
TEST(RouteTravel, GroupDeadAheadDuringAFlightSendsTheDragonOnAfterItArrives) {
  Travel t;
  t.Stop(1).transform().SetPosition({0, 0, 240});  // a 6 s flight outlasts the 3 s departure
  t.Stop(2).transform().SetPosition({0, 0, 280});
  t.StartAndLand();
  t.KillGroup(0);
  t.Until([&] { return t.player->inTransition; });
  t.Seconds(0.6f);  // past the first cool-down of the group ahead
  t.EnemyAt(1).TakeDamage(game::Skills::Fire, true, Vec3(0, 1, 0));
  ASSERT_TRUE(t.Stop(1).completed());
  std::vector<int> seen;
  for (int i = 0; i < 60 * 20; ++i) {
    t.Frames(1);
    if (seen.empty() || seen.back() != t.player->currentWaypointNumber) seen.push_back(t.player->currentWaypointNumber);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  // The last arrival came from flying there, not from a second landing at
  // the stop before it (the climb lifts only the model, here the dragon).
  Vec3 at = t.player->transform().position();
  EXPECT_NEAR(at.x, 0, 1e-3f);
  EXPECT_NEAR(at.z, 280, 1e-3f);
}

// When the departure waits for a landing, its steps run when the onward
// flight starts: the player cannot fire, and the skill buttons stay hidden,
// on the way to the next stop.
TEST(RouteTravel, AWaitingDepartureDisarmsTheOnwardFlight) {
  Travel t;
  t.Stop(1).transform().SetPosition({0, 0, 240});  // a 6 s flight outlasts the 3 s departure
  t.Stop(2).transform().SetPosition({0, 0, 480});  // and so does the onward one
  auto* look = t->CreateObject("Look").AddComponent<game::CameraControllerFPS>();
  t.player->cameraControllerFPS = Ref<game::CameraControllerFPS>(look);
  t.StartAndLand();
  t.KillGroup(0);
  t.Until([&] { return t.player->inTransition; });
  t.Seconds(0.6f);
  t.EnemyAt(1).TakeDamage(game::Skills::Fire, true, Vec3(0, 1, 0));
  ASSERT_TRUE(t.Stop(1).completed());
  t.Until([&] { return t.player->currentWaypointNumber == 2; });
  t.Until([&] { return t.player->inTransition; });
  ASSERT_TRUE(t.player->inTransition) << "the onward flight never started";
  game::TapEvents& taps = game::InputManager::Events(*t.world);
  int frames = 0;
  while (t.player->inTransition && frames < 60 * 20) {
    ASSERT_FALSE(t.player->skillUseEnabled()) << "armed " << frames << " frames into the onward flight";
    ASSERT_FALSE(taps.ClickHold.Contains(t.player, &Player::FireSkill)) << frames << " frames into the onward flight";
    ASSERT_FALSE(look->enabled()) << "look controller on " << frames << " frames into the onward flight";
    int shown = 0, hidden = 0;
    for (size_t i = 0; i < t.ui.size(); ++i) {
      if (t.ui[i] == game::RouteUi::ShowSkillButtons) shown = static_cast<int>(i) + 1;
      if (t.ui[i] == game::RouteUi::HideSkillButtons) hidden = static_cast<int>(i) + 1;
    }
    ASSERT_GT(hidden, shown) << "skill buttons shown " << frames << " frames into the onward flight";
    t.Frames(1);
    ++frames;
  }
  EXPECT_EQ(t.player->currentWaypointNumber, 3);
}

TEST(RouteTravel, FinishOpensTheChestClimbsAndCompletesTheLevelOnce) {
  Travel t;
  t.StartAndLand();
  t.KillGroup(0);
  t.Until([&] { return t.player->currentWaypointNumber == 2; });
  t.KillGroup(1);
  t.Until([&] { return t.player->currentWaypointNumber == 3; });
  double arrived = t->time().time;
  auto* chest = t->Find("Route/Stop 2/Chest")->GetComponent<ChestStandIn>();
  t.Until([&] { return chest->opened > 0; });
  EXPECT_NEAR(chest->openedAt - arrived, 0.3, 2.0 / 60);
  EXPECT_TRUE(t.player->finished());
  t.Seconds(2.4f);
  EXPECT_EQ(t.levelCompletes, 0);
  t.Seconds(0.2f);
  EXPECT_EQ(t.levelCompletes, 1);

  t.player->Finish();  // the scene entry after the route's own finish
  t.player->NextWaypoint();
  t.Seconds(5);
  EXPECT_EQ(t.levelCompletes, 1);
  EXPECT_EQ(chest->opened, 1);
  EXPECT_EQ(t.player->currentWaypointNumber, 3);
}

TEST(RouteTravel, MoveAfterTheFinishIsIgnored) {
  Travel t;
  t.StartAndLand();
  t.player->Finish();
  t.Seconds(3);  // past the climb
  ASSERT_TRUE(t.player->finished());
  Vec3 before = t.player->transform().position();
  t.KillGroup(0);  // NextWaypoint still starts the departure
  t.Seconds(5);
  t.player->Move();
  t.Seconds(5);
  EXPECT_FALSE(t.player->inTransition);
  EXPECT_EQ(t.player->currentWaypointNumber, 1);
  EXPECT_NEAR(glm::distance(t.player->transform().position(), before), 0, kEps);
}

TEST(RouteTravel, SingleWaypointFinishesAtTheLanding) {
  Travel t("route/one_stop.json");
  t.StartAndLand();
  EXPECT_EQ(t.player->currentWaypointNumber, 1);
  EXPECT_EQ(t.player->totalWaypointNumber, 1);
  auto* chest = t->Find("Route/Stop 0/Chest")->GetComponent<ChestStandIn>();
  t.Seconds(0.25f);
  EXPECT_EQ(chest->opened, 0);
  t.Seconds(0.1f);
  EXPECT_EQ(chest->opened, 1);
  t.Seconds(3);
  EXPECT_EQ(t.levelCompletes, 1);
}

// The last arrival shows the skill buttons only after a third-person flight.
TEST(RouteTravel, LastArrivalShowsSkillButtonsOnlyAfterThirdPerson) {
  for (bool tps : {false, true}) {
    SCOPED_TRACE(tps ? "third person" : "first person");
    Travel t;
    t.Stop(2).tps = tps;
    t.StartAndLand();
    t.KillGroup(0);
    t.Until([&] { return t.player->currentWaypointNumber == 2; });
    int before = t.ShowButtons();
    t.KillGroup(1);
    t.Until([&] { return t.player->currentWaypointNumber == 3; });
    EXPECT_EQ(t.ShowButtons() - before, tps ? 1 : 0);
  }
}

TEST(RouteTravel, FlyInAlongThePathLandsOnceAtItsEnd) {
  Travel t;
  GameObject& pathObject = t->CreateObject("Fly In");
  auto* path = pathObject.AddComponent<SplinePath>();
  path->SetPoints({{0, 40, -80}, {0, 20, -30}, {0, 0, 0}});
  auto* follower = t.player->gameObject().AddComponent<SplineFollower>();
  follower->SetPath(path);
  follower->SetSpeed(60);
  follower->onEnd().method = "LandAtFirstWaypoint";
  follower->SetEnabled(false);
  t.player->splineFollower = follower;
  t.Frames(1);

  t.player->StartGameState();
  t.Seconds(2.9f);
  EXPECT_FALSE(follower->enabled());
  EXPECT_EQ(t.player->currentWaypointNumber, 0);
  t.Until([&] { return t.player->currentWaypointNumber == 1; }, 10);
  EXPECT_EQ(t.player->currentWaypointNumber, 1);
  EXPECT_FALSE(follower->enabled());
  EXPECT_NEAR(glm::distance(t.player->transform().position(), Vec3(0)), 0, 0.05f);

  t.player->LandAtFirstWaypoint();  // a second end-of-path call
  EXPECT_EQ(t.player->currentWaypointNumber, 1);
}

// The first stop's tps decides the landing: lowered by 2 and then the
// first-person view 0.25 s after the model is down, or neither.
TEST(RouteTravel, FirstWaypointTpsDecidesTheLandingAndTheViewAfterIt) {
  for (bool tps : {false, true}) {
    SCOPED_TRACE(tps ? "third person" : "first person");
    Travel t;
    game::Combat(*t.world).gameState = [](World&) { return true; };
    GameObject& rigObject = t->CreateObject("Rig");
    auto* rig = rigObject.AddComponent<game::CameraScriptMain>();
    GameObject& anchor = t->CreateObject("First Person", &t.player->transform());
    anchor.transform().SetLocalPosition({0, 3, 2});
    rig->firstPersonTransform = anchor.ref();
    t.Frames(1);
    t.player->cameraScriptMain = rig;
    t.Stop(0).tps = tps;
    t.StartAndLand();
    t.Seconds(1.1f);
    EXPECT_NEAR(glm::distance(t.player->transform().position(), Vec3(0, tps ? -2.f : 0.f, 0)), 0, kEps);
    EXPECT_FALSE(rig->fpsState);  // the model is down at 1 s, the view follows 0.25 s later
    t.Seconds(0.3f);
    EXPECT_EQ(rig->fpsState, tps);
  }
}

// The landing belongs to the fly-in: a scene event that fires before the
// run has taken its route changes nothing, and the run then lands normally.
TEST(RouteTravel, LandingBeforeTheRunIsIgnored) {
  for (const char* route : {"route/one_stop.json", "route/three_stops.json"}) {
    SCOPED_TRACE(route);
    Travel t(route);
    t.player->LandAtFirstWaypoint();
    t.Seconds(1.5f);
    EXPECT_EQ(t.player->currentWaypointNumber, 0);
    EXPECT_FALSE(t.EnemyAt(0).walkState());
    EXPECT_EQ(t.Count("fly-in has not started"), 1);
    t.StartAndLand();
    EXPECT_EQ(t.player->currentWaypointNumber, 1);
    t.Seconds(1.1f);
    EXPECT_TRUE(t.EnemyAt(0).walkState());
  }
}

// A level without waypoints is outside the route's data: the dragon says so
// once and indexes nothing.
TEST(RouteTravel, LevelWithoutWaypointsIsLoggedAndNothingIsIndexed) {
  RouteWorld w;
  Player& p = w.MakeDragon({0, 0, 0});
  p.StartGameState();
  EXPECT_EQ(w.elementsCompletes, 1);
  EXPECT_EQ(p.totalWaypointNumber, 0);
  p.LandAtFirstWaypoint();
  p.NextWaypoint();
  p.Move();
  w.Seconds(5);
  EXPECT_EQ(p.currentWaypointNumber, 0);
  EXPECT_FALSE(p.currentWaypoint);
  EXPECT_EQ(w.Count("has no waypoints"), 1);
}

}  // namespace
}  // namespace wyrm::test
