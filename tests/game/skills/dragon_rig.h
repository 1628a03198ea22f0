// DragonRig: a headless scene with the dragon, its camera rig, the nine
// effect objects and a finger that raises the tap events the way the input
// manager does (in the frame update, after the physics steps). Shared by the
// skills tests and the aiming benchmark.
#pragma once

#include <array>
#include <string>

#include "engine/anim/animator.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/tween/tween.h"
#include "game/cameras/camera_controller_fps.h"
#include "game/cameras/camera_script_main.h"
#include "game/cameras/follower_camera.h"
#include "game/dragon/player.h"
#include "game/dragon/player_skills.h"
#include "game/enemies/route.h"
#include "game/input/input_manager.h"
#include "tests/support/test_world.h"

namespace wyrm::test {

/// Raises ClickHold on every frame it is held and ClickedUp on the frame it
/// lets go, in Update, as the input manager does.
class Finger : public Behaviour {
  WYRM_BEHAVIOUR(Finger, Behaviour)
 public:
  void Update() override {
    game::TapEvents& e = game::InputManager::Events(world());
    if (held) e.ClickHold.Raise();
    if (release) {
      e.ClickedUp.Raise();
      release = false;
    }
  }
  bool held = false;
  bool release = false;
};

struct DragonRig {
  static constexpr const char* kEffectNames[game::kSkillCount] = {"Fire", "Acid", "Ice", "Electric", "Teeth",
                                                                  "StoneGaze", "Magic", "Laser", "Sonic"};

  explicit DragonRig(TestWorld& tw) : w(*tw) {
    PhysicsWorld::Install(w);
    game::CombatLinks& links = game::Combat(w);
    links.gameState = [this](World&) { return gameState; };
    links.elementCount = [this](World&) { return elementCount; };
    links.levelFailed = [this](World&) { ++levelFailedCalls; };
    game::Links(w).ui = [this](World&, game::RouteUi call) { ++uiCalls[static_cast<size_t>(call)]; };

    GameObject& rigObject = w.CreateObject("Rig");
    // Not under the rig: the move to first person carries the rig onto it.
    GameObject& anchor = w.CreateObject("FirstPerson");
    anchor.transform().SetPosition(Vec3(0, 2, 0));
    rig = rigObject.AddComponent<game::CameraScriptMain>();
    rig->firstPersonTransform = anchor.ref();
    look = rigObject.AddComponent<game::CameraControllerFPS>();
    rig->cameraControllerFPS = Ref<game::CameraControllerFPS>(look);
    GameObject& followObject = w.CreateObject("Follow");
    follower = followObject.AddComponent<game::FollowerCamera>();

    GameObject& dragon = w.CreateObject("Dragon");
    player = dragon.AddComponent<Player>();
    player->cameraScriptMain = Ref<game::CameraScriptMain>(rig);
    player->cameraControllerFPS = Ref<game::CameraControllerFPS>(look);
    player->followerCamera = Ref<game::FollowerCamera>(follower);
    player->breathDistance = 50.f;
    player->totalHitPoints = 100;
    GameObject& tongue = w.CreateObject("Tongue", &dragon.transform());
    tongueAnimator = tongue.AddComponent<Animator>();
    player->tongueAnimator = Ref<Animator>(tongueAnimator);
    Ref<GameObject>* slots[game::kSkillCount] = {
        &player->fireBreathEffects,  &player->acidBreathEffects,  &player->iceBreathEffects,
        &player->electricityEffects, &player->teethEffect,        &player->stoneBreathEffects,
        &player->magicEffects,       &player->laserEffect,        &player->sonicEffect};
    for (int i = 0; i < game::kSkillCount; ++i) {
      GameObject& e = w.CreateObject(kEffectNames[i], &dragon.transform());
      *slots[i] = e.ref();
    }
    finger = w.CreateObject("Finger").AddComponent<Finger>();
  }

  using Player = game::Player;

  GameObject* Effect(game::Skills s) const { return player->EffectOf(s); }
  game::TapEvents& Events() const { return game::InputManager::Events(w); }
  int UiCalls(game::RouteUi call) const { return uiCalls[static_cast<size_t>(call)]; }

  /// A solid box with `tag` on `layer`, centred `z` units down the ray.
  GameObject& Target(const std::string& name, float z, const std::string& tag = "Untagged", int layer = 0) {
    GameObject& o = w.CreateObject(name);
    o.SetTag(tag);
    o.SetLayer(layer);
    o.transform().SetPosition(Vec3(0, 2, z));
    o.AddComponent<BoxCollider>()->size = Vec3(2, 2, 0.5f);
    return o;
  }

  World& w;
  Player* player = nullptr;
  game::CameraScriptMain* rig = nullptr;
  game::CameraControllerFPS* look = nullptr;
  game::FollowerCamera* follower = nullptr;
  Animator* tongueAnimator = nullptr;
  Finger* finger = nullptr;
  bool gameState = true;
  int elementCount = 0;
  int levelFailedCalls = 0;
  std::array<int, 8> uiCalls{};
};

}  // namespace wyrm::test
