// Player: the dragon. One behaviour whose code is split by concern across
// the files of this folder; the declaration keeps each concern's members in
// its own section:
//   player_travel.cpp   route travel
//   player_skills.cpp   skill slots, firing, effects
//   player_aim.cpp      the aiming ray and its hits
//   player_health.cpp   hit points, death, view states
//   player_models.cpp   dragon models and mouth parts
#pragma once

#include <array>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/world.h"
#include "engine/tween/tween.h"
#include "game/core/enums.h"
#include "game/core/sounds.h"
#include "game/enemies/route.h"

namespace wyrm {
class Animator;
class EventSystem;
class GraphicRaycaster;
class MeshRenderer;
class ParticleSystem;
struct RaycastHit;
class SplineFollower;
}  // namespace wyrm

namespace wyrm::game {

class CameraControllerFPS;
class CameraScriptMain;
class FollowerCamera;
class RobotTongueSMR;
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
  void OnDisable() override;
  void OnDestroy() override;

  /// Stops firing and takes the hold and release handlers off the tap
  /// events (the level reload calls this before the scene goes).
  void Unsubscribe();

 private:
  static void InstallHudLinks(World& world);

  // ---- route travel (player_travel.cpp) ----
 public:
  /// Starts StartingRoutine (the egg selection starts it when the slots
  /// are full).
  void StartGameState();
  Routine StartingRoutine();
  /// The landing at the first waypoint; bound in the scene to the end of
  /// the fly-in. Runs once.
  void LandAtFirstWaypoint();
  /// Sets off for the next waypoint; ignored once the route is done.
  void NextWaypoint();
  /// Starts FinishingRoutine.
  void Finish();
  /// The move towards waypoint `currentWaypointNumber`; ignored after the
  /// finish or once the route is done.
  void Move();

  Ref<SplineFollower> splineFollower;
  /// One animator per dragon model, indexed by dragonModelIndex.
  std::vector<Ref<Animator>> dragon;
  Vec3 destination{0};
  float duration = 0;
  Ref<Waypoint> currentWaypoint;
  /// Waypoints reached; after arriving at index i it is i + 1.
  int currentWaypointNumber = 0;
  int totalWaypointNumber = 0;
  Ref<FollowerCamera> followerCamera;
  Ref<CameraScriptMain> cameraScriptMain;
  Ref<CameraControllerFPS> cameraControllerFPS;
  Ref<ParticleSystem> landingPoof;
  Ref<GameObject> slamFx;
  Ref<GameObject> windLines;
  /// True from the start of a flight until its arrival step.
  bool inTransition = false;
  bool finished() const { return _finished; }

 private:
  using MoveAction = void (Player::*)();
  Routine FlyRoutine();
  Routine SlamFxRoutine();
  Routine MoveRoutine();
  /// The departure steps: firing off, effects and skill buttons hidden,
  /// the look controller off.
  void Depart();
  Routine TakeOffAndFlyRoutine();
  Routine LandingFxRoutine(float dur);
  Routine FinishingRoutine();
  void LandSequence(Vec3 landDestination);
  /// Points the follower at the route's own fly-in path, when the route
  /// carries one beside its waypoints.
  void TakeRoutePath(Waypoint& first);
  void EndOfMove();
  void ThirdPersonArrival();
  void FirstPersonArrival();
  void Walk();
  void Jump();
  void Fly();
  /// The dragon model's animator, or null when the index has none.
  Animator* DragonModel() const;
  /// The model's transform (the dragon's own when it has no model).
  Transform& ModelTransform() const;
  void Ui(RouteUi call);
  /// The current level's waypoints; logs once and answers empty when the
  /// level has none.
  std::span<const Ref<Waypoint>> Route();

  std::map<MovementType, MoveAction> movementDictionary;
  bool _finished = false;
  bool _landed = false;
  bool _finishStarted = false;
  /// A beaten group has sent the dragon on and its flight has not started:
  /// no hand-back may arm the controls meanwhile.
  bool _departing = false;

  // ---- skill slots, firing and effects (player_skills.cpp) ----
 public:
  using SkillAction = void (Player::*)();

  /// Runs the activation action of `skill` (skill buttons).
  void SetSelectedSkillFromButton(Skills skill);
  void ActivateFireSkill();
  void ActivateAcidSkill();
  void ActivateIceSkill();
  void ActivateElectricSkill();
  void ActivateTeethSkill();
  void ActivateStoneSkill();
  void ActivateMagicSkill();
  void ActivateLaserSkill();
  void ActivateSonicSkill();

  /// One more slot filled (no bound).
  void FillSkillSlots() { ++_filledSkillSlots; }
  /// The filled count equals the slot count (true before the count arrives).
  bool AreSlotsFull() const { return _filledSkillSlots == skillSlots; }

  /// Starts EnableSkillUseRoutine.
  void EnableSkillUse();
  /// 1 s, then permits firing and subscribes FireSkill and StopSkills (each
  /// at most once); ends 1 s later.
  Routine EnableSkillUseRoutine();
  /// Clears the permission and the ray flag; removes both handlers.
  void DisableSkillUse();
  /// Hold handler: shows the active skill's effect and arms the ray.
  void FireSkill();
  /// Release handler: disarms and starts the active skill's put-away.
  void StopSkills();
  /// Hides all nine effects at once (their scale is left alone).
  void StopAllEffects();
  /// Ends the held breath's loop (release, firing taken away, destroy).
  void StopBreathSound();

  // Fire actions: arm the ray and show the effect.
  void FireBreath();
  void AcidSpray();
  void IceBreath();
  void ElectricShock();
  void TeethThrow();
  void StoneBreath();
  void MagicCast();
  void Laser();
  void Sonic();
  // Stop actions: each starts its put-away routine.
  void StopFireBreath();
  void StopAcidSpray();
  void StopIceBreath();
  void StopElectricShock();
  void StopTeethThrow();
  void StopStoneBreath();
  void StopMagicCast();
  void StopLaser();
  void StopSonic();

  /// The effect object of `skill`, or null when the scene has none.
  GameObject* EffectOf(Skills skill) const;

  Ref<GameObject> fireBreathEffects;
  Ref<GameObject> acidBreathEffects;
  Ref<GameObject> iceBreathEffects;
  Ref<GameObject> electricityEffects;
  Ref<GameObject> teethEffect;
  Ref<GameObject> stoneBreathEffects;
  Ref<GameObject> magicEffects;
  Ref<GameObject> laserEffect;
  Ref<GameObject> sonicEffect;
  /// The player is holding and firing.
  bool isUsingSkill = false;
  /// Least time between two Teeth rays, in seconds.
  float shootRate = 0.5f;
  int skillSlots = 0;
  Skills activeSkill = Skills::Fire;

  bool skillUseEnabled() const { return _skillUseEnabled; }
  bool drawRays() const { return _drawRays; }
  int filledSkillSlots() const { return _filledSkillSlots; }
  double lastShotTime() const { return _lastShotTime; }

 private:
  void SetSelectedSkillNumber(int skill);
  Routine SkillSlotsRoutine();
  Routine StopFireBreathRoutine();
  Routine StopAcidSprayRoutine();
  Routine StopIceBreathRoutine();
  Routine StopElectricShockRoutine();
  Routine StopTeethThrowRoutine();
  Routine StopStoneBreathRoutine();
  Routine StopMagicCastRoutine();
  Routine StopLaserRoutine();
  Routine StopSonicRoutine();
  /// Shrinks `effect` to nothing in 0.3 s; hides it and puts its scale back
  /// after `hideAfter` seconds (0: on the next frame).
  Routine ShrinkAndHideRoutine(Ref<GameObject> effect, float hideAfter);
  void ShowEffect(Skills skill);
  void Activate(Skills skill);
  bool GameState();
  void BuildSkillMaps();

  // Filled once before the first frame, indexed by Skills.
  std::array<SkillAction, kSkillCount> _skillDictionary{};
  std::array<SkillAction, kSkillCount> _skillActivationDictionary{};
  std::array<SkillAction, kSkillCount> _stopDictionary{};
  int _filledSkillSlots = 0;
  bool _skillUseEnabled = false;
  VoiceId _breathVoice;
  Skills _breathSkill = Skills::Fire;
  bool _breathing = false;
  bool _drawRays = false;
  double _lastShotTime = 0;

  // ---- the aiming ray and its hits (player_aim.cpp) ----
 public:
  /// Every layer but 8 and 9: limbs, volumes and dropped gear are aimed through.
  static constexpr uint32_t kAimLayerMask = ~((1u << 8) | (1u << 9));
  /// The user-interface layer.
  static constexpr int kUILayer = 5;

  /// True when the pointer is over a user-interface element.
  bool CheckIfOnUI();
  /// Snapshot of the ray origin: the rig's first-person anchor, 0.5 lower
  /// for Acid, Electric and Laser.
  void SetRaycastOrigin();
  /// One aiming ray, while the player holds and the effect is out.
  void CastRays();
  /// Places the beam markers (once, at start).
  void AdjustBeams();
  /// The hit dispatch by tag, in this order: enemy, crate, barrel, cage.
  void HitObject(const RaycastHit& hit);
  void HitEnemy(const RaycastHit& hit);
  void HitCrate(const RaycastHit& hit);
  void HitExplosive(const RaycastHit& hit);
  void HitCage(const RaycastHit& hit);
  /// The aiming direction: the camera rig's forward.
  Vec3 AimDirection() const;

  Vec3 rayOrigin{0};
  float breathDistance = 100.f;
  Ref<GameObject> origin;
  Ref<GameObject> startMark;
  Ref<GameObject> endMark;
  Ref<GameObject> blastEffectsParent;
  Ref<GraphicRaycaster> mRaycaster;
  Ref<EventSystem> mEventSystem;
  /// Pointer position of the most recent user-interface test.
  Vec2 mPointerPosition{0};
  /// Development aid: draw each aiming ray over the screen (or log it when
  /// there is no camera to project it with).
  bool drawDebugRays = false;

 private:
  /// Takes the scene's event system and its canvas's ray caster when the
  /// designer left them unset (once, at start).
  void FindUserInterface();
  void DrawDebugRay(Vec3 from, Vec3 to, bool hit);

  // ---- hit points, death and the view states (player_health.cpp) ----
 public:
  /// Loses `amount` hit points (the count may go below 0; a negative amount
  /// adds); reaching 0 or less kills. After the death further hits change
  /// nothing and call nothing.
  void TakeDamage(int amount);
  /// First-person state (true) or third-person state (false).
  void SwitchStates(bool state);
  void GoFPSState();
  void GoTpsState();
  /// The control hand-back at a reached waypoint (not at the first one).
  void NormalControls();
  void GoThirdPersonCamera();
  /// 0.25 s, then the rig moves to the aiming view.
  Routine GoFirstPersonCameraRoutine();

  int totalHitPoints = 100;
  int currentHitPoints = 0;
  bool fpsState = false;
  bool tpsState = false;
  Ref<Animator> tongueAnimator;

  bool dead() const { return _dead; }
  /// False for a dead dragon and from a departure to the next arrival: the
  /// hand-backs then leave firing and the look controller off.
  bool MayTakeControls() const { return !_dead && !_departing && !inTransition; }

 private:
  void Die();
  /// The rig's view moves (see CameraLinks::viewReached).
  void OnCameraView(bool firstPerson);
  Routine NormalControlRoutine();
  bool _dead = false;

  // ---- dragon models and mouth parts (player_models.cpp) ----
 public:
  /// Which dragon model (body, eyes and animator) is in use.
  int dragonModelIndex = 0;
  /// The egg's model: shows that model and puts the others away. An index
  /// without a model plays model 0 (logged once).
  void SetDragonModel(int id);

  /// The body (with the limbs hung under it) and eyes of the model in use.
  void EnableDragonModel();
  void DisableDragonModel();
  /// The first-person jaws with the mouth part in use; off: jaws, both
  /// tongues and the robot overlay hidden.
  void EnableJawMeshes();
  void DisableJawMeshes();
  /// Jaw shake while breathing: the bool "Fire" on both jaw animators.
  void ShakeJaws();
  void StopShakingJaws();
  /// The mouth part for the skill: robot (Electric, Laser; the robot
  /// tongue takes that skill's material) or flesh tongue. A change of part
  /// is a 1 s swap that blocks the skill buttons.
  void RobotActivation();
  void FleshActivation();
  /// Scene entry points: "Dive" and "Land" on the model in use.
  void DiveTrigger();
  void LandTrigger();
  bool fleshActive() const { return _fleshActive; }
  bool robotActive() const { return _robotActive; }
  /// A swap between the mouth parts is running.
  bool swapping() const;

  std::vector<Ref<MeshRenderer>> dragonModel;
  std::vector<Ref<MeshRenderer>> dragonEyes;
  std::vector<Ref<MeshRenderer>> jawMeshes;
  Ref<Animator> upperJawAnimator;
  Ref<Animator> lowerJawAnimator;
  Ref<MeshRenderer> tongueMesh;
  Ref<MeshRenderer> robotTongue;
  Ref<GameObject> robotCanvas;
  Ref<RobotTongueSMR> robotTongueSmr;
  Ref<GameObject> tongueModel, robotModel;
  Ref<GameObject> tongueFinalPos, tongueBackPos, robotFinalPos, robotBackPos;

 private:
  Routine ActivationAnimationsRobot();
  Routine ActivationAnimationsTongue();
  /// Ends a swap still running (its tweens too), so two never fight over
  /// the parts.
  void EndSwap();
  /// Places `part` on `anchor` at once.
  void PlacePart(const Ref<GameObject>& part, const Ref<GameObject>& anchor);
  /// Starts the 1 s slide of `part` to `anchor`.
  TweenHandle SlidePart(const Ref<GameObject>& part, const Ref<GameObject>& anchor);
  void SetSkillTransition(bool on);
  void ShowModel(bool on);
  void ModelStart();
  void ModelOnDisable();

  bool _fleshActive = true;
  bool _robotActive = false;
  RoutineHandle _swap;
  bool _transitionHeld = false;
  bool _jawsShown = false;
  TweenHandle _outgoingSlide, _incomingSlide;

  // ---- each concern's share of the fields, the methods and the lifecycle ----
 private:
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
  void TravelAwake();
  void TravelStart();
  void SkillStart();
  void SkillFixedUpdate();
  void HealthAwake();
  void HealthStart();
  void SkillOnDestroy();
};

}  // namespace wyrm::game
