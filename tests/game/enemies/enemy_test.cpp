// A soldier's life: counted hits and the cool-down, hit points and the
// health bar, the death entry, the ragdoll, the equipment, and the walk.
#include <gtest/gtest.h>

#include <limits>

#include "game/enemies/level_tuning.h"
#include "tests/game/enemies/soldier_fixture.h"

namespace wyrm::test {
namespace {

using game::Enemy;
using game::Skills;

constexpr float kStep = 1.f / 50.f;  // one physics step a frame, as the ray

// The dragon's ray resting on the soldier: a call every physics step.
struct HeldRay {
  std::vector<double> counted;  // times at which a hit point went
  // Stays at -1 while the soldier lives. Game time does not go below zero, so no real death time
  // can be mistaken for it.
  double diedAt = -1;
};
// Finds counted hits from outside, by comparing the hit points before and after each call. The
// time is read before the frame advances, so it is the time of the call itself. The ray keeps
// calling after the death, so a dead soldier that went on losing hit points would add entries to
// the list.
HeldRay HoldRayOn(SoldierWorld& w, Enemy& e, float seconds) {
  HeldRay r;
  const double end = w->time().time + seconds;
  while (w->time().time < end) {
    const int before = e.currentHitPoints;
    e.TakeDamage(Skills::Fire, false, Vec3(0, 1, 0));
    if (e.currentHitPoints < before) r.counted.push_back(w->time().time);
    if (!e.alive && r.diedAt < 0) r.diedAt = w->time().time;
    w.Frames(1, kStep);
  }
  return r;
}

// With n hit points the death comes at least (n - 1) * 0.5 s after the first counted hit: for four
// hit points the hits are 0.5 s or more apart and the soldier lives at least 1.5 s. A firstAt of 0
// puts the first call right after the first frame, which guards against a cool-down that wrongly
// starts running at time zero.
TEST(Enemy, HitsCountNoSoonerThanTheCoolDownApartAndTheNthKills) {
  struct Case {
    int hitPoints;
    float firstAt;  // game time of the first call
  } cases[] = {{1, 0.6f}, {2, 0.6f}, {4, 0.6f}, {2, 0.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hitPoints);
    SCOPED_TRACE(c.firstAt);
    SoldierWorld w;
    game::Waypoint& stop = w.Stop();
    Enemy& e = w.Soldier("knight", {0, 0, 10}, &stop);
    // Set before the first frame, so that the soldier starts its count from this value.
    e.hitPoints = c.hitPoints;
    w.Frames(1, kStep);
    if (c.firstAt > 0) w.Seconds(c.firstAt, kStep);
    const double first = w->time().time;
    // Three seconds leave ample room for the longest case, which needs a little over 1.5 s, and
    // enough calls afterwards to show that nothing more is counted.
    HeldRay r = HoldRayOn(w, e, 3.f);
    ASSERT_EQ(static_cast<int>(r.counted.size()), c.hitPoints);
    // No hit before it: the very first call counts, however early.
    EXPECT_DOUBLE_EQ(r.counted.front(), first);
    // The small tolerance absorbs rounding, since these times are sums of many 0.02 s steps.
    for (size_t i = 1; i < r.counted.size(); ++i) EXPECT_GE(r.counted[i] - r.counted[i - 1], 0.5 - 1e-6);
    EXPECT_DOUBLE_EQ(r.diedAt, r.counted.back());
    EXPECT_GE(r.diedAt - r.counted.front(), (c.hitPoints - 1) * 0.5 - 1e-6);
  }
}

// The knight starts with three hit points. The ice hit leaves two, the blast 0.3 s later falls
// inside the 0.5 s cool-down and changes nothing, and the blast 0.6 s after the ice hit takes one
// more and kills with one still left. So a blast kills whatever the count says, but it must pass
// the same cool-down as any other hit.
TEST(Enemy, ABlastKillsAtOnceUnlessItFallsInsideTheCoolDown) {
  SoldierWorld w;
  game::Waypoint& stop = w.Stop();
  Enemy& e = w.Soldier("knight", {0, 0, 10}, &stop);
  w.Frames(1, kStep);
  w.Seconds(0.6f, kStep);
  e.TakeDamage(Skills::Ice, false, Vec3(0, 1, 0));
  w.Seconds(0.3f, kStep);
  e.TakeDamage(Skills::Fire, true, Vec3(1, 0, 0));
  EXPECT_TRUE(e.alive) << "a blast 0.3 s after a counted hit is ignored";
  EXPECT_EQ(e.currentHitPoints, 2);
  w.Seconds(0.3f, kStep);
  e.TakeDamage(Skills::Fire, true, Vec3(1, 0, 0));
  EXPECT_FALSE(e.alive);
  EXPECT_EQ(e.currentHitPoints, 1) << "the blast's call still took a hit point";
  EXPECT_FALSE(e.animator->enabled()) << "thrown as a ragdoll";
}

// A boss's base of three is multiplied by the loop count, but never by less than one: loops 0 and
// 1 both give 3, loop 2 gives 6 and loop 3 gives 9. The big knight keeps its three at loop 2, so
// the scaling hangs on the boss type.
TEST(Enemy, BossHitPointsScaleWithTheLoopCount) {
  struct Case {
    game::EnemyTypes kind;
    int loops, expected;
  } cases[] = {{game::EnemyTypes::BossKnight, 0, 3}, {game::EnemyTypes::BossKnight, 1, 3},
               {game::EnemyTypes::BossKnight, 2, 6}, {game::EnemyTypes::BossKnight, 3, 9},
               {game::EnemyTypes::BigKnight, 2, 3}};
  for (const Case& c : cases) {
    SoldierWorld w;
    w.loops = c.loops;
    Enemy& e = w.Soldier("knight", {0, 0, 10});
    e.enemyType = c.kind;
    w.Frames(1, kStep);
    EXPECT_EQ(e.currentHitPoints, c.expected) << "loops " << c.loops;
  }
}

TEST(Enemy, TheHealthBarStaysFullUntilTheHitPointsDropBelowTheScale) {
  SoldierWorld w;
  w.loops = 2;
  Enemy& e = w.Soldier("knight", {0, 0, 10});
  e.enemyType = game::EnemyTypes::BossKnight;
  w.Frames(1, kStep);
  ASSERT_EQ(e.currentHitPoints, 6);
  // The fill equals the hit points left divided by three, capped at 1. From six, the hits leave 5,
  // 4 and 3, all shown as full, then 2, 1 and 0, shown as 2/3, 1/3 and empty.
  const float fills[] = {1, 1, 1, 2.f / 3, 1.f / 3, 0};
  for (float f : fills) {
    // Longer than the 0.5 s cool-down, so each of the six hits counts.
    w.Seconds(0.6f, kStep);
    e.TakeDamage(Skills::Acid, false, Vec3(0, 1, 0));
    EXPECT_NEAR(e.healthBar->fillAmount, f, 1e-5f) << "left " << e.currentHitPoints;
  }
  EXPECT_FALSE(e.alive);
  EXPECT_FALSE(e.enemyCanvas->enabled());
}

// Sees the soldier at the moment the waypoint hears of its death.
class DeathWitness : public Behaviour {
  WYRM_BEHAVIOUR(DeathWitness, Behaviour)
 public:
  // Takes a snapshot instead of leaving the checks to the test body, because by the time Die
  // returns the handler has run and the sword has dropped, and the order of those steps could no
  // longer be told.
  void Seen() {
    Enemy* e = soldier.get();
    colliderOff = !e->mainCollider->enabled();
    moverOff = !e->agentMover->enabled();
    aliveThen = e->alive;
    swordStillHeld = e->sword->transform().parent() != nullptr;
    ++seen;
  }
  Ref<Enemy> soldier;
  bool colliderOff = false, moverOff = false, aliveThen = false, swordStillHeld = false;
  // Counts the calls, so a second report of the same death would show.
  int seen = 0;
};

TEST(Enemy, TheDeathEntryStopsHidesTellsTheWaypointThenRunsTheHandlerThenDrops) {
  SoldierWorld w;
  // The type is registered before the witness is added as a component further down.
  w.types.Add<DeathWitness>();
  game::Waypoint& stop = w.Stop();
  Enemy& e = w.Soldier("knight", {0, 0, 10}, &stop);
  DeathWitness* witness = w->CreateObject("Witness").AddComponent<DeathWitness>();
  witness->soldier = Ref<Enemy>(&e);
  // The soldier is the only one given to this waypoint, so its death beats the whole group and the
  // signal fires inside Die. That is why seen is already 1 with no frame run in between.
  game::Links(*w).groupBeaten.Add(witness, &DeathWitness::Seen);
  w.Frames(1, kStep);
  e.Die(Skills::Laser, false, Vec3(0));
  ASSERT_EQ(witness->seen, 1);
  EXPECT_TRUE(witness->colliderOff);
  EXPECT_TRUE(witness->moverOff);
  EXPECT_TRUE(witness->aliveThen) << "the handler runs after the waypoint is told";
  EXPECT_TRUE(witness->swordStillHeld) << "the equipment drops last";
  EXPECT_FALSE(e.alive);
  EXPECT_FALSE(e.sword->transform().parent()) << "dropped: a root object";
  EXPECT_FALSE(e.enemyCanvas->enabled());
  e.Die(Skills::Laser, false, Vec3(0));
  EXPECT_EQ(witness->seen, 1) << "the rest runs once per enemy";
}

TEST(Enemy, OnlySonicTeethAndBlastsThrowTheRagdoll) {
  // Runs one step past the last skill. That extra round is the blast, sent with Fire, which does
  // not throw on its own, so the ragdoll there can only come from the blast flag.
  for (int s = 0; s <= game::kSkillCount; ++s) {
    const bool blast = s == game::kSkillCount;
    const Skills skill = blast ? Skills::Fire : static_cast<Skills>(s);
    SCOPED_TRACE(blast ? "blast" : game::SkillName(skill));
    SoldierWorld w;
    Enemy& e = w.Soldier("knight", {0, 0, 10});
    w.Frames(1, kStep);
    w.Seconds(0.6f, kStep);
    // Both the maximum and the current count are lowered, as the first frame has already run and
    // set the current one. A single call then kills with every skill.
    e.hitPoints = e.currentHitPoints = 1;
    e.TakeDamage(skill, blast, Vec3(0, 0, -1));
    ASSERT_FALSE(e.alive);
    Rigidbody* body = e.ragdollRigidbodies[0].get();
    const bool thrown = skill == Skills::Sonic || skill == Skills::Teeth || blast;
    EXPECT_EQ(!body->isKinematic, thrown);
    EXPECT_EQ(e.ragdollColliders[0]->enabled(), thrown);
    EXPECT_EQ(!e.animator->enabled(), thrown);
    // For the other skills the checks above are enough: the bodies stay kinematic, their colliders
    // stay off and the animator keeps running.
    if (!thrown) continue;
    const Vec3 from = body->transform().position();
    w.Frames(5, kStep);
    const Vec3 moved = body->transform().position() - from;
    // The camera rig stands behind (-z); the barrel lies towards -z too.
    EXPECT_GT(moved.z, 0.05f) << "thrown away from the camera or the barrel";
  }
}

TEST(Enemy, ABlastOnADeadBodyOnlyThrowsItAgain) {
  SoldierWorld w;
  game::Waypoint& stop = w.Stop();
  Enemy& e = w.Soldier("knight", {0, 0, 10}, &stop);
  w.Frames(1, kStep);
  // Ice does not throw the ragdoll, so the body is still kinematic when the blast arrives and the
  // change seen afterwards is the blast's work.
  e.Die(Skills::Ice, false, Vec3(0));
  // Read after the death, so these values already include it and the blast must leave both as they
  // are.
  const int count = stop.enemyCount;
  const int left = e.currentHitPoints;
  w.Seconds(0.6f, kStep);
  e.TakeDamage(Skills::Fire, true, Vec3(0, 0, -1));
  EXPECT_FALSE(e.ragdollRigidbodies[0]->isKinematic);
  EXPECT_EQ(stop.enemyCount, count) << "no second death report";
  EXPECT_EQ(e.currentHitPoints, left) << "no hit point, no stagger";
}

TEST(Enemy, WeaponsAreCleanedUpOnlyWithAccessories) {
  struct Case {
    const char* kind;
    game::EnemyTypes type;
    bool accessories;
    bool hiddenAtOnce, hiddenLater;
  } cases[] = {{"archer", game::EnemyTypes::Archer, true, true, true},
               {"archer", game::EnemyTypes::Archer, false, false, false},
               {"knight", game::EnemyTypes::Knight, true, false, true},
               {"knight", game::EnemyTypes::Knight, false, false, false},
               {"knight", game::EnemyTypes::BigKnight, true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.accessories ? " with" : " without") + " accessories");
    SoldierWorld w;
    Enemy& e = w.Soldier(c.kind, {0, 0, 10});
    e.enemyType = c.type;
    if (!c.accessories) e.accessories.clear();
    w.Frames(1, kStep);
    // The reference is taken before the death, because the equipment leaves its holder during Die
    // and would be harder to find afterwards.
    GameObject& weapon = c.type == game::EnemyTypes::Archer ? e.archerModel->arrows[0]->gameObject()
                                                            : e.sword->gameObject();
    e.Die(Skills::Magic, false, Vec3(0));
    // Reads the weapon's own flag. The magic death switches the soldier itself off after about two
    // seconds, and that must not pass for a hidden weapon.
    EXPECT_EQ(!weapon.activeSelf(), c.hiddenAtOnce);
    // Checks at 1.9 s and, after the next wait, at 2.1 s, one on each side of the two-second
    // clean-up.
    w.Seconds(1.9f, kStep);
    EXPECT_EQ(!weapon.activeSelf(), c.hiddenAtOnce);
    w.Seconds(0.2f, kStep);
    EXPECT_EQ(!weapon.activeSelf(), c.hiddenLater);
  }
}

TEST(Enemy, MissingPiecesOfItsKindAreSkippedAndNamed) {
  SoldierWorld w;
  Enemy& archer = w.Soldier("archer", {0, 0, 10});
  // The pieces are removed before the first frame, where each gap is reported once. The deaths
  // below then have to get through without them.
  archer.archerModel = {};
  Enemy& knight = w.Soldier("knight", {3, 0, 10});
  knight.sword = {};
  knight.helmet = {};
  w.Frames(1, kStep);
  EXPECT_EQ(w.Count("an archer without archerModel"), 1);
  EXPECT_EQ(w.Count("a knight without sword"), 1);
  EXPECT_EQ(w.Count("a helmeted kind without helmet"), 1);
  archer.Die(Skills::Fire, false, Vec3(0));
  knight.Die(Skills::Fire, false, Vec3(0));
  EXPECT_FALSE(archer.alive);
  EXPECT_FALSE(knight.alive);
}

TEST(Enemy, EngagedItWalksToTheWaypointAndAttacksOnArrivalOnce) {
  SoldierWorld w;
  // The waypoint is raised to y = 3 while the soldier stands at y = 0, so a target that copied the
  // waypoint's height would show.
  game::Waypoint& stop = w.Stop({0, 3, 0});
  Enemy& e = w.Soldier("knight", {0, 0, 10}, &stop);
  w.Frames(1, kStep);
  w.Seconds(1.1f, kStep);
  EXPECT_EQ(e.lookAtTransform(), &stop.gameObject());
  e.Engage();
  EXPECT_TRUE(e.walkState());
  const Vec3 target = e.agentMover->target;
  EXPECT_EQ(Vec2(target.x, target.z), Vec2(0, 0)) << "the waypoint's x and z";
  EXPECT_EQ(target.y, e.transform().position().y) << "at the soldier's own height, not the waypoint's";
  // After one second the soldier has covered more than two of its ten units, and after four it
  // must be within 1.5 units of the waypoint and attacking.
  w.Seconds(1.f, kStep);
  EXPECT_LT(e.transform().position().z, 8.f) << "walking in";
  w.Seconds(3.f, kStep);
  EXPECT_TRUE(e.attackState());
  EXPECT_FALSE(e.walkState());
  EXPECT_LT(glm::length(Vec2(e.transform().position().x, e.transform().position().z)), 1.5f);
  // A stagger re-enables the mover: no second arrival.
  e.TakeDamage(Skills::Fire, false, Vec3(0, 1, 0));
  w.Seconds(1.f, kStep);
  EXPECT_TRUE(e.agentMover->enabled());
  EXPECT_TRUE(e.agentMover->reached());
}

TEST(Enemy, HitBeforeItsGroupIsEngagedItStaysPutAndNeverAttacks) {
  // A stray breath reaching the next waypoint's soldiers.
  SoldierWorld w;
  game::Waypoint& stop = w.Stop({0, 3, 0});
  Enemy& e = w.Soldier("knight", {0, 0, 10}, &stop);
  w.Frames(1, kStep);
  w.Seconds(1.1f, kStep);
  // In the walking test a stagger ends with the mover enabled. Here there is no target yet, so the
  // same hit must leave the mover off, or the soldier would set out or count itself as arrived.
  e.TakeDamage(Skills::Fire, false, Vec3(0, 1, 0));
  w.Seconds(3.f, kStep);
  EXPECT_TRUE(e.alive);
  EXPECT_FALSE(e.agentMover->enabled()) << "no walk without a target";
  EXPECT_FALSE(e.attackState()) << "no blows from where it stands";
  EXPECT_FALSE(e.walkState());
  EXPECT_EQ(Vec2(e.transform().position().x, e.transform().position().z), Vec2(0, 10));
  // Engaged later, it walks in and attacks as usual.
  e.Engage();
  w.Seconds(4.f, kStep);
  EXPECT_TRUE(e.attackState());
  EXPECT_LT(glm::length(Vec2(e.transform().position().x, e.transform().position().z)), 1.5f);
}

TEST(AgentMover, AnAgentOffTheMeshIsNamedAndTheSoldierStands) {
  SoldierWorld w;
  game::Waypoint& stop = w.Stop();
  // Placed far outside the navigation mesh. Engaging it must give one message, not one for each
  // frame of the two seconds, and the exact position check shows that it was not moved or snapped
  // onto the mesh.
  Enemy& e = w.Soldier("knight", {80, 0, 80}, &stop);
  w.Frames(1, kStep);
  w.Seconds(1.1f, kStep);
  e.Engage();
  w.Seconds(2.f, kStep);
  EXPECT_EQ(w.Count("its agent is off the navigation mesh; the soldier stands"), 1);
  EXPECT_FALSE(e.attackState());
  EXPECT_EQ(e.transform().position(), Vec3(80, 0, 80));
}

TEST(Archer, APoolOfOneArrowIsReusedForEveryShot) {
  SoldierWorld w;
  Enemy& e = w.Soldier("archer", {0, 0, 10});
  w.Frames(1, kStep);
  game::ArcherModelAnimator& bow = *e.archerModel;
  game::Arrow* arrow = bow.arrows[0].get();
  // The arrow goes from the hand to the bow, flies free with no parent, and returns to the quiver.
  // The second round shows that a used arrow comes back visible and can be shot again.
  for (int shot = 0; shot < 2; ++shot) {
    bow.TakeArrow();
    EXPECT_EQ(arrow->transform().parent(), &bow.handArrowTransform->transform());
    EXPECT_TRUE(arrow->renderer()->enabled());
    bow.SlotArrow();
    EXPECT_EQ(arrow->transform().parent(), &bow.bowArrowTransform->transform());
    bow.FireArrow();
    // With a single arrow there is no other index to move on to, so firing must leave it at 0.
    // ResetArrow relies on that to fetch back the arrow just shot.
    EXPECT_EQ(bow.activeIndex(), 0);
    EXPECT_FALSE(arrow->transform().parent());
    bow.ResetArrow();  // acts on the same arrow again
    EXPECT_EQ(arrow->transform().parent(), &bow.quiverParent->transform());
    w.Seconds(1.f, kStep);
  }
}

TEST(Archer, AnArrowFromTenUnitsHitsHalfASecondLater) {
  SoldierWorld w;
  Enemy& e = w.Soldier("archer", {0, 0, 0});
  w.Frames(1, kStep);
  game::ArcherModelAnimator& bow = *e.archerModel;
  bow.TakeArrow();
  // Measured from the hand, where the arrow hangs after TakeArrow. SlotArrow is left out on
  // purpose, as moving the arrow to the bow would change the distance. Ten units in half a second
  // make 20 units a second, so there is no blow at 0.48 s and there is one at 0.52 s.
  w.dragonAt = bow.handArrowTransform->transform().position() + Vec3(0, 0, -10);
  game::Arrow& arrow = *bow.arrows[0];
  EXPECT_FALSE(arrow.trail->enabled()) << "no streak in the hand";
  bow.FireArrow();
  w.Seconds(0.48f, kStep);
  EXPECT_TRUE(w.blows.empty());
  EXPECT_TRUE(arrow.trail->enabled()) << "a streak behind it in flight";
  EXPECT_FLOAT_EQ(arrow.trail->transform().localScale().y, 1.f) << "grown out of the bow";
  w.Seconds(0.04f, kStep);
  EXPECT_EQ(w.blows, std::vector<int>{e.dmg});
  EXPECT_FALSE(arrow.renderer()->enabled());
  EXPECT_FALSE(arrow.trail->enabled()) << "the streak goes with it";
}

TEST(Archer, AnEmptyPoolDoesNotShootAndSaysSoOnce) {
  SoldierWorld w;
  Enemy& e = w.Soldier("archer", {0, 0, 0});
  w.Frames(1, kStep);
  game::ArcherModelAnimator& bow = *e.archerModel;
  // Emptied after the first frame, so the four calls themselves have to cope with having no arrow.
  // Three rounds make twelve calls, which together may log one message only.
  bow.arrows.clear();
  for (int i = 0; i < 3; ++i) {
    bow.TakeArrow();
    bow.SlotArrow();
    bow.FireArrow();
    bow.ResetArrow();
  }
  w.Seconds(2.f, kStep);
  EXPECT_TRUE(w.blows.empty());
  EXPECT_EQ(w.Count("has no arrow in its pool"), 1);
}

TEST(Archer, ArrowsOfAFallenArcherOrAtAFallenDragonDoNothing) {
  enum class Falls { ArcherBeforeRelease, ArcherInFlight, DragonInFlight };
  // Each round lets one side fall at a different moment: the archer before the release, the archer
  // 0.2 s into the flight, or the dragon 0.2 s into the flight. In none of them may a blow land.
  for (Falls falls : {Falls::ArcherBeforeRelease, Falls::ArcherInFlight, Falls::DragonInFlight}) {
    SCOPED_TRACE(static_cast<int>(falls));
    SoldierWorld w;
    Enemy& e = w.Soldier("archer", {0, 0, 0});
    w.Frames(1, kStep);
    w.dragonAt = Vec3(0, 1, -10);
    game::ArcherModelAnimator& bow = *e.archerModel;
    game::Arrow& arrow = *bow.arrows[0];
    bow.TakeArrow();
    bow.SlotArrow();
    // The attack clip runs on through the fall: its release comes after.
    if (falls == Falls::ArcherBeforeRelease) e.Die(Skills::Fire, false, Vec3(0));
    bow.FireArrow();
    if (falls == Falls::ArcherBeforeRelease) {
      EXPECT_FALSE(arrow.inFlight()) << "a fallen archer releases nothing";
      EXPECT_TRUE(arrow.transform().parent()) << "the arrow stays with the archer";
      EXPECT_EQ(bow.activeIndex(), 0);
    } else {
      ASSERT_TRUE(arrow.inFlight());
    }
    // The dragon is about ten units away, a flight of roughly half a second, so the arrow is still
    // in the air when one of the two falls. The full second after that would be long enough for it
    // to arrive.
    w.Seconds(0.2f, kStep);
    if (falls == Falls::ArcherInFlight) e.Die(Skills::Fire, false, Vec3(0));
    if (falls == Falls::DragonInFlight) w.dragonDead = true;
    w.Seconds(1.f, kStep);
    EXPECT_FALSE(arrow.inFlight());
    EXPECT_TRUE(w.blows.empty());
  }
}

TEST(Knight, BlowsInOneFrameEachTakeTheirOwnDamage) {
  SoldierWorld w;
  const int dmg[] = {1, 2, 5};
  std::vector<game::KnightModelAnimator*> hands;
  for (int i = 0; i < 3; ++i) {
    Enemy& e = w.Soldier("knight", {float(i) * 2, 0, 3});
    e.dmg = dmg[i];
    hands.push_back(e.animator->GetComponent<game::KnightModelAnimator>());
  }
  w.Frames(1, kStep);
  // A knight's blow counts only after it has arrived. These soldiers have no waypoint to walk to,
  // so the arrival is called directly.
  for (auto* h : hands) h->mainEnemyScript->ReachedTarget();
  // All three blows come with no frame between them, so damage kept in one shared place, or
  // limited to one blow a frame, would break the list 1, 2, 5. Their sum of 8 must stay the same
  // after the dead knight strikes.
  for (auto* h : hands) h->HitPlayer();
  EXPECT_EQ(w.blows, (std::vector<int>{1, 2, 5}));
  hands[1]->mainEnemyScript->Die(Skills::Fire, false, Vec3(0));
  hands[1]->HitPlayer();
  EXPECT_EQ(w.Taken(), 8) << "a fallen knight's blow does nothing";
}

TEST(Knight, StrikesOnlyOnceItHasArrivedAtItsAttackSpot) {
  SoldierWorld w;
  game::Waypoint& stop = w.Stop({0, 3, 0});
  Enemy& e = w.Soldier("knight", {0, 0, 10}, &stop);
  auto* hand = e.animator->GetComponent<game::KnightModelAnimator>();
  w.Frames(1, kStep);
  w.Seconds(1.1f, kStep);
  // The same call is made in three states: waiting, walking and arrived. Since the animation may
  // send its strike event in any of them, the test expects the blow itself to be refused until
  // attackState is set.
  hand->HitPlayer();
  EXPECT_TRUE(w.blows.empty()) << "waiting: no blow";
  e.Engage();
  w.Seconds(0.5f, kStep);
  ASSERT_TRUE(e.walkState());
  hand->HitPlayer();
  EXPECT_TRUE(w.blows.empty()) << "still walking in: no blow";
  w.Seconds(4.f, kStep);
  ASSERT_TRUE(e.attackState());
  hand->HitPlayer();
  EXPECT_EQ(w.blows, (std::vector<int>{e.dmg})) << "arrived: the blow lands";
}

// The tuning on a route's root sets each kind's damage, hit points and pace;
// -1 keeps the template's value, and a soldier off any route keeps them all.
TEST(LevelTuning, SetsEachKindsDamageHitPointsAndPaceFromTheRoute) {
  SoldierWorld w;
  Enemy& bare = w.Soldier("knight", {5, 0, 5});
  // Taken from the soldier without a waypoint before any frame has run, so these are the plain
  // template values to compare with later.
  const int templateDmg = bare.dmg, templateHp = bare.hitPoints;
  GameObject& route = w.world->CreateObject("Route");
  auto* tuning = route.AddComponent<game::LevelTuning>();
  // The values are damage, hit points and pace, in that order.
  tuning->knight = {7, 9, 2.f};
  tuning->archer = {-1, 4, 1.f};
  game::Waypoint& stop = w.Stop({0, 3, 0});
  // The soldiers are given only the waypoint, so this parent link is what ties them to the tuning
  // on the route's root. It has to be in place before the first frame.
  stop.transform().SetParent(&route.transform(), false);
  Enemy& knight = w.Soldier("knight", {0, 0, 10}, &stop);
  Enemy& archer = w.Soldier("archer", {3, 0, 10}, &stop);
  // Read before the frames run, while the archer still has its template damage.
  const int archerDmg = archer.dmg;
  w.Frames(2, kStep);
  EXPECT_EQ(knight.dmg, 7);
  EXPECT_EQ(knight.hitPoints, 9);
  EXPECT_EQ(knight.currentHitPoints, 9);
  EXPECT_EQ(archer.dmg, archerDmg) << "-1 keeps the template's damage";
  EXPECT_EQ(archer.currentHitPoints, 4);
  EXPECT_EQ(bare.dmg, templateDmg);
  EXPECT_EQ(bare.currentHitPoints, templateHp);
  // The bounds leave 15 percent for variation between soldiers: at least 1.7 at pace 2, at most
  // 1.15 at pace 1. The two ranges do not meet, so an untuned knight cannot pass for a tuned one.
  EXPECT_GE(knight.animator->speed(), 2.f * 0.85f) << "the level's pace on the attack clip";
  EXPECT_LE(bare.animator->speed(), 1.15f);
}

TEST(LevelTuning, CheckNamesEveryValueOutOfRange) {
  struct Case {
    game::SoldierTuning t;
    // The fields expected to be reported, in the order in which Check must list them.
    std::vector<std::string> fields;
  };
  // The rows sit on the edges. Damage allows -1 and 0, but hit points allow -1 and not 0. A pace
  // of 0.25 passes while 0.1 does not. The NaN row matters because every ordered comparison with
  // NaN is false, so a plain "below the minimum or above the maximum" test would let it through.
  const Case cases[] = {
      {{-1, -1, 1.f}, {}},
      {{0, 1, 0.25f}, {}},
      {{game::LevelTuning::kMaxDamage + 1, 3, 1.f}, {"knight.dmg"}},
      {{-2, 0, 1.f}, {"knight.dmg", "knight.hitPoints"}},
      {{5, game::LevelTuning::kMaxHitPoints + 1, 0.1f}, {"knight.hitPoints", "knight.attackSpeed"}},
      {{5, 3, std::numeric_limits<float>::quiet_NaN()}, {"knight.attackSpeed"}},
  };
  for (const Case& c : cases) {
    game::LevelTuning tuning;
    // Only the knight is changed, so the default values of the other kinds must pass the check
    // too, or the counts below would not match.
    tuning.knight = c.t;
    const std::vector<std::string> got = tuning.Check();
    ASSERT_EQ(got.size(), c.fields.size()) << (got.empty() ? "" : got.front());
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the message begins with the field name followed by " is ".
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rfind(c.fields[i] + " is ", 0), 0u) << got[i];
  }
}

}  // namespace
}  // namespace wyrm::test
