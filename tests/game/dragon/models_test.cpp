// The dragon's models and mouth parts in the real game scene: the model the
// egg chooses, the jaws and the mouth part the camera's views show, and the
// one-second swap between the flesh tongue and the robot part that holds the
// skill buttons.
#include <string>

#include "engine/anim/animator.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "game/cameras/camera_script_main.h"
#include "game/core/selection_links.h"
#include "game/dragon/robot_tongue_smr.h"
#include "game/enemies/route.h"
#include "tests/game/ui/hud.h"
#include "tests/support/alloc_counter.h"

namespace wyrm::test {
namespace {

using game::Skills;

struct Mouth : Pointer {
  /// The game phase with three skills picked; `aiming`: in the aiming view
  /// with Fire, as after a landing.
  explicit Mouth(bool aiming) {
    Screen();
    Pick({Skills::Electric, Skills::Laser, Skills::Fire});
    game::RouteUiCall(world(), game::RouteUi::ShowGameScreen);
    tw.Frames(1);
    if (aiming) {
      dragon().activeSkill = Skills::Fire;
      rig().FirstPersonCamera();
      tw.Seconds(0.6f);
    }
  }
  game::CameraScriptMain& rig() { return *game::CameraScriptMain::Instance(world()); }
  bool On(const Ref<MeshRenderer>& r) { return r && r->enabled(); }
  bool Shown(const Ref<GameObject>& o) { return o && o->activeSelf(); }
  bool TransitionBlocks() { return ui().skillTransitionAnimationActive; }
  std::string Emitter() {
    const auto& slots = dragon().robotTongue->sharedMaterials();
    return slots.size() > game::RobotTongueSMR::kEmitterSlot ? slots[game::RobotTongueSMR::kEmitterSlot]->name() : "";
  }
  float FromAnchor(const Ref<GameObject>& part, const Ref<GameObject>& anchor) {
    return glm::distance(part->transform().position(), anchor->transform().position());
  }
};

TEST(MouthSwap, ElectricThenLaserIsOneSwapAndTheButtonsWaitForIt) {
  Mouth m(true);
  game::Player& p = m.dragon();
  ASSERT_TRUE(p.fleshActive());
  ASSERT_TRUE(m.On(p.tongueMesh));

  // Skills of the part already in the mouth start no swap.
  p.ActivateFireSkill();
  p.ActivateMagicSkill();
  EXPECT_FALSE(p.swapping());
  EXPECT_FALSE(m.TransitionBlocks());

  m.Click(m.button(0).gameObject());  // Electric
  EXPECT_EQ(p.activeSkill, Skills::Electric);
  EXPECT_TRUE(p.robotActive());
  EXPECT_TRUE(m.TransitionBlocks());
  EXPECT_EQ(m.Emitter(), "Robot Electric");
  EXPECT_TRUE(m.On(p.robotTongue)) << "the incoming part shows as it slides in";
  EXPECT_TRUE(m.On(p.tongueMesh)) << "the outgoing part shows until it is put away";

  // Halfway: the robot part is on its way in, the tongue on its way out,
  // and a press on another skill button does nothing.
  m.tw.Seconds(0.45f);
  EXPECT_GT(m.FromAnchor(p.robotModel, p.robotFinalPos), 0.05f);
  EXPECT_GT(m.FromAnchor(p.tongueModel, p.tongueFinalPos), 0.05f);
  m.Click(m.button(1).gameObject());  // Laser, refused
  EXPECT_EQ(p.activeSkill, Skills::Electric);
  EXPECT_EQ(m.button(1).offset(), Vec2(0));
  EXPECT_FALSE(m.button(1).shadowShown());
  m.tw.Seconds(0.4f);
  EXPECT_TRUE(m.TransitionBlocks()) << "still within the second";

  m.tw.Seconds(0.2f);
  EXPECT_FALSE(m.TransitionBlocks());
  EXPECT_LT(m.FromAnchor(p.robotModel, p.robotFinalPos), 1e-3f);
  EXPECT_LT(m.FromAnchor(p.tongueModel, p.tongueFinalPos), 1e-3f) << "put back, ready for the next swap";
  EXPECT_FALSE(m.On(p.tongueMesh));
  EXPECT_TRUE(m.On(p.robotTongue));
  EXPECT_TRUE(m.Shown(p.robotCanvas));

  // Laser with the robot part in: no second swap, only the emitter changes.
  m.Click(m.button(1).gameObject());
  EXPECT_EQ(p.activeSkill, Skills::Laser);
  EXPECT_FALSE(m.TransitionBlocks());
  EXPECT_FALSE(p.swapping());
  EXPECT_EQ(m.Emitter(), "Robot Laser");

  // Fire brings the flesh tongue back the same way.
  m.Click(m.button(2).gameObject());
  EXPECT_EQ(p.activeSkill, Skills::Fire);
  EXPECT_TRUE(p.fleshActive());
  EXPECT_TRUE(m.TransitionBlocks());
  EXPECT_FALSE(m.Shown(p.robotCanvas)) << "the overlay goes as the swap starts";
  m.tw.Seconds(1.05f);
  EXPECT_FALSE(m.TransitionBlocks());
  EXPECT_TRUE(m.On(p.tongueMesh));
  EXPECT_FALSE(m.On(p.robotTongue));
  EXPECT_LT(m.FromAnchor(p.robotModel, p.robotFinalPos), 1e-3f);
  EXPECT_EQ(m.Emitter(), "Robot Laser") << "the emitter keeps the last robot skill";

  // A dragon gone in the middle of a swap leaves the buttons free.
  p.ActivateElectricSkill();
  ASSERT_TRUE(m.TransitionBlocks());
  p.gameObject().SetActive(false);
  m.tw.Frames(1);
  EXPECT_FALSE(m.TransitionBlocks());
}

// Electric and Laser change the robot part's emitter in the middle of a
// fight: the slot is swapped in place, the rest of the list kept, and the
// heap left alone.
TEST(MouthSwap, TheEmitterChangesInPlaceWithoutAllocating) {
  Mouth m(true);
  game::RobotTongueSMR* tongue = m.world().FindObjectOfType<game::RobotTongueSMR>(true);
  ASSERT_TRUE(tongue);
  tongue->ElectricMaterial();  // the first call reads the list
  ASSERT_EQ(m.Emitter(), "Robot Electric");
  const auto before = m.dragon().robotTongue->sharedMaterials();
  const size_t n = CountAllocations([&] {
    tongue->LaserMaterial();
    tongue->ElectricMaterial();
    tongue->LaserMaterial();
  });
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(m.Emitter(), "Robot Laser");
  const auto& after = m.dragon().robotTongue->sharedMaterials();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    if (i != game::RobotTongueSMR::kEmitterSlot) {
      EXPECT_EQ(after[i], before[i]) << "slot " << i;
    }
  }
}

// The rig's two moves: the travel view shows the dragon, the aiming view its
// jaws and the mouth part in use.
TEST(MouthParts, TheCameraViewsShowTheModelOrTheJaws) {
  Mouth m(false);
  game::Player& p = m.dragon();
  auto jawsOn = [&] { return m.On(p.jawMeshes[0]) && m.On(p.jawMeshes[1]); };
  auto jawsOff = [&] { return !m.On(p.jawMeshes[0]) && !m.On(p.jawMeshes[1]); };
  auto body = [&] { return m.On(p.dragonModel[0]); };
  auto eyes = [&] { return m.On(p.dragonEyes[0]); };
  MeshRenderer* wing = p.dragonModel[0]->transform().Find("Wing L")->gameObject().GetComponent<MeshRenderer>();
  EXPECT_TRUE(jawsOff()) << "hidden from the start";
  EXPECT_FALSE(m.On(p.tongueMesh));
  EXPECT_FALSE(m.On(p.robotTongue));
  EXPECT_TRUE(body());

  p.activeSkill = Skills::Fire;
  m.rig().FirstPersonCamera();
  m.tw.Seconds(0.6f);
  EXPECT_TRUE(jawsOn());
  EXPECT_TRUE(m.On(p.tongueMesh));
  EXPECT_FALSE(m.On(p.robotTongue));
  EXPECT_FALSE(m.Shown(p.robotCanvas));
  EXPECT_FALSE(body());
  EXPECT_FALSE(eyes());
  EXPECT_FALSE(wing->enabled()) << "the wings go with the body";
  EXPECT_FALSE(p.swapping()) << "Fire keeps the flesh tongue";

  // The jaws shake while a finger holds the breath and rest when it lifts.
  m.tw.Seconds(1.1f);  // firing is allowed a second into the aiming view
  Transform& lower = p.jawMeshes[1]->transform();
  const Vec3 rest = lower.localPosition();
  m.input().Push(InputEvent::Warp(Vec2(360, 700)));
  m.Press();
  float moved = 0;
  for (int i = 0; i < 20; ++i) {
    m.tw.Frames(1);
    moved = std::max(moved, glm::distance(lower.localPosition(), rest));
  }
  EXPECT_TRUE(p.isUsingSkill);
  EXPECT_GT(moved, 0.01f);
  m.Release();
  m.tw.Seconds(0.5f);
  EXPECT_FALSE(p.isUsingSkill);
  EXPECT_LT(glm::distance(lower.localPosition(), rest), 1e-4f);

  m.rig().ThirdPersonCamera();
  m.tw.Frames(1);
  EXPECT_TRUE(jawsOff());
  EXPECT_FALSE(m.On(p.tongueMesh));
  EXPECT_TRUE(body());
  EXPECT_TRUE(eyes());
  EXPECT_TRUE(wing->enabled());

  // A robot skill chosen in the travel view swaps the part unseen: no robot
  // in front of the dragon, no overlay over the travel view.
  p.ActivateLaserSkill();
  EXPECT_TRUE(m.TransitionBlocks());
  m.tw.Seconds(1.05f);
  EXPECT_TRUE(p.robotActive());
  EXPECT_FALSE(m.TransitionBlocks());
  EXPECT_FALSE(m.On(p.robotTongue));
  EXPECT_FALSE(m.Shown(p.robotCanvas));

  // The aiming view then shows the robot part in use, with its overlay.
  m.rig().FirstPersonCamera();
  m.tw.Seconds(0.6f);
  EXPECT_TRUE(m.On(p.robotTongue));
  EXPECT_FALSE(m.On(p.tongueMesh));
  EXPECT_TRUE(m.Shown(p.robotCanvas));
  EXPECT_FALSE(p.swapping()) << "the part is already in";
  EXPECT_EQ(m.Emitter(), "Robot Laser");

  m.rig().ThirdPersonCamera();
  m.tw.Frames(1);
  EXPECT_FALSE(m.On(p.robotTongue));
  EXPECT_FALSE(m.Shown(p.robotCanvas));
}

TEST(DragonModels, TheEggChoosesTheModel) {
  Hud h;
  game::Player& p = h.dragon();
  ASSERT_EQ(p.dragon.size(), 6u);
  struct Case {
    int egg;
    int model;
  };
  const Case cases[] = {{2, 2}, {5, 5}, {0, 0}, {6, 0}, {-1, 0}, {4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("egg " + std::to_string(c.egg));
    game::Selection(h.world()).setDragonModel(h.world(), c.egg);
    EXPECT_EQ(p.dragonModelIndex, c.model);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(p.dragon[static_cast<size_t>(i)]->gameObject().activeInHierarchy(), i == c.model) << "model " << i;
  }
  // One line for the fault, however often it comes.
  EXPECT_EQ(h.world().log().CountCaptured("outside the 6 models; playing model 0"), 1);

  // Hiding the third model touches only its body, wings and eyes.
  game::Selection(h.world()).setDragonModel(h.world(), 2);
  p.DisableDragonModel();
  for (int i = 0; i < 6; ++i) {
    const bool third = i == 2;
    EXPECT_EQ(p.dragonModel[static_cast<size_t>(i)]->enabled(), !third) << "body " << i;
    EXPECT_EQ(p.dragonEyes[static_cast<size_t>(i)]->enabled(), !third) << "eyes " << i;
  }
}

}  // namespace
}  // namespace wyrm::test
