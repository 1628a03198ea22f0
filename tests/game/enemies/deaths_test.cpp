// Deaths by skill: what the player sees, and when.
#include <gtest/gtest.h>

#include "engine/render/material.h"
#include "game/enemies/knight_helmet.h"
#include "tests/game/enemies/soldier_fixture.h"

namespace wyrm::test {
namespace {

using game::Enemy;
using game::Skills;

// Soldiers with every death effect and a shell piece of each kind, all
// inactive as the designer leaves them.
struct Dying : SoldierWorld {
  // Builds one effect object as a child of the soldier and switches it off, so any later sign of
  // it being active comes from the death code and not from the set-up.
  GameObject& Fx(Enemy& e, const char* name) {
    GameObject& o = world->CreateObject(name);
    o.transform().SetParent(&e.transform(), false);
    o.SetActive(false);
    return o;
  }
  // Fills every effect field and both shell lists before the single frame at the end, so the
  // soldier's first update already finds them. A field set after that frame might be missed.
  Enemy& Dressed(const std::string& kind) {
    Enemy& e = Soldier(kind, Vec3(0));
    e.fireDeathEffect = Ref<GameObject>(&Fx(e, "Fire"));
    e.smokeEffect = Ref<GameObject>(&Fx(e, "Smoke"));
    e.iceDeathEffect = Ref<GameObject>(&Fx(e, "Ice"));
    e.stoneDeathEffect = Ref<GameObject>(&Fx(e, "Stone"));
    e.electricDeathEffect = Ref<GameObject>(&Fx(e, "Sparks"));
    e.acidDeathEffect = Ref<GameObject>(&Fx(e, "Acid"));
    e.acidPoolEffect = Ref<GameObject>(&Fx(e, "Pool"));
    e.magicDeathEffect = Ref<GameObject>(&Fx(e, "Magic"));
    e.teethDeathEffect = Ref<GameObject>(&Fx(e, "Bite"));
    e.sonicDeathEffect = Ref<GameObject>(&Fx(e, "Rings"));
    e.icePieces = {Ref<GameObject>(&Fx(e, "Ice Shell"))};
    e.stonePieces = {Ref<GameObject>(&Fx(e, "Stone Shell"))};
    Frames(1);
    return e;
  }
  // An empty reference reads as off, so a bare EXPECT_FALSE on it would also pass for an effect
  // that was never assigned. Only the object's own flag is read, not that of its parents.
  static bool On(const Ref<GameObject>& o) { return o && o->activeSelf(); }
};

TEST(Deaths, FireAndLaserShowFireThenSmokeAndEndTheSmokeAtNineSeconds) {
  for (Skills skill : {Skills::Fire, Skills::Laser}) {
    Dying w;
    Enemy& e = w.Dressed("knight");
    e.Die(skill, false, Vec3(0));
    EXPECT_FALSE(e.alive);
    EXPECT_TRUE(Dying::On(e.fireDeathEffect));
    EXPECT_FALSE(Dying::On(e.smokeEffect));
    // The checks bracket the hand-over: at 3.05 s both effects are on, at 5.05 s (3.05 + 2) only
    // the smoke is left, and at 9.05 s the smoke is gone too.
    w.Seconds(3.05f);
    EXPECT_TRUE(Dying::On(e.smokeEffect));
    EXPECT_TRUE(Dying::On(e.fireDeathEffect));
    w.Seconds(2);
    EXPECT_FALSE(Dying::On(e.fireDeathEffect));
    EXPECT_TRUE(Dying::On(e.smokeEffect));
    for (const auto& m : e.mat()) {
      EXPECT_NEAR(m->color().r, 0, 1e-3);
      EXPECT_EQ(m->GetFloat("_UseSpecular"), 0);
      EXPECT_EQ(m->GetFloat("_RampType"), 0);
    }
    w.Seconds(4);
    EXPECT_FALSE(Dying::On(e.smokeEffect));
  }
}

TEST(Deaths, IceAndStoneFreezeAtHalfASecondAndLeaveOnlyThePieces) {
  struct Row {
    Skills skill;
    float hideAt;
  };
  for (Row row : {Row{Skills::Ice, 0.7f}, Row{Skills::StoneGaze, 1.0f}}) {
    Dying w;
    Enemy& e = w.Dressed("knight");
    e.Die(row.skill, false, Vec3(0));
    const auto& pieces = row.skill == Skills::Ice ? e.icePieces : e.stonePieces;
    EXPECT_TRUE(Dying::On(pieces[0]));
    // The waits add up. At 0.45 s the animator still runs and at 0.55 s it stands. The next wait
    // ends 0.05 s before hideAt and the last one 0.05 s after it: for ice 0.65 s visible and 0.75
    // s hidden, for stone 0.95 s and 1.05 s.
    w.Seconds(0.45f);
    EXPECT_NE(e.animator->speed(), 0);
    w.Seconds(0.1f);
    EXPECT_EQ(e.animator->speed(), 0);
    EXPECT_TRUE(e.meshRenderer->enabled());
    w.Seconds(row.hideAt - 0.55f - 0.05f);
    EXPECT_TRUE(e.meshRenderer->enabled());
    w.Seconds(0.1f);
    EXPECT_FALSE(e.meshRenderer->enabled());
    EXPECT_TRUE(Dying::On(pieces[0]));
  }
}

TEST(Deaths, AcidTintsTheInstancesTheSwapTakesOffAndSweepsTheEdge) {
  Dying w;
  Enemy& e = w.Dressed("knight");
  // Copied before the death, because Die puts the dissolve instance into all 13 renderer slots at
  // once. The green tint is then looked for on these earlier instances, not on what the renderer
  // shows.
  const auto before = e.mat();
  e.Die(Skills::Acid, false, Vec3(0));
  ASSERT_TRUE(e.dissolveInstance());
  for (const auto& m : e.meshRenderer->materials()) EXPECT_EQ(m, e.dissolveInstance());
  EXPECT_EQ(e.meshRenderer->materials().size(), 13u);
  w.Seconds(1.1f);
  for (const auto& m : before) EXPECT_NEAR(m->color().g, 1, 1e-3);
  // The edge has left -1 by 1.1 s and must stand at 1 by 5.2 s (1.1 + 3.1 + 1), a second after
  // both acid effects were found off.
  EXPECT_GT(e.dissolveInstance()->GetFloat("_Edge"), -1);
  EXPECT_TRUE(Dying::On(e.acidPoolEffect));
  w.Seconds(3.1f);
  EXPECT_FALSE(Dying::On(e.acidDeathEffect));
  EXPECT_FALSE(Dying::On(e.acidPoolEffect));
  w.Seconds(1);
  EXPECT_NEAR(e.dissolveInstance()->GetFloat("_Edge"), 1, 1e-3);
}

TEST(Deaths, TeethOnlyHidesTheBiteWhileSonicShowsItForFiveSeconds) {
  {
    Dying w;
    Enemy& e = w.Dressed("archer");
    // Switched on by hand, since otherwise finding it off at 2.1 s would prove nothing: it starts
    // out inactive.
    e.teethDeathEffect->SetActive(true);
    e.Die(Skills::Teeth, false, Vec3(0));
    w.Seconds(2.1f);
    EXPECT_FALSE(Dying::On(e.teethDeathEffect));
    EXPECT_FALSE(Dying::On(e.sonicDeathEffect));
  }
  // Sonic's rings come and go with the teeth effect.
  Dying w;
  Enemy& e = w.Dressed("archer");
  e.Die(Skills::Sonic, false, Vec3(0));
  EXPECT_TRUE(Dying::On(e.teethDeathEffect));
  EXPECT_TRUE(Dying::On(e.sonicDeathEffect));
  w.Seconds(4.9f);
  EXPECT_TRUE(Dying::On(e.teethDeathEffect));
  EXPECT_TRUE(Dying::On(e.sonicDeathEffect));
  w.Seconds(0.2f);
  EXPECT_FALSE(Dying::On(e.teethDeathEffect));
  EXPECT_FALSE(Dying::On(e.sonicDeathEffect));
}

TEST(Deaths, OnlyAHelmetedKnightTintsItsHelmet) {
  for (bool noHelmet : {false, true}) {
    Dying w;
    Enemy& e = w.Dressed("knight");
    e.noHelmet = noHelmet;
    // The helmet object exists in both rounds, so the noHelmet flag alone decides whether the ice
    // tint reaches it.
    ASSERT_TRUE(e.helmet && e.helmet->meshRenderer);
    const auto& own = e.helmet->meshRenderer->materials();
    ASSERT_FALSE(own.empty());
    const Color start = own[0]->color();
    e.Die(Skills::Ice, false, Vec3(0));
    w.Seconds(1.1f);
    const Color now = own[0]->color();
    if (noHelmet) EXPECT_EQ(now, start);
    else EXPECT_NEAR(now.r, 0, 1e-3);
  }
}

TEST(Deaths, ASecondSoldierOfTheSameKindLooksUntouched) {
  Dying w;
  Enemy& dead = w.Dressed("knight");
  Enemy& other = w.Dressed("knight");
  // Both knights start from the same kind, so a material shared between them would carry the
  // fire's darkening over to this one. The last check makes sure the dead knight really did change
  // colour.
  const Color start = other.meshRenderer->materials()[0]->color();
  dead.Die(Skills::Fire, false, Vec3(0));
  w.Seconds(1.1f);
  EXPECT_EQ(other.meshRenderer->materials()[0]->color(), start);
  EXPECT_NE(dead.mat()[0]->color(), start);
}

TEST(Deaths, MagicSwellsForTwoSecondsThenLeavesOnlyTheDetachedEffect) {
  Dying w;
  Enemy& e = w.Dressed("knight");
  // Held as a plain pointer, so the effect can still be examined after the soldier is switched off
  // at about two seconds. It can only be active in the hierarchy then because it no longer hangs
  // under the soldier.
  GameObject* fx = e.magicDeathEffect.get();
  e.Die(Skills::Magic, false, Vec3(0));
  w.Seconds(1);
  EXPECT_GT(e.magicT(), 0);
  EXPECT_GT(e.transform().localScale().x, 1);
  w.Seconds(1.2f);
  EXPECT_FALSE(e.gameObject().activeSelf());
  EXPECT_TRUE(fx->activeInHierarchy());
  EXPECT_EQ(fx->transform().parent(), nullptr);
}

}  // namespace
}  // namespace wyrm::test
