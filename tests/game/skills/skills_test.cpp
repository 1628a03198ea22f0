// The dragon's skills, aim and health: slots, firing permission, the hold
// and release handlers, the firing cadence, the aiming ray and its hits by
// tag, damage to death, and the view states around a waypoint arrival.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/anim/anim_system.h"
#include "engine/anim/animator.h"
#include "engine/anim/controller.h"
#include "engine/audio/audio.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_world.h"
#include "engine/scene/scene_file.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_system.h"
#include "game/enemies/enemy.h"
#include "game/flow/level_manager.h"
#include "game/ui/ui_manager.h"
#include "game/enemies/waypoint.h"
#include "game/props/cage.h"
#include "game/props/crate.h"
#include "game/props/tnt.h"
#include "game/utilities/register_utilities.h"
#include "tests/game/skills/dragon_rig.h"

namespace wyrm::game {
namespace {

using test::DragonRig;

// The physics step is the float 0.02, a hair under 1/50 s; one frame of
// exactly that length runs exactly one step.
constexpr float kStep = 0.02f;
// Timing tests use frames of 1/64 s, exact in binary: 0.5 s is 32 frames.
constexpr float kFrame = 1.f / 64.f;

// Covers the behaviours that the breath templates and the HUD name in their JSON. Worlds in this
// file that are put together purely in code pass an empty registration instead.
void RegisterTypes(TypeRegistry& r) {
  RegisterUITypes(r);
  RegisterRenderTypes(r);
  RegisterAudioTypes(r);
  RegisterUtilitiesTypes(r);  // the breaths' pitch
}

// A full-width bar over the bottom of a 1080x1920 screen.
constexpr const char* kHud = R"({"objects": [
    {"name": "Canvas", "layer": 5, "behaviours": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}, {"type": "EventSystem"}],
     "children": [{"name": "Button", "layer": 5, "behaviours": [
       {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "sizeDelta": [0, 300]}},
       {"type": "UIImage"}]}]}]})";

// Gives each test a rig that has already run one frame. Tests that need a value or object in place
// before the dragon's first frame, or that loop over cases which must not affect each other, build
// a TestWorld and DragonRig of their own.
class SkillsTest : public testing::Test {
 protected:
  SkillsTest() : tw(RegisterTypes, test::AssetsDir()), rig(tw) {
    AudioDesc audio;
    audio.output = AudioOutput::None;
    InstallAudio(*tw, audio);
    Steps(1);
  }

  Player& p() { return *rig.player; }
  // At 1/64 s a frame is shorter than a physics step of 0.02 s, so some frames run no step: 64
  // frames are one second but only about 50 steps. Tests that count rays step by kStep instead.
  void Steps(int n) { tw.Frames(n, kFrame); }
  // Only sets a flag. The events are raised when the finger's Update runs, so nothing happens
  // until the next frame is stepped.
  void Hold() { rig.finger->held = true; }
  void Release() {
    // Clearing the hold first means the release frame raises ClickedUp alone. The finger resets
    // its release flag itself, so one call gives one event.
    rig.finger->held = false;
    rig.finger->release = true;
  }
  /// Lets the enabling routine run to the point where the handlers are in.
  void EnableNow() {
    p().EnableSkillUse();
    // The handlers come in one second after the call. That is 64 frames, and the frame in which
    // the routine starts makes 65.
    Steps(65);
  }

  // Must stay declared before rig: members are built in declaration order, and the rig fills this
  // world in its constructor.
  test::TestWorld tw;
  DragonRig rig;
};

// --- skill slots ---

TEST_F(SkillsTest, SlotsAreSizedFromTheLevelHalfASecondAfterStartAndFullOnlyAtEquality) {
  for (int count : {1, 4}) {
    test::TestWorld world({}, test::AssetsDir());
    DragonRig r(world);
    // Set before the first frame, so the value is ready when the dragon asks for it half a second
    // after its start.
    r.elementCount = count;
    world.Frames(1, kStep);
    Player& d = *r.player;
    EXPECT_TRUE(d.AreSlotsFull()) << "0 of 0 before the count arrives";
    // With the first frame this makes 0.42 s, still short of the half second. The 0.12 s below
    // bring it to 0.54 s, just past it.
    world.Seconds(0.4f, kStep);
    EXPECT_EQ(d.skillSlots, 0) << count;
    world.Seconds(0.12f, kStep);
    EXPECT_EQ(d.skillSlots, count);
    EXPECT_FALSE(d.AreSlotsFull());
    for (int i = 0; i < count; ++i) d.FillSkillSlots();
    EXPECT_TRUE(d.AreSlotsFull()) << count;
    // One fill too many: with four slots, 5 is not equal to 4, so the slots no longer count as
    // full.
    d.FillSkillSlots();
    EXPECT_FALSE(d.AreSlotsFull()) << "equality, not at-least";
  }
}

// --- choosing a skill ---

TEST_F(SkillsTest, ActivationHidesEveryEffectSetsTheSkillAndPicksTheMouthPart) {
  struct Case {
    Skills skill;
    bool robot;
  };
  const Case cases[] = {{Skills::Fire, false},  {Skills::Acid, false},     {Skills::Ice, false},
                        {Skills::Electric, true}, {Skills::Teeth, false}, {Skills::StoneGaze, false},
                        {Skills::Magic, false}, {Skills::Laser, true},     {Skills::Sonic, false}};
  for (const Case& c : cases) {
    // All nine are switched on, the one about to be chosen included. Choosing a skill must hide
    // that one too; it is shown only by a hold.
    for (int i = 0; i < kSkillCount; ++i) rig.Effect(static_cast<Skills>(i))->SetActive(true);
    p().SetSelectedSkillFromButton(c.skill);
    EXPECT_EQ(p().activeSkill, c.skill);
    EXPECT_EQ(p().robotActive(), c.robot) << static_cast<int>(c.skill);
    EXPECT_EQ(p().fleshActive(), !c.robot);
    for (int i = 0; i < kSkillCount; ++i) EXPECT_FALSE(rig.Effect(static_cast<Skills>(i))->activeSelf());
  }
  // There are nine skills, so 12 is out of range, and the last accepted choice from the loop has
  // to remain.
  p().SetSelectedSkillFromButton(static_cast<Skills>(12));
  EXPECT_EQ(p().activeSkill, Skills::Sonic) << "a number outside the skills is refused";
}

// --- firing permission ---

TEST_F(SkillsTest, FiringIsEnabledExactlyOneSecondAfterAHandBackAndNeverInThirdPerson) {
  // Both cameras are set as a flight would leave them, so the hand-back has to flip each one for
  // the checks below to pass.
  rig.look->SetEnabled(false);
  rig.follower->SetEnabled(true);
  // Any number but 1 would not do as well as a later waypoint here: the hand-back at the first one
  // is ignored, as the next test shows.
  p().currentWaypointNumber = 2;
  p().NormalControls();
  EXPECT_EQ(rig.UiCalls(RouteUi::FadeInHealthBar), 1);
  Steps(1);
  EXPECT_FALSE(rig.follower->enabled());
  EXPECT_TRUE(rig.rig->enabled());
  // Frames 2 to 64: exactly one second has passed and nothing may be enabled yet. Frame 65 turns
  // on the permission and the look controller.
  Steps(63);
  EXPECT_FALSE(p().skillUseEnabled());
  EXPECT_FALSE(rig.look->enabled());
  Steps(1);
  EXPECT_TRUE(p().skillUseEnabled()) << "one frame plus 1 s after the hand-back";
  EXPECT_TRUE(rig.look->enabled());
  EXPECT_EQ(rig.Events().ClickHold.size(), 0u) << "the handlers follow a second later";
  // The second delay is pinned the same way: 63 frames without handlers, then the 64th adds both.
  // Counted from the hand-back, that is frame 129.
  Steps(63);
  EXPECT_EQ(rig.Events().ClickHold.size(), 0u);
  Steps(1);
  EXPECT_EQ(rig.Events().ClickHold.size(), 1u);
  EXPECT_EQ(rig.Events().ClickedUp.size(), 1u);

  p().SwitchStates(false);
  EXPECT_TRUE(p().tpsState);
  EXPECT_TRUE(p().skillUseEnabled()) << "the third-person switch leaves the permission alone";
  // The permission is on and the handlers are in, so the hold does reach the dragon. It is the
  // third-person state that has to refuse it.
  Hold();
  Steps(5);
  EXPECT_FALSE(p().isUsingSkill);
  EXPECT_FALSE(rig.Effect(Skills::Fire)->activeSelf());
}

TEST_F(SkillsTest, NormalControlsAtTheFirstWaypointDoesNothing) {
  p().currentWaypointNumber = 1;
  rig.follower->SetEnabled(true);
  p().NormalControls();
  // Longer than both one-second delays together, so a permission or handler that came in late
  // would still be caught.
  tw.Seconds(2.5f, kFrame);
  EXPECT_EQ(rig.UiCalls(RouteUi::FadeInHealthBar), 0);
  EXPECT_TRUE(rig.follower->enabled());
  EXPECT_FALSE(p().skillUseEnabled());
  EXPECT_EQ(rig.Events().ClickHold.size(), 0u);
}

TEST_F(SkillsTest, HandlersAreSubscribedAtMostOnceAndNoneStayAfterDisableUnsubscribeOrDestroy) {
  p().EnableSkillUse();
  // Two enabling routines are now pending at the same time, and the call after the wait comes when
  // the handlers are already in. Neither may add a second pair, because each hold would then be
  // handled twice.
  p().EnableSkillUse();
  tw.Seconds(1.5f, kFrame);
  p().EnableSkillUse();
  tw.Seconds(1.5f, kFrame);
  EXPECT_EQ(rig.Events().ClickHold.size(), 1u);
  EXPECT_EQ(rig.Events().ClickedUp.size(), 1u);

  p().DisableSkillUse();
  // Checked without stepping a frame: disabling takes the handlers out during the call itself.
  EXPECT_EQ(rig.Events().ClickHold.size(), 0u);
  EXPECT_EQ(rig.Events().ClickedUp.size(), 0u);
  EXPECT_FALSE(p().skillUseEnabled());

  EnableNow();
  p().Unsubscribe();
  // The sizes are unsigned, so the sum is zero only if both lists are empty.
  EXPECT_EQ(rig.Events().ClickHold.size() + rig.Events().ClickedUp.size(), 0u);
  p().Unsubscribe();  // nothing left to remove

  EnableNow();
  // Handlers added by someone else in the same way are taken out too.
  rig.Events().ClickHold.Add(&p(), &Player::FireSkill);
  // The handlers are bound to this player, so one left behind would be called on an object that is
  // gone. The frame after Destroy lets the removal happen.
  tw->Destroy(p().gameObject());
  Steps(1);
  EXPECT_EQ(rig.Events().ClickHold.size(), 0u);
  EXPECT_EQ(rig.Events().ClickedUp.size(), 0u);
}

// --- hold and release ---

TEST_F(SkillsTest, HoldShowsTheEffectAndReleasePutsItAwayOnItsSchedule) {
  struct Case {
    Skills skill;
    int hiddenAfterFrames;  // frames after the release frame
    bool shrinks;
  };
  // 0.5 s is 32 frames; "next frame" is one; Teeth goes in the release frame.
  const Case cases[] = {{Skills::Fire, 32, true},   {Skills::Acid, 1, true},      {Skills::Ice, 32, true},
                        {Skills::Electric, 32, true}, {Skills::Teeth, 0, false},  {Skills::StoneGaze, 32, true},
                        {Skills::Magic, 32, true},  {Skills::Laser, 32, true},    {Skills::Sonic, 1, true}};
  EnableNow();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.skill));
    p().SetSelectedSkillFromButton(c.skill);
    GameObject& fx = *rig.Effect(c.skill);
    Hold();
    Steps(2);
    EXPECT_TRUE(fx.activeSelf());
    EXPECT_TRUE(p().isUsingSkill);
    EXPECT_TRUE(p().drawRays());
    Release();
    // This frame raises ClickedUp and counts as frame 0 of the put-away; the numbers in the table
    // start after it.
    Steps(1);
    EXPECT_FALSE(p().isUsingSkill);
    EXPECT_FALSE(p().drawRays());
    // Teeth is hidden in the release frame without a shrink, so the timed checks below do not
    // apply to it.
    if (c.hiddenAfterFrames == 0) {
      EXPECT_FALSE(fx.activeSelf());
      EXPECT_EQ(fx.transform().localScale(), Vec3(1));
      continue;
    }
    // Stops one frame short. For Acid and Sonic this steps no frames at all, so they are checked
    // right after the release frame.
    Steps(c.hiddenAfterFrames - 1);
    EXPECT_TRUE(fx.activeSelf()) << "still out one frame before its put-away";
    // The 0.3 s shrink takes about 19 frames, so at frame 31 it is over for the half-second
    // skills. Acid and Sonic are hidden after one frame, before there is anything to measure, and
    // are left out by the frame count.
    if (c.shrinks && c.hiddenAfterFrames > 15) {
      EXPECT_LT(fx.transform().localScale().x, 0.01f) << "shrunk by 0.3 s";
    }
    Steps(1);
    EXPECT_FALSE(fx.activeSelf());
    EXPECT_EQ(fx.transform().localScale(), Vec3(1)) << "back at full scale for the next show";
    // For the skills hidden after one frame, a shrink still running would go on for about 18 more
    // frames. 25 frames see it to its end, so a late write to the scale would show.
    Steps(25);
    EXPECT_EQ(fx.transform().localScale(), Vec3(1)) << "a shrink still under way must not undo the reset";
  }
}

TEST_F(SkillsTest, ChangingSkillWhileFiringHidesTheOldEffectAndTheReleaseStopsTheNewOne) {
  EnableNow();
  p().SetSelectedSkillFromButton(Skills::Fire);
  Hold();
  Steps(2);
  // The finger stays down across the change. The old effect is hidden by the call itself, and the
  // new one appears with the next frame's hold event.
  p().SetSelectedSkillFromButton(Skills::Ice);
  EXPECT_FALSE(rig.Effect(Skills::Fire)->activeSelf());
  Steps(1);
  EXPECT_TRUE(rig.Effect(Skills::Ice)->activeSelf());
  Release();
  // The release frame and 19 more, about 0.3 s, so the shrink has just finished. The 13 frames
  // below complete the 32 after which the effect is hidden.
  Steps(20);
  EXPECT_LT(rig.Effect(Skills::Ice)->transform().localScale().x, 0.01f) << "the new skill's put-away runs";
  // A put-away started for the old skill would have shrunk this effect as well, so its full scale
  // shows that only the skill active at the release was put away.
  EXPECT_EQ(rig.Effect(Skills::Fire)->transform().localScale(), Vec3(1)) << "the old skill's put-away does not";
  Steps(13);
  EXPECT_FALSE(rig.Effect(Skills::Ice)->activeSelf());
  EXPECT_FALSE(rig.Effect(Skills::Fire)->activeSelf());
}

TEST_F(SkillsTest, APressDuringThePutAwayLetsItFinishThenTheNextHoldShowsTheEffectAtFullScale) {
  EnableNow();
  p().SetSelectedSkillFromButton(Skills::Fire);
  GameObject& fx = *rig.Effect(Skills::Fire);
  Hold();
  Steps(2);
  Release();
  Steps(1);  // the release frame: the put-away starts
  Steps(15);
  Hold();
  Steps(16);  // 31 frames after the release: the put-away is still pending
  // The new hold is accepted at once, while the effect still belongs to the old put-away. For a
  // short time the flag is therefore true over an effect that is shrunk and about to be hidden.
  EXPECT_TRUE(p().isUsingSkill);
  EXPECT_TRUE(fx.activeSelf());
  EXPECT_LT(fx.transform().localScale().x, 0.01f) << "the press does not cancel the shrink";
  // Frame 32 after the release, where the pending put-away ends.
  Steps(1);
  EXPECT_FALSE(fx.activeSelf()) << "hidden at 0.5 s although the finger is down";
  EXPECT_EQ(fx.transform().localScale(), Vec3(1));
  Steps(1);
  EXPECT_TRUE(fx.activeSelf()) << "shown again by the next hold event";
  // Long enough for any remainder of the old shrink to have spoiled the scale of the effect now
  // showing.
  Steps(30);
  EXPECT_TRUE(fx.activeSelf());
  EXPECT_EQ(fx.transform().localScale(), Vec3(1));
}

TEST_F(SkillsTest, AReleaseAfterARefusedHoldStillPutsTheActiveEffectAway) {
  struct Case {
    Skills skill;
    int hiddenAfterFrames;  // frames after the release frame
  };
  const Case cases[] = {{Skills::Fire, 32}, {Skills::Acid, 1}, {Skills::Teeth, 0}, {Skills::Laser, 32}};
  EnableNow();
  p().SwitchStates(false);  // third person: every hold is refused
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.skill));
    p().SetSelectedSkillFromButton(c.skill);
    GameObject& fx = *rig.Effect(c.skill);
    // Has to come after the skill is chosen, because that hides every effect, and a refused hold
    // would not show it again.
    fx.SetActive(true);  // out, though no hold was accepted
    Hold();
    Steps(2);
    EXPECT_FALSE(p().isUsingSkill);
    Release();
    Steps(1);
    // Teeth is already hidden in the release frame, so it goes straight to the final checks.
    if (c.hiddenAfterFrames > 0) {
      Steps(c.hiddenAfterFrames - 1);
      EXPECT_TRUE(fx.activeSelf());
      Steps(1);
    }
    EXPECT_FALSE(fx.activeSelf());
    EXPECT_EQ(fx.transform().localScale(), Vec3(1));
  }
}

// --- the breath effects ---

TEST_F(SkillsTest, TheNineBreathTemplatesBuildAndEachShowsSomething) {
  // These are file names and differ from the rig's effect names, for example electricity and
  // stone_gaze.
  const char* files[] = {"fire", "acid", "ice", "electricity", "teeth", "stone_gaze", "magic", "laser", "sonic"};
  for (const char* f : files) {
    auto made = tw->Instantiate(std::string("templates/breath/") + f + ".json");
    ASSERT_TRUE(made.ok()) << f << ": " << made.error();
    std::vector<ParticleSystem*> systems;
    std::vector<MeshRenderer*> meshes;
    made.value()->GetComponentsInChildren(systems);
    made.value()->GetComponentsInChildren(meshes);
    EXPECT_FALSE(systems.empty()) << f;
    // The names are wrapped in std::string because comparing two char pointers would compare
    // addresses and not text. The other five templates are only required to have particles.
    if (std::string(f) == "electricity" || std::string(f) == "teeth" || std::string(f) == "laser" ||
        std::string(f) == "sonic") {
      EXPECT_FALSE(meshes.empty()) << f << " has a shape of its own";
    }
  }
  Steps(5);
  // The missing first letter lets one search find both "Error" and "error". The five frames before
  // it also bring in anything logged while the effects run.
  EXPECT_EQ(tw->log().CountCaptured("rror"), 0);
}

TEST_F(SkillsTest, AnEffectShownAgainStartsWithoutTheLastBreathsParticles) {
  auto made = tw->Instantiate("templates/breath/fire.json", &p().transform());
  ASSERT_TRUE(made.ok()) << made.error();
  // Takes the place of the rig's empty Fire object, so the hold and the put-away below act on real
  // particles.
  p().fireBreathEffects = made.value()->ref();
  ParticleSystem* flame = made.value()->GetComponentInChildren<ParticleSystem>();
  ASSERT_NE(flame, nullptr);
  // Hides the new effect first, so that it is the hold that shows it and starts the flame.
  p().StopAllEffects();
  EnableNow();
  p().SetSelectedSkillFromButton(Skills::Fire);
  Hold();
  // 20 steps of 0.02 s give the flame 0.4 s to fill up. That count is the measure for the second
  // showing.
  tw.Frames(20, kStep);
  const int full = flame->particleCount();
  EXPECT_GT(full, 20);
  Release();
  // 0.6 s, past the half-second put-away, so the effect has been hidden before it is shown again.
  tw.Frames(30, kStep);
  ASSERT_FALSE(made.value()->activeSelf());
  Hold();
  tw.Frames(2, kStep);
  EXPECT_TRUE(made.value()->activeSelf());
  // Particles kept from the last breath would put the count near full after only two frames. The
  // check above zero makes sure that the flame did start again.
  EXPECT_LT(flame->particleCount(), full / 2);
  EXPECT_GT(flame->particleCount(), 0);
}

// --- the firing cadence ---

TEST_F(SkillsTest, ShotCadenceOverTwoSecondsOfHolding) {
  struct Case {
    Skills skill;
    float shootRate;
    int stepsBetweenRays;  // the first step strictly after last tick + shootRate
  };
  const Case cases[] = {
      {Skills::Fire, 0.5f, 1},   // every step, whatever the rate
      {Skills::Laser, 0.02f, 1},
      {Skills::Teeth, 0.5f, 26},  // 25 steps are a hair short of 0.5 s
      {Skills::Teeth, 0.25f, 13},
      {Skills::Teeth, 0.02f, 2},  // a step exactly at last + rate does not tick
      {Skills::Teeth, 1.f, 51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.skill) << " at " << c.shootRate);
    test::TestWorld world({}, test::AssetsDir());
    DragonRig r(world);
    // The crate stands in the ray and counts its hits, so a change in the count marks a step on
    // which a ray was fired.
    GameObject& crate = r.Target("Crate", 10, Crate::kTag);
    Crate* counter = crate.AddComponent<Crate>();
    world.Frames(1, kStep);
    Player& d = *r.player;
    d.shootRate = c.shootRate;
    d.SetSelectedSkillFromButton(c.skill);
    d.EnableSkillUse();
    // Past the one-second enabling delay, with some margin.
    world.Seconds(1.3f, kStep);
    r.finger->held = true;
    world.Frames(1, kStep);  // the hold is taken in this frame's update
    std::vector<int> rays;
    // 100 steps of 0.02 s are the two seconds of holding. The count is compared around each single
    // step, so the list holds exact step numbers.
    for (int step = 0; step < 100; ++step) {
      int before = counter->hits;
      world.Frames(1, kStep);
      if (counter->hits != before) rays.push_back(step);
    }
    // The shot clock runs whether or not the finger is down, so the first ray can fall on any of
    // the first k steps and the total varies by one. With k = 26, a first ray at step 0 gives 0,
    // 26, 52 and 78, while one at step 25 gives only 25, 51 and 77. With k = 1 both bounds are
    // 100.
    const int k = c.stepsBetweenRays;
    EXPECT_GE(static_cast<int>(rays.size()), 100 / k);
    EXPECT_LE(static_cast<int>(rays.size()), (100 + k - 1) / k);
    ASSERT_FALSE(rays.empty());
    EXPECT_LT(rays.front(), k) << "the first ray comes at the clock's next tick";
    for (size_t i = 1; i < rays.size(); ++i) EXPECT_EQ(rays[i] - rays[i - 1], k);
  }
}

TEST_F(SkillsTest, NoRaysOutsideTheGamePhaseOrWithoutAHold) {
  GameObject& crate = rig.Target("Crate", 10, Crate::kTag);
  Crate* counter = crate.AddComponent<Crate>();
  EnableNow();
  Steps(10);
  EXPECT_EQ(counter->hits, 0) << "not holding";
  rig.gameState = false;
  Hold();
  Steps(10);
  EXPECT_EQ(counter->hits, 0) << "not in the game phase";
  // Only the phase changes here; the finger has been down since before, and the hold must start to
  // fire without a new press.
  rig.gameState = true;
  // Frames of one physics step each, so ten frames give ten rays. This relies on Fire being the
  // skill active from the start, as it fires on every step.
  tw.Frames(10, kStep);
  EXPECT_EQ(counter->hits, 10) << "one ray per physics step";
}

// --- the aiming ray ---

TEST_F(SkillsTest, TheRayIgnoresLayerEightAndHonoursBreathDistance) {
  struct Blocker {
    float z;
    int layer;
  };
  struct Case {
    const char* what;
    float targetZ;
    int targetLayer;
    std::vector<Blocker> blockers;
    bool hit;
  };
  // The boxes are half a unit deep, so the front face is 0.25 nearer than the centre: 48.75 for
  // the target at 49, within the reach of 50, and 51.75 for the one at 52, beyond it.
  const Case cases[] = {
      {"in reach", 10, 0, {}, true},
      {"just inside the reach", 49, 0, {}, true},
      {"beyond the reach", 52, 0, {}, false},
      {"behind an aim-through object", 10, 0, {{5, 8}}, true},
      {"behind a solid object", 10, 0, {{5, 0}}, false},
      {"behind an Ignore Raycast object (only 8 is left out)", 10, 0, {{5, 2}}, false},
      {"on the aim-through layer", 10, 8, {}, false},
      {"behind two aim-through objects", 30, 0, {{5, 8}, {20, 8}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestWorld world({}, test::AssetsDir());
    DragonRig r(world);
    Crate* target = r.Target("Target", c.targetZ, Crate::kTag, c.targetLayer).AddComponent<Crate>();
    int n = 0;
    // The counter keeps the names apart when a case has two blockers.
    for (const Blocker& b : c.blockers) r.Target("Blocker" + std::to_string(n++), b.z, "Untagged", b.layer);
    world.Frames(1, kStep);
    r.player->EnableSkillUse();
    world.Seconds(1.1f, kStep);
    r.finger->held = true;
    world.Frames(5, kStep);
    EXPECT_EQ(target->hits > 0, c.hit);
  }
}

TEST_F(SkillsTest, TheRayStartsAtTheAnchorLowerForAcidElectricAndLaserAndFollowsTheLastSnapshot) {
  struct Case {
    Skills skill;
    float y;
  };
  const Case cases[] = {{Skills::Fire, 2.f}, {Skills::Acid, 1.5f}, {Skills::Electric, 1.5f},
                        {Skills::Laser, 1.5f}, {Skills::Teeth, 2.f}, {Skills::Sonic, 2.f}};
  for (const Case& c : cases) {
    p().SetSelectedSkillFromButton(c.skill);
    // Has to be called for each skill, since choosing one does not move the origin. The anchor is
    // at height 2, and the three lower skills start 0.5 below it.
    p().SetRaycastOrigin();
    EXPECT_FLOAT_EQ(p().rayOrigin.y, c.y) << static_cast<int>(c.skill);
  }
  p().SetSelectedSkillFromButton(Skills::Fire);
  p().SetRaycastOrigin();
  // A new snapshot for the laser would be at 1.5, so a value of 2 shows that the one taken for
  // Fire is still in use.
  p().SetSelectedSkillFromButton(Skills::Laser);
  EXPECT_FLOAT_EQ(p().rayOrigin.y, 2.f) << "choosing a skill does not retake the snapshot";
}

TEST_F(SkillsTest, TheBeamMarkersArePlacedOnceAtStartFromTheOriginStraightAheadAndDown) {
  test::TestWorld world({}, test::AssetsDir());
  DragonRig r(world);
  GameObject& from = world->CreateObject("Origin");
  from.transform().SetPosition(Vec3(1, 3, 4));
  GameObject& start = world->CreateObject("Start");
  GameObject& end = world->CreateObject("End");
  GameObject& blasts = world->CreateObject("Blasts");
  Player& d = *r.player;
  // The references must be set before the first frame, because the markers are placed once, at the
  // start.
  d.origin = from.ref();
  d.startMark = start.ref();
  d.endMark = end.ref();
  d.blastEffectsParent = blasts.ref();
  world.Frames(1, kStep);
  // From the origin (1, 3, 4) the end keeps x, adds the reach to z, 4 + 50 = 54, and takes -10 as
  // its height outright, not 10 below the origin.
  const Vec3 p(1, 3, 4), e(1, -10, 54);  // reach 50 along world z, down to -10
  EXPECT_EQ(start.transform().position(), p);
  EXPECT_EQ(blasts.transform().position(), p);
  EXPECT_NEAR(glm::distance(end.transform().position(), e), 0.f, 1e-4f);
  EXPECT_LT(glm::degrees(glm::angle(blasts.transform().rotation())), 1.1f) << "within about a degree of unrotated";

  // Moves the source far away, so a marker that was placed again in the next three frames would be
  // seen to follow.
  from.transform().SetPosition(Vec3(20, 0, 0));
  world.Frames(3, kStep);
  EXPECT_EQ(start.transform().position(), p) << "placed once";
  EXPECT_NEAR(glm::distance(end.transform().position(), e), 0.f, 1e-4f);
}

TEST_F(SkillsTest, TheRayFollowsTheCameraWhateverTheDragonsPose) {
  // The fly-in leaves the dragon pitched and turned; the ray still goes
  // where the camera looks, and turns only with the camera.
  Crate* ahead = rig.Target("Ahead", 10, Crate::kTag).AddComponent<Crate>();
  GameObject& side = rig.Target("Side", 0, Crate::kTag);
  side.transform().SetPosition(Vec3(10, 2, 0));
  Crate* aside = side.AddComponent<Crate>();
  // Turned by 90 degrees, the dragon faces the crate at the side. A ray that followed the body
  // would hit that one and miss the crate ahead.
  p().transform().SetEulerAngles(Vec3(-12, 90, 5));
  EnableNow();
  Hold();
  Steps(3);
  EXPECT_GT(ahead->hits, 0);
  EXPECT_EQ(aside->hits, 0);
  // Kept so that the crate ahead can be shown to take no further hit once the camera has turned
  // away.
  const int aheadHits = ahead->hits;
  rig.rig->transform().SetEulerAngles(Vec3(0, 90, 0));
  rig.look->CaptureFromCamera();  // the look controller holds the camera
  Steps(3);
  EXPECT_EQ(ahead->hits, aheadHits);
  EXPECT_GT(aside->hits, 0);
}

/// Counts the overlay's vertices late in the frame, before it is cleared.
class OverlayProbe : public Behaviour {
  WYRM_BEHAVIOUR(OverlayProbe, Behaviour)
 public:
  void LateUpdate() override {
    // Runs in LateUpdate so that what was drawn during the frame's updates is counted. Without a
    // render world the last count stays, which is zero at first.
    if (RenderWorld* rw = RenderWorld::Find(world())) vertices = rw->overlay().vertices().size();
  }
  size_t vertices = 0;
};

TEST_F(SkillsTest, DebugRaysAreDrawnOverTheScreenOrLoggedWithoutACamera) {
  p().drawDebugRays = true;
  EnableNow();
  Hold();
  tw.Frames(2, kStep);
  // The text is matched in full, so the log must give the ray from the anchor at height 2 to 50
  // units ahead with two decimals.
  EXPECT_GE(tw->log().CountCaptured("aim ray (0.00, 2.00, 0.00) -> (0.00, 2.00, 50.00)"), 1) << "no camera: logged";

  GameObject& cam = tw->CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  // Set off to the side and above: seen from the ray's own start, the ray would shrink to a point
  // on the screen and give no visible line.
  cam.transform().SetPosition(Vec3(4, 6, -8));
  cam.transform().LookAt(Vec3(0, 2, 20), kUp);
  cam.AddComponent<Camera>();
  OverlayProbe* probe = tw->CreateObject("Probe").AddComponent<OverlayProbe>();
  // Removes the lines logged before there was a camera, so the zero below speaks only for the
  // frames after it.
  tw->log().ClearCaptured();
  tw.Frames(2, kStep);
  EXPECT_GE(probe->vertices, 4u) << "a quad along the ray";
  EXPECT_EQ(tw->log().CountCaptured("aim ray"), 0);
  p().drawDebugRays = false;
  tw.Frames(1, kStep);
  EXPECT_EQ(probe->vertices, 0u);
}

// --- hits by tag ---

TEST_F(SkillsTest, EachTagReachesItsHandlerWithTheActiveSkill) {
  GameObject& enemyObject = rig.Target("Enemy", 10, "Enemy");
  Enemy* enemy = enemyObject.AddComponent<Enemy>();
  GameObject& crateObject = rig.Target("Crate", 10, "Crate");
  Crate* crate = crateObject.AddComponent<Crate>();
  GameObject& crateFire = tw->CreateObject("Crate Fire", &crateObject.transform());
  // Off at first, so that its being on later can only come from the hit.
  crateFire.SetActive(false);
  crate->burnFx = Ref<GameObject>(&crateFire);
  GameObject& barrel = rig.Target("Barrel", 10, "TNT");
  GameObject& charge = tw->CreateObject("Charge", &barrel.transform());
  TNT* tnt = charge.AddComponent<TNT>();  // on a child of the tagged object
  GameObject& cageObject = rig.Target("Cage", 10, "Cage");
  Cage* cage = cageObject.AddComponent<Cage>();
  std::vector<GameObject*> all = {&enemyObject, &crateObject, &barrel, &cageObject};
  // One frame with all the targets active, so that each is started before aimAt begins to switch
  // them on and off.
  Steps(1);
  EnableNow();
  p().SetSelectedSkillFromButton(Skills::Magic);

  auto aimAt = [&](GameObject* target) {
    // All four stand at the same spot in the ray, so only the one under test may be active, or it
    // would be hidden by another.
    for (GameObject* o : all) o->SetActive(o == target);
    Hold();
    Steps(2);
    // Clears the flag without calling Release, so no ClickedUp is raised between the targets.
    rig.finger->held = false;
    Steps(1);
  };
  aimAt(&enemyObject);
  EXPECT_EQ(enemy->currentHitPoints, enemy->hitPoints - 1);
  aimAt(&crateObject);
  EXPECT_TRUE(crateFire.activeSelf()) << "magic burns a crate";
  aimAt(&barrel);
  // The tag is on the barrel and the charge on its child, so the search has to go down from the
  // tagged object.
  EXPECT_TRUE(tnt->reacted());
  aimAt(&cageObject);
  EXPECT_TRUE(cage->rescued());
}

TEST_F(SkillsTest, HitsOnTaggedObjectsWithoutALiveBehaviourOrOnOtherTagsDoNothing) {
  struct Case {
    const char* what;
    const char* tag;
    bool addCrate;
    bool destroyCrate;
  };
  const Case cases[] = {
      {"crate tag, no crate", "Crate", false, false},
      {"crate tag, crate destroyed", "Crate", true, true},
      {"enemy tag, no enemy", "Enemy", false, false},
      {"barrel tag, no charge", "TNT", false, false},
      {"cage tag, no cage", "Cage", false, false},
      {"a crate under another tag", "Wall", true, false},
      {"a crate untagged", "Untagged", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestWorld world({}, test::AssetsDir());
    DragonRig r(world);
    GameObject& o = r.Target("Target", 10, c.tag);
    Crate* crate = c.addCrate ? o.AddComponent<Crate>() : nullptr;
    world.Frames(1, kStep);
    // Removes only the behaviour. The object, its tag and its collider stay, so the ray still hits
    // something tagged as a crate.
    if (c.destroyCrate) world->Destroy(*crate);
    r.player->EnableSkillUse();
    world.Seconds(1.1f, kStep);
    r.finger->held = true;
    world.Frames(5, kStep);
    // A destroyed crate must not be read through the old pointer, so that case is checked only by
    // the dragon still firing.
    if (crate && !c.destroyCrate) {
      EXPECT_EQ(crate->hits, 0);
    }
    EXPECT_TRUE(r.player->isUsingSkill) << "the ray went on without trouble";
  }
}

TEST_F(SkillsTest, TheHitObjectIsTheBodysObjectWhenTheColliderHasOneElseTheCollidersOwn) {
  // The tag and the charge are both looked up from the object that counts as hit. With a body that
  // is the root, and a charge on the shell is found below it; without one it is the shell, and a
  // charge on the root above is out of reach.
  struct Case {
    const char* what;
    bool bodyOnRoot;
    bool tagOnChild;
    bool chargeOnChild;  // else on the root
    bool explodes;
  };
  // A barrel whose collider sits on a child "Shell".
  const Case cases[] = {
      {"body on the tagged root", true, false, false, true},
      {"body on the tagged root, charge beside the shell", true, false, true, true},
      {"no body: the untagged shell is what was hit", false, false, false, false},
      {"no body, the shell tagged: its own charge", false, true, true, true},
      {"no body, the shell tagged, the charge on the root above it", false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestWorld world({}, test::AssetsDir());
    DragonRig r(world);
    GameObject& barrel = world->CreateObject("Barrel");
    barrel.SetTag(TNT::kTag);
    barrel.transform().SetPosition(Vec3(0, 2, 10));
    GameObject& shell = world->CreateObject("Shell", &barrel.transform());
    if (c.tagOnChild) shell.SetTag(TNT::kTag);
    shell.AddComponent<BoxCollider>()->size = Vec3(2, 2, 0.5f);
    // Kinematic, so that gravity does not pull the barrel out of the ray during the wait.
    if (c.bodyOnRoot) barrel.AddComponent<Rigidbody>()->SetKinematic(true);
    TNT* tnt = (c.chargeOnChild ? shell : barrel).AddComponent<TNT>();
    world.Frames(1, kStep);
    r.player->EnableSkillUse();
    world.Seconds(1.1f, kStep);
    r.finger->held = true;
    world.Frames(3, kStep);
    EXPECT_EQ(tnt->reacted(), c.explodes);
  }
}

TEST_F(SkillsTest, AHoldOverTheUIIsIgnoredButItsReleaseStillPutsTheEffectAway) {
  UISystem& ui = UISystem::Install(*tw);
  test::TestWorld& world = tw;
  auto desc = world->templates().ParseScene(kHud, "hud.json");
  ASSERT_TRUE(desc.ok()) << desc.error();
  ASSERT_TRUE(world->Build(desc.value().roots, nullptr, world->scenes().activeSceneId()).ok());
  GameObject* canvas = world->Find("Canvas");
  // The canvas is built after the dragon's first frame, so the references are handed over here.
  // The next test covers the dragon finding them by itself.
  p().mEventSystem = Ref<EventSystem>(canvas->GetComponent<EventSystem>());
  p().mRaycaster = Ref<GraphicRaycaster>(canvas->GetComponent<GraphicRaycaster>());
  EnableNow();
  // The bar covers heights 0 to 300 of the screen, so 100 lies on it and 1500 well above it.
  const Vec2 onButton(540, 100), offButton(540, 1500);

  ui.SetPointerOverride(PointerState{onButton, true, true, false});
  rig.Effect(Skills::Fire)->SetActive(true);  // out from an earlier breath
  Hold();
  Steps(3);
  EXPECT_TRUE(p().CheckIfOnUI());
  EXPECT_FALSE(p().isUsingSkill);
  EXPECT_FALSE(p().drawRays());

  // The finger has been down all along and only the pointer moves, so the test is made on each
  // hold event and not just on the first press.
  ui.SetPointerOverride(PointerState{offButton, false, true, false});
  Steps(2);
  EXPECT_TRUE(p().isUsingSkill) << "the hold fires once the finger is off every element";

  ui.SetPointerOverride(PointerState{onButton, false, true, false});
  rig.finger->held = false;
  p().isUsingSkill = false;
  Hold();
  Steps(1);
  // A hold over the UI is ignored altogether: it neither arms the rays nor disarms them, and an
  // earlier accepted hold stays in force until the release.
  EXPECT_TRUE(p().drawRays()) << "still armed from the earlier accepted hold";
  Release();
  // The release frame and the 32 frames of the default skill's half-second put-away.
  Steps(33);
  EXPECT_FALSE(rig.Effect(Skills::Fire)->activeSelf()) << "the release is not filtered";
}

TEST_F(SkillsTest, WithoutDesignerReferencesTheScenesEventSystemIsUsed) {
  // The same, with the references left unset and the canvas in the scene
  // before the dragon's first frame.
  test::TestWorld world(RegisterTypes, test::AssetsDir());
  UISystem& ui = UISystem::Install(*world);
  auto desc = world->templates().ParseScene(kHud, "hud.json");
  ASSERT_TRUE(desc.ok()) << desc.error();
  ASSERT_TRUE(world->Build(desc.value().roots, nullptr, world->scenes().activeSceneId()).ok());
  // Comes after the canvas, because the dragon looks for the event system and the raycaster in its
  // first frame.
  DragonRig r(world);
  world.Frames(1, kFrame);
  EXPECT_TRUE(r.player->mEventSystem);
  EXPECT_TRUE(r.player->mRaycaster);
  ui.SetPointerOverride(PointerState{Vec2(540, 100), false, true, false});
  // A frame has to pass before the new pointer position is used, so each override is followed by
  // one.
  world.Frames(1, kFrame);
  EXPECT_TRUE(r.player->CheckIfOnUI());
  ui.SetPointerOverride(PointerState{Vec2(540, 1500), false, true, false});
  world.Frames(1, kFrame);
  EXPECT_FALSE(r.player->CheckIfOnUI());
}

// --- health and death ---

TEST_F(SkillsTest, DamageToDeathFailsTheLevelOnceAndLaterHitsChangeNothing) {
  struct Hit {
    int amount;
    int left;
    bool dead;
  };
  struct Case {
    const char* what;
    std::vector<Hit> hits;
  };
  // Negative amounts heal and may go past the total of 100, as in 100 + 20 = 120. Points may also
  // go below zero, and they are not brought back to it: 10 - 30 = -20. After the death neither a
  // blow nor a heal changes them.
  const Case cases[] = {
      {"three of 30 then a fourth", {{30, 70, false}, {30, 40, false}, {30, 10, false}, {30, -20, true}, {30, -20, true}}},
      {"exactly the remaining points", {{60, 40, false}, {40, 0, true}, {5, 0, true}}},
      {"one blow past zero", {{250, -150, true}, {250, -150, true}}},
      {"a zero blow", {{0, 100, false}, {100, 0, true}}},
      {"a heal, then the blows", {{-20, 120, false}, {120, 0, true}, {-50, 0, true}}},
      {"the largest blow", {{std::numeric_limits<int>::max(), 100 - std::numeric_limits<int>::max(), true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestWorld world({}, test::AssetsDir());
    DragonRig r(world);
    GameObject& wp = world->CreateObject("Waypoint");
    Waypoint* waypoint = wp.AddComponent<Waypoint>();
    // Placed under the waypoint, since the dragon's death stops the group of the waypoint it is
    // at.
    GameObject& body = world->CreateObject("Soldier", &wp.transform());
    Animator* moves = body.AddComponent<Animator>();
    moves->SetController(world->assets().Load<AnimatorController>("anim/soldier/knight.controller.json").value());
    Enemy* soldier = body.AddComponent<Enemy>();
    soldier->animator = Ref<Animator>(moves);
    world.Frames(1, kStep);
    Player& d = *r.player;
    // Names the waypoint made above as the current one. With 0 there would be no group to stop.
    d.currentWaypointNumber = 1;
    d.EnableSkillUse();
    world.Seconds(1.1f, kStep);
    int healthUpdates = 0;
    for (const Hit& h : c.hits) {
      // Read before the blow, so that the fatal one still counts as a bar update. In the first
      // case five hits give four updates.
      const bool wasDead = d.dead();
      d.TakeDamage(h.amount);
      EXPECT_EQ(d.currentHitPoints, h.left);
      EXPECT_EQ(d.dead(), h.dead);
      if (!wasDead) ++healthUpdates;
    }
    EXPECT_EQ(r.levelFailedCalls, 1);
    EXPECT_EQ(r.UiCalls(RouteUi::UpdatePlayerHealth), healthUpdates) << "no bar update after the death";
    // Time for the soldier's animator to reach its stopped state.
    world.Seconds(0.5f, kStep);
    EXPECT_TRUE(moves->IsInState(AnimParam("Stopped"))) << "the waypoint's group stops fighting";
    (void)waypoint;
    EXPECT_FALSE(d.skillUseEnabled());
    EXPECT_FALSE(r.look->enabled());
    EXPECT_FALSE(r.tongueAnimator->enabled());
    // The handlers are still subscribed, so this hold does arrive. It has to be refused because
    // the dragon is dead.
    r.finger->held = true;
    world.Frames(3, kStep);
    EXPECT_FALSE(d.isUsingSkill) << "holds no longer fire";
    EXPECT_EQ(r.Events().ClickHold.size(), 1u) << "the handlers stay subscribed";
  }
}

TEST_F(SkillsTest, DeathBeforeTheFirstLandingStopsNoWaypointAndAPendingHandBackDoesNotReviveFiring) {
  p().currentWaypointNumber = 0;
  p().TakeDamage(1000);
  EXPECT_EQ(rig.levelFailedCalls, 1);
  // A hand-back at a later waypoint would normally enable firing. It is used so that only the
  // death can be what prevents it.
  p().currentWaypointNumber = 2;
  p().NormalControls();
  tw.Seconds(2.5f, kFrame);
  EXPECT_FALSE(p().skillUseEnabled());
  p().TakeDamage(-50);
  // 100 - 1000 = -900, and the heal of 50 leaves it there.
  EXPECT_EQ(p().currentHitPoints, -900) << "a dead dragon is not healed";
}

TEST_F(SkillsTest, ADeathBeforeTheFirstPersonSwitchLeavesTheLookControllerOff) {
  // A flight under way when the dragon dies still lands and starts the
  // switch; the dead dragon keeps the travel view.
  p().GoThirdPersonCamera();
  rig.look->SetEnabled(false);
  rig.follower->SetEnabled(true);
  p().StartRoutine(p().GoFirstPersonCameraRoutine());
  // Five frames are about 0.08 s, so the death falls inside the 0.25 s that the switch waits
  // before it moves the rig.
  Steps(5);
  p().TakeDamage(p().totalHitPoints);
  ASSERT_TRUE(p().dead());
  // Longer than the switch and both enabling delays together, so anything still pending has had
  // its chance to run.
  tw.Seconds(3.f, kFrame);
  EXPECT_FALSE(rig.look->enabled());
  EXPECT_FALSE(rig.rig->fpsState) << "no move to the aiming view";
  EXPECT_TRUE(rig.follower->enabled());
  EXPECT_FALSE(p().skillUseEnabled());
  EXPECT_EQ(rig.Events().ClickHold.size(), 0u);
}

TEST_F(SkillsTest, HitPointsSaturateAtTheEndsOfAnInt) {
  // Subtracting the smallest int from 100 would overflow, so the result is held at the largest
  // int. The next blow takes exactly that amount and leaves 0, which is already dead.
  p().TakeDamage(std::numeric_limits<int>::min());
  EXPECT_EQ(p().currentHitPoints, std::numeric_limits<int>::max());
  EXPECT_FALSE(p().dead());
  p().TakeDamage(std::numeric_limits<int>::max());
  EXPECT_EQ(p().currentHitPoints, 0);
  EXPECT_TRUE(p().dead());
}

TEST_F(SkillsTest, TheLevelManagerInstallsTheCombatLinks) {
  test::TestWorld world({}, test::AssetsDir());
  DragonRig r(world);
  // Drops the links that the rig installed, so the slot count, the game phase and the failure can
  // come only from the level manager.
  Combat(*world) = CombatLinks{};
  LevelManager* lm = world->CreateObject("LevelManager").AddComponent<LevelManager>();
  UIManager* ui = world->CreateObject("UIManager").AddComponent<UIManager>();
  GameObject& failScreen = world->CreateObject("Fail Screen");
  ui->failScreen = failScreen.ref();
  Crate* crate = r.Target("Crate", 10, Crate::kTag).AddComponent<Crate>();
  world.Frames(1, kStep);
  // Set after the first frame but within the half second before the dragon reads the count, so it
  // still arrives as 3 slots.
  lm->elementCount = 3;
  lm->gameState = false;
  r.player->EnableSkillUse();
  world.Seconds(1.1f, kStep);
  EXPECT_EQ(r.player->skillSlots, 3);
  r.finger->held = true;
  world.Frames(5, kStep);
  EXPECT_EQ(crate->hits, 0) << "not in the game phase";
  lm->gameState = true;
  // The same hold goes on, and now each of the five steps adds a hit.
  world.Frames(5, kStep);
  EXPECT_EQ(crate->hits, 5);
  r.player->TakeDamage(r.player->totalHitPoints);
  EXPECT_TRUE(failScreen.activeSelf());
}

// --- view states around an arrival ---

TEST_F(SkillsTest, ViewStatesAroundAThirdPersonArrival) {
  // Arrival after a third-person flight: the hand-back, then the move to
  // first person from the landing.
  p().GoThirdPersonCamera();
  EXPECT_TRUE(p().tpsState);
  EXPECT_FALSE(p().fpsState);
  tw.Seconds(1.f, kFrame);

  p().currentWaypointNumber = 2;
  p().NormalControls();
  // Started along with the hand-back, as on a real landing. Each of them leads to an enabling of
  // its own, and the handlers must still end up in the list once.
  p().StartRoutine(p().GoFirstPersonCameraRoutine());
  // 15 frames are 0.234 s. The 16th completes the 0.25 s after which the rig begins its move.
  Steps(15);
  EXPECT_FALSE(rig.rig->fpsState);
  Steps(1);
  EXPECT_TRUE(rig.rig->fpsState) << "the rig moves 0.25 s after the landing";
  EXPECT_FALSE(rig.follower->enabled());
  EXPECT_TRUE(rig.look->enabled());
  EXPECT_TRUE(p().tpsState) << "the dragon's state changes when the rig arrives";
  // 50 frames after the landing, about 0.78 s, by which time the rig has arrived and the dragon
  // has changed its own state.
  Steps(34);
  EXPECT_TRUE(p().fpsState);
  EXPECT_FALSE(p().tpsState);
  EXPECT_FLOAT_EQ(p().rayOrigin.y, 2.f) << "the snapshot is retaken in first person";
  // Leaves room for the one-second delay before the handlers, counted from the arrival in first
  // person.
  tw.Seconds(1.3f, kFrame);
  EXPECT_TRUE(p().skillUseEnabled());
  EXPECT_EQ(rig.Events().ClickHold.size(), 1u) << "both enabling routines ran; the handler is in once";
  Hold();
  Steps(2);
  EXPECT_TRUE(p().isUsingSkill);
}

}  // namespace
}  // namespace wyrm::game
