// The encounter at one waypoint: collecting the group, engaging, counting
// deaths to one completion, clearing the bodies and the chest.
#include <gtest/gtest.h>

#include "tests/game/enemies/route_fixture.h"

namespace wyrm::test {
namespace {

using game::Enemy;
using game::MovementType;
using game::Waypoint;

// Stop itself carries an Enemy and comes first, then each child is followed by its own children
// before the next sibling. Hidden is inactive, so it is neither counted nor given a back
// reference, and the count is 4.
TEST(Waypoint, CollectsActiveEnemiesDepthFirstAndLinksThemBack) {
  RouteWorld w;
  GameObject& stop = w.Load("route/group.json");
  Waypoint& wp = *stop.GetComponent<Waypoint>();
  std::vector<std::string> names;
  for (auto& e : wp.enemies) names.push_back(e->gameObject().name());
  EXPECT_EQ(names, (std::vector<std::string>{"Stop", "A", "A1", "B"}));
  EXPECT_EQ(wp.enemyCount, 4);
  for (auto& e : wp.enemies) EXPECT_EQ(e->waypoint.get(), &wp);
  Enemy* hidden = w->Find("Stop/Hidden")->GetComponent<Enemy>();
  EXPECT_FALSE(hidden->waypoint);
}

TEST(Waypoint, EngagesLivingMembersOneSecondAfterArrival) {
  RouteWorld w;
  // The indices follow the collection order: 0 is Stop, 1 is A, 2 is A1 and 3 is B.
  Waypoint& wp = *w.Load("route/group.json").GetComponent<Waypoint>();
  wp.enemies[1]->alive = false;                       // A: dead
  w->Destroy(wp.enemies[2]->gameObject());            // A1: destroyed
  wp.EngageEnemies();
  // The checks at 0.9 s and 1.1 s bracket the one-second delay with a margin of 0.1 s on either
  // side, so frame rounding cannot decide the result.
  w.Seconds(0.9f);
  EXPECT_FALSE(wp.enemies[0]->walkState());
  w.Seconds(0.2f);
  EXPECT_TRUE(wp.enemies[0]->walkState());
  EXPECT_FALSE(wp.enemies[1]->walkState());
  // A destroyed member leaves an empty reference in its slot, so the list does not shrink and
  // index 3 is still B.
  EXPECT_FALSE(wp.enemies[2]);
  EXPECT_TRUE(wp.enemies[3]->walkState());
}

// The dragon's move towards a Walk waypoint writes "Walking" once per
// NextWaypoint that reached it and never arrives, so the line counts calls.
struct WalkingDragon {
  // The movement type must be set before the dragon lands, because completing stop 0 sends it
  // towards stop 1.
  explicit WalkingDragon(RouteWorld& w) {
    w.Load("route/three_stops.json");
    w.Stop(1).movementType = MovementType::Walk;
    player = &w.MakeDragon({0, 0, 0});
    player->currentWaypoint = w.Stop(0);
    player->totalWaypointNumber = 3;
    player->LandAtFirstWaypoint();
  }
  // Points at a dragon owned by the RouteWorld, which therefore has to outlive this struct.
  game::Player* player;
};

// The group holds one enemy and three deaths are reported. The count ends at -1 rather than -2,
// and the stop stays completed although the count has passed zero.
TEST(Waypoint, LastDeathSendsTheDragonOnExactlyOnce) {
  RouteWorld w;
  WalkingDragon d(w);
  Waypoint& wp = w.Stop(0);
  Enemy& archer = w.EnemyAt(0);
  archer.Die(game::Skills::Fire, false, Vec3(0));
  archer.Die(game::Skills::Fire, false, Vec3(0));  // a second death entry
  wp.EnemyDied();                                  // a death reported twice
  EXPECT_TRUE(wp.completed());
  EXPECT_EQ(wp.enemyCount, -1);
  // Long enough for a second send-off to show up as a second "Walking" line.
  w.Seconds(3.5f);
  EXPECT_EQ(w.Count("Walking"), 1);
  // A group of one: its body goes 5 s after that one death.
  EXPECT_TRUE(archer.gameObject().activeSelf());
  // Brings the total to 5.1 s after the death, just past the clearing delay.
  w.Seconds(1.6f);
  EXPECT_FALSE(archer.gameObject().activeSelf());
}

TEST(Waypoint, GroupDeadBeforeArrivalCompletesThenAndSkipsEveryoneAtEngage) {
  RouteWorld w;
  w.Load("route/three_stops.json");
  Waypoint& later = w.Stop(2);
  w.Seconds(0.6f);  // past the first cool-down
  w.EnemyAt(2).TakeDamage(game::Skills::Fire, true, Vec3(0, 1, 0));
  // Checked before EngageEnemies, so the death alone completes the stop; no dragon has arrived or
  // even been made.
  EXPECT_TRUE(later.completed());
  later.EngageEnemies();
  // Outlasts the one-second engage delay; otherwise a false walkState could just mean that the
  // order had not been given yet.
  w.Seconds(1.1f);
  EXPECT_FALSE(w.EnemyAt(2).walkState());
}

// RemoveEnemy lowers the count from 4 to 3 but leaves the list alone. Three deaths then reach 0
// and complete the stop, and the fourth member, still at index 3, takes the count to -1.
TEST(Waypoint, RemoveEnemyMakesTheDeathBeforeTheLastComplete) {
  RouteWorld w;
  Waypoint& wp = *w.Load("route/group.json").GetComponent<Waypoint>();
  wp.RemoveEnemy();
  for (int i = 0; i < 3; ++i) wp.enemies[i]->Die(game::Skills::Ice, false, Vec3(0));
  EXPECT_TRUE(wp.completed());
  wp.enemies[3]->Die(game::Skills::Ice, false, Vec3(0));
  EXPECT_EQ(wp.enemyCount, -1);
}

TEST(Waypoint, WithoutEnemiesNeverCompletes) {
  RouteWorld w;
  GameObject& o = w->CreateObject("Empty");
  Waypoint* wp = o.AddComponent<Waypoint>();
  // Gives the component added by hand a frame to start, as one loaded with a scene would get.
  w.Frames(1);
  wp->EngageEnemies();
  w.Seconds(2);
  EXPECT_TRUE(wp->enemies.empty());
  EXPECT_FALSE(wp->completed());
}

TEST(Waypoint, BodiesClearedFiveSecondsAfterCompletion) {
  RouteWorld w;
  Waypoint& wp = *w.Load("route/group.json").GetComponent<Waypoint>();
  for (int i = 1; i < 4; ++i) wp.enemies[i]->Die(game::Skills::Acid, false, Vec3(0));
  wp.enemies[0]->alive = false;  // dead or alive, all go
  // Setting alive directly reports no death, so this call supplies the fourth one: three Die calls
  // take the count from 4 to 1, and this takes it to 0 and starts the five seconds.
  wp.EnemyDied();
  ASSERT_TRUE(wp.completed());
  // Bodies are deactivated, not destroyed, so this reference is still valid after the clearing.
  GameObject& b = wp.enemies[3]->gameObject();
  w.Seconds(4.9f);
  EXPECT_TRUE(b.activeSelf());
  w.Seconds(0.2f);
  EXPECT_FALSE(b.activeSelf());
  EXPECT_FALSE(w->Find("Stop/A")->activeSelf());
}

// Only engage skipped destroyed members; every other operation does now.
TEST(Waypoint, DestroyedMembersAreSkippedByEveryOperation) {
  RouteWorld w;
  Waypoint& wp = *w.Load("route/group.json").GetComponent<Waypoint>();
  // Destroying a parent takes its children along, which empties slots 1 and 2.
  w->Destroy(*w->Find("Stop/A"));  // A and A1
  w.Frames(1);
  wp.StopFighting();
  w.Frames(1);
  EXPECT_TRUE(Stopped(*wp.enemies[0]));
  EXPECT_TRUE(Stopped(*wp.enemies[3]));
  wp.EngageEnemies();
  // A and A1 can no longer die, so these two calls stand in for their deaths. With Stop and B
  // below, that makes the four the group needs.
  wp.EnemyDied();
  wp.EnemyDied();
  wp.enemies[0]->Die(game::Skills::Magic, false, Vec3(0));
  wp.enemies[3]->Die(game::Skills::Magic, false, Vec3(0));
  ASSERT_TRUE(wp.completed());
  w.Seconds(6);
  EXPECT_FALSE(wp.enemies[3]->gameObject().activeSelf());
  // Runs after the bodies are cleared on purpose: only chests on active objects are considered, so
  // none is left to open.
  wp.OpenChest();
  EXPECT_EQ(w->Find("Stop/B/Chest")->GetComponent<ChestStandIn>()->opened, 0);  // B is inactive now
}

TEST(Waypoint, StopFightingReachesDeadMembersToo) {
  RouteWorld w;
  Waypoint& wp = *w.Load("route/group.json").GetComponent<Waypoint>();
  wp.enemies[2]->Die(game::Skills::Magic, false, Vec3(0));
  wp.StopFighting();
  w.Frames(1);
  for (auto& e : wp.enemies) EXPECT_TRUE(Stopped(*e)) << e->gameObject().name();
}

// Hidden carries a chest as well but is inactive, so it is passed over and the one under B is
// opened once.
TEST(Waypoint, OpensTheFirstActiveChestOnly) {
  RouteWorld w;
  Waypoint& wp = *w.Load("route/group.json").GetComponent<Waypoint>();
  wp.OpenChest();
  EXPECT_EQ(w->Find("Stop/Hidden")->GetComponent<ChestStandIn>()->opened, 0);
  EXPECT_EQ(w->Find("Stop/B/Chest")->GetComponent<ChestStandIn>()->opened, 1);

  GameObject& bare = w->CreateObject("Bare");
  Waypoint* none = bare.AddComponent<Waypoint>();
  w.Frames(1);
  none->OpenChest();  // no chest: nothing happens
}

TEST(Enemy, HitsWithinTheCooldownDoNotCountAndTheLastOneKills) {
  RouteWorld w;
  w.Load("route/three_stops.json");
  // A freshly loaded enemy starts in its cool-down, so a hit before this wait would not count.
  w.Seconds(0.6f);
  Enemy& archer = w.EnemyAt(0);  // 2 hit points
  archer.TakeDamage(game::Skills::Fire, false, Vec3(0, 1, 0));
  // Lands in the same instant as the hit before it, so the cool-down swallows it and the points go
  // from 2 to 1, not to 0.
  archer.TakeDamage(game::Skills::Fire, false, Vec3(0, 1, 0));
  EXPECT_EQ(archer.currentHitPoints, 1);
  // Lets the cool-down begun by the first hit run out, so that the third call counts, takes the
  // last point and completes the group of one.
  w.Seconds(0.5f);
  archer.TakeDamage(game::Skills::Fire, false, Vec3(0, 1, 0));
  EXPECT_EQ(archer.currentHitPoints, 0);
  EXPECT_FALSE(archer.alive);
  EXPECT_TRUE(w.Stop(0).completed());
}

}  // namespace
}  // namespace wyrm::test
