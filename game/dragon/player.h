// Player: the dragon. One behaviour split by concern across files in this
// folder; the class declaration is assembled from one member list per
// concern, so each concern's state sits next to its code:
//   player_travel.inc / player_travel.cpp   route travel
//   player_skills.inc / player_skills.cpp   skill slots, firing, effects
//   player_aim.inc    / player_aim.cpp      the aiming ray and its hits
//   player_health.inc / player_health.cpp   hit points, death, view states
//   player_models.inc / player_models.cpp   dragon models and mouth parts
#pragma once

#include <array>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/world.h"
#include "game/core/enums.h"
#include "game/enemies/route.h"

namespace wyrm {
class Animator;
class EventSystem;
class GraphicRaycaster;
class ParticleSystem;
struct RaycastHit;
class SplineFollower;
}  // namespace wyrm

namespace wyrm::game {

class CameraControllerFPS;
class CameraScriptMain;
class FollowerCamera;
class Waypoint;

class Player : public Behaviour {
  WYRM_BEHAVIOUR(Player, Behaviour)
 public:
  /// The registered dragon (registers without the duplicate test).
  static Player* Instance(World& world);
  static void Describe(TypeBuilder<Player>& t);

  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void OnDestroy() override;

  /// Stops firing and takes the hold and release handlers off the tap
  /// events (the level reload calls this before the scene goes).
  void Unsubscribe();

#include "game/dragon/player_travel.inc"
#include "game/dragon/player_skills.inc"
#include "game/dragon/player_aim.inc"
#include "game/dragon/player_health.inc"
#include "game/dragon/player_models.inc"

 public:
  // Each concern declares its designer fields and scene-callable methods.
  void TravelFields(FieldVisitor& v);
  void SkillFields(FieldVisitor& v);
  void AimFields(FieldVisitor& v);
  void HealthFields(FieldVisitor& v);
  void ModelFields(FieldVisitor& v);
  static void DescribeTravel(TypeBuilder<Player>& t);
  static void DescribeSkills(TypeBuilder<Player>& t);
  static void DescribeAim(TypeBuilder<Player>& t);
  static void DescribeHealth(TypeBuilder<Player>& t);
  static void DescribeModels(TypeBuilder<Player>& t);
  // Each concern's share of the lifecycle.
  void TravelAwake();
  void TravelStart();
  void SkillStart();
  void SkillFixedUpdate();
  void AimFixedUpdate();
  void HealthStart();
  void ModelStart();
  void SkillOnDestroy();
};

}  // namespace wyrm::game
