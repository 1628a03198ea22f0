// Aiming as the player does it, through the real input layer: a recorded
// finger on a portrait screen (tests/fixtures/input/drag_to_soldier.txt),
// the shipped input file, the input manager's tap events, the look
// controller and the dragon's ray. The dragon stands as the fly-in leaves
// it, pitched and turned, which must not bend the ray off the screen centre.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/input/input_config.h"
#include "engine/input/recording.h"
#include "engine/input/replay.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_world.h"
#include "engine/ui/ui_system.h"
#include "game/enemies/enemy.h"
#include "tests/game/skills/dragon_rig.h"

namespace wyrm::test {
namespace {

void RegisterTypes(TypeRegistry& r) {
  RegisterUITypes(r);
  RegisterRenderTypes(r);
}

TEST(AimByDrag, ARecordedDragTurnsTheViewOntoASoldierAndAHoldHitsItsMainCollider) {
  TestWorld tw(RegisterTypes, AssetsDir());
  DragonRig rig(tw);
  World& w = *tw;
  auto settings = LoadInputConfig(w);
  ASSERT_TRUE(settings.ok()) << settings.error();
  Input& input = InstallInput(w, settings.value());
  w.CreateObject("Input Manager").AddComponent<game::InputManager>();
  rig.player->transform().SetEulerAngles(Vec3(-12, 25, 6));  // as the fly-in leaves it

  // A soldier 60 degrees to the right, 12 units away, at eye height.
  GameObject& soldier = w.CreateObject("Soldier");
  soldier.SetTag("Enemy");
  soldier.transform().SetPosition(Vec3(12 * std::sin(glm::radians(60.f)), 2, 12 * std::cos(glm::radians(60.f))));
  auto* body = soldier.AddComponent<CapsuleCollider>();
  body->radius = 0.5f;
  body->height = 2;
  game::Enemy* enemy = soldier.AddComponent<game::Enemy>();
  enemy->hitPoints = 100;

  // The aiming view: the rig's first-person move, then the dragon's firing
  // permission a second later.
  tw.Frames(1);
  rig.rig->FirstPersonCamera();
  tw.Seconds(2.2f);
  ASSERT_TRUE(rig.look->enabled());
  ASSERT_TRUE(rig.player->fpsState);
  const int fullHealth = enemy->currentHitPoints;

  auto recording = LoadRecording(FixturesDir() / "input" / "drag_to_soldier.txt");
  ASSERT_TRUE(recording.ok()) << recording.error();
  auto shared = std::make_shared<const InputRecording>(std::move(recording.value()));
  auto source = std::make_unique<ReplaySource>(shared, w.log());
  ReplaySource* replay = source.get();
  input.SetSource(std::move(source));

  auto centreHit = [&]() -> Collider* {
    Transform& eye = rig.rig->transform();
    RaycastHit hit;
    if (!PhysicsWorld::Find(w)->Raycast(eye.position(), eye.forward(), hit, 50.f)) return nullptr;
    return hit.collider;
  };
  auto stepTo = [&](size_t frame) {
    while (!replay->finished() && replay->framesPlayed() < frame) w.Step(replay->NextDelta());
  };

  // Held at the start, looking ahead: the breath goes past the soldier.
  stepTo(45);
  EXPECT_EQ(enemy->currentHitPoints, fullHealth);
  EXPECT_EQ(centreHit(), nullptr);

  // The drag turns the view until the soldier is under the screen centre.
  stepTo(150);
  EXPECT_EQ(centreHit(), body);
  EXPECT_NEAR(rig.look->target().pitch, 0.f, 1e-3f) << "a level drag does not tilt";
  const int afterDrag = enemy->currentHitPoints;

  // A hold without moving breathes on it: the ray hits its main collider.
  stepTo(240);
  EXPECT_LT(enemy->currentHitPoints, afterDrag);
  EXPECT_EQ(centreHit(), body) << "holding still keeps the aim";
}

}  // namespace
}  // namespace wyrm::test
