/*
 * Checks how crates, barrels, torches, cages and chests react over time, mostly on small props
 * built in code. A test places its props, runs a frame or more so that they start up, triggers one
 * reaction and advances time in fixed steps to just before or after the moment an effect is due.
 * Barrels reach other objects through a blast sphere that is live only for a while, so results are
 * read after stepping and not right after the trigger.
 */
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/anim/clip_player.h"
#include "engine/render/particle_system.h"
#include "game/props/cage.h"
#include "game/props/crate.h"
#include "game/props/hazards.h"
#include "game/props/tnt.h"
#include "game/utilities/register_utilities.h"
#include "tests/game/props/props_world.h"

namespace wyrm::game {
namespace {

constexpr float kStep = 1.f / 60.f;

using test::PropsWorld;

// Both distances lie inside the default blast radius of 5. The impulse grows with distance, 2 x 4
// = 8 against 2 x 1 = 2, so the nearer crate gets the weaker push.
TEST(Crate, ABlastPushesEachPieceAwayHarderTheFartherTheCrateStood) {
  for (float distance : {4.f, 1.f}) {
    PropsWorld w;
    TNT& barrel = w.Barrel(Vec3(0, 0.5f, 0));
    Crate& crate = w.MakeCrate(Vec3(distance, 0.5f, 0));
    w.Frames(2, kStep);
    barrel.Explode(Skills::Fire);
    Rigidbody* piece = crate.crateRbs[0].get();
    // The piece stays kinematic until the blast reaches the crate. The wait ends after 30 frames,
    // half a second.
    for (int i = 0; i < 30 && piece->kinematic(); ++i) w.Frames(1, kStep);
    ASSERT_FALSE(piece->kinematic()) << distance;
    // One more step lets physics turn the impulse into velocity.
    w.Frames(1, kStep);
    // Impulse 2 x distance on a body of mass 1, away from the barrel (+x).
    EXPECT_NEAR(piece->velocity().x, 2 * distance, 0.05f * distance) << distance;
    w.Seconds(5.1f, kStep);
    EXPECT_FALSE(crate.gameObject().activeSelf());
  }
}

TEST(TNT, IceOrStoneMakeABarrelHarmless) {
  for (Skills s : {Skills::Ice, Skills::StoneGaze}) {
    PropsWorld w;
    TNT& barrel = w.Barrel(Vec3(0));
    w.Frames(2, kStep);
    barrel.Explode(s);
    // A harmless barrel goes in two stages: its mesh is off by 1.05 s, its own object by 4.05 s.
    // Its root stays, unlike after a fire blast.
    w.Seconds(1.05f, kStep);
    EXPECT_FALSE(barrel.meshes[0]->enabled());
    EXPECT_TRUE(barrel.gameObject().activeSelf());
    w.Seconds(3.f, kStep);
    EXPECT_FALSE(barrel.gameObject().activeSelf());
    EXPECT_TRUE(barrel.transform().parent()->gameObject().activeSelf()) << "the root stays";
    EXPECT_FALSE(barrel.boomFx->activeSelf());
    EXPECT_FALSE(barrel.sphereCollider->enabled());
  }
}

TEST(TNT, ABarrelInAnothersBlastStaysAndASecondHitDoesNothing) {
  PropsWorld w;
  TNT& a = w.Barrel(Vec3(0));
  // Two units away, well inside the other barrel's radius of 5.
  TNT& b = w.Barrel(Vec3(2, 0, 0));
  w.Frames(2, kStep);
  a.Explode(Skills::Fire);
  w.Seconds(0.5f, kStep);
  EXPECT_TRUE(a.boomFx->activeSelf());
  EXPECT_FALSE(b.reacted());
  // Had the ice counted, the root would stay active, as in the test above.
  a.Explode(Skills::Ice);  // spent: nothing changes
  w.Seconds(3.f, kStep);
  EXPECT_FALSE(a.transform().parent()->gameObject().activeSelf()) << "the root goes after 3 s";
  EXPECT_TRUE(b.gameObject().activeInHierarchy());
}

TEST(TNT, SoldiersInTheLiveVolumeDieUnlessJustHit) {
  PropsWorld w;
  Waypoint& stop = w.Stop();
  Enemy& standing = w.Soldier("knight", Vec3(1.5f, 0, 0), &stop);
  Enemy& justHit = w.Soldier("knight", Vec3(-1.5f, 0, 0), &stop);
  Enemy& walker = w.Soldier("knight", Vec3(12, 0, 0), &stop);
  TNT& barrel = w.Barrel(Vec3(0), 3);
  w.Seconds(1, kStep);  // past the soldiers' first cool-down
  // Starts this soldier's cool-down, so the blast that follows at once cannot hurt it. The walker,
  // at 12, is far outside the radius of 3.
  justHit.TakeDamage(Skills::Fire, false, Vec3(0));
  barrel.Explode(Skills::Fire);
  w.Seconds(0.4f, kStep);
  EXPECT_FALSE(standing.alive);
  EXPECT_TRUE(justHit.alive) << "inside its cool-down";
  EXPECT_TRUE(walker.alive);
  // Walks into the volume while it is live.
  walker.transform().SetPosition(Vec3(0.5f, 0, 0));
  w.Seconds(0.5f, kStep);
  EXPECT_FALSE(walker.alive);
  EXPECT_EQ(w.Count("TNT:"), 0);
}

TEST(Burnable, LightsOneFireACoolDownAndSkipsEmptyEntries) {
  PropsWorld w;
  GameObject& o = w->CreateObject("Torches");
  auto* burn = o.AddComponent<Burnable>();
  GameObject& first = w->CreateObject("First");
  GameObject& third = w->CreateObject("Third");
  first.SetActive(false), third.SetActive(false);
  // The empty middle entry still uses up a turn: the count goes 1, 2, 3 while only the first and
  // third calls that pass the cool-down light a fire.
  burn->fires = {&first, Ref<GameObject>(), &third};
  w.Seconds(1, kStep);
  burn->Burn();
  burn->Burn();  // within 0.25 s: ignored
  EXPECT_TRUE(first.activeSelf());
  EXPECT_EQ(burn->count, 1);
  w.Seconds(0.3f, kStep);
  burn->Burn();  // the empty entry
  EXPECT_EQ(burn->count, 2);
  EXPECT_FALSE(third.activeSelf());
  w.Seconds(0.3f, kStep);
  burn->Burn();
  EXPECT_TRUE(third.activeSelf());
  w.Seconds(0.3f, kStep);
  burn->Burn();  // all lit
  EXPECT_EQ(burn->count, 3);
}

// The climb covers 250 units in the 50 s from 2.6 to 52.6, about 5 per second. The waits add up to
// 2.55, 2.85, 4.05 and 52.65 s after the rescue, each just past or just short of a change.
TEST(Cage, TheCaptiveClimbsFrom2point6sAndIs250HigherAt52point6s) {
  PropsWorld w;
  Cage* cage = &w.MakeCage();
  auto* main = cage->mainCollider.get();
  GameObject& captive = cage->animator->gameObject();
  Rigidbody* barBody = cage->rigidbodies[0].get();
  w.Frames(2, kStep);
  cage->RescueDragon(true, RaycastHit{}, Vec3(0));
  cage->RescueDragon(true, RaycastHit{}, Vec3(0));  // once only
  EXPECT_FALSE(main->enabled());
  EXPECT_FALSE(barBody->kinematic());
  w.Seconds(2.55f, kStep);
  EXPECT_NEAR(captive.transform().position().y, 1, 1e-4f) << "not yet climbing";
  w.Seconds(0.3f, kStep);
  EXPECT_GT(captive.transform().position().y, 1);
  w.Seconds(1.2f, kStep);
  EXPECT_TRUE(barBody->kinematic()) << "bars frozen 4 s after";
  w.Seconds(48.6f, kStep);
  EXPECT_NEAR(captive.transform().position().y, 251, 1e-3f);
}

TEST(Chest, OpensWhenTheWaypointCallsItsAction) {
  PropsWorld w;
  GameObject& chest = w->CreateObject("Chest");
  GameObject& glow = w->CreateObject("Glow", &chest.transform());
  glow.SetActive(false);
  auto* c = chest.AddComponent<Chest>();
  c->glow = &glow;
  w.Frames(1, kStep);
  // The waypoint finds the method by name, as the scene binds it.
  const MethodInfo* action = c->Type().FindMethod("Action");
  ASSERT_NE(action, nullptr);
  action->invoke(*c, MethodArg{});
  EXPECT_TRUE(glow.activeSelf());
  EXPECT_TRUE(c->opened());
}

// The chest the routes place: its clip swings the lid up on its back hinge
// and the glow with the coins comes out.
TEST(Chest, TheShippedChestSwingsItsLidOpen) {
  // The template brings its own components, so their types must be registered before it is
  // instantiated.
  test::TestWorld w(
      [](TypeRegistry& r) {
        test::RegisterSoldierTypes(r);
        RegisterPropsTypes(r);
        RegisterUtilitiesTypes(r);
      },
      test::AssetsDir());
  auto made = w->Instantiate("templates/chest.json");
  ASSERT_TRUE(made.ok()) << made.error();
  GameObject& root = **made;
  w.Frames(2, kStep);
  Transform* lid = root.transform().Find("Lid");
  ASSERT_NE(lid, nullptr);
  auto* chest = root.GetComponent<Chest>();
  ASSERT_NE(chest, nullptr);
  EXPECT_LT((lid->localRotation() * Vec3(0, 0, 1)).y, 0.01f) << "closed";
  EXPECT_FALSE(chest->glow->activeInHierarchy());
  chest->Action();
  w.Seconds(1, kStep);
  // A y of 0.8 means the lid has turned more than about 53 degrees from level.
  EXPECT_GT((lid->localRotation() * Vec3(0, 0, 1)).y, 0.8f) << "the lid's front edge swung up";
  EXPECT_TRUE(chest->glow->activeInHierarchy());
  // Leaving out the first letter matches both "Error" and "error".
  for (const std::string& line : w->log().captured()) EXPECT_EQ(line.find("rror"), std::string::npos) << line;
}

}  // namespace
}  // namespace wyrm::game
