// Player: dragon models and mouth parts.
#include <fmt/format.h>

#include "engine/anim/anim_param.h"
#include "engine/anim/animator.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/show.h"
#include "engine/tween/tween.h"
#include "game/dragon/player.h"
#include "game/dragon/robot_tongue_smr.h"
#include "game/ui/ui_manager.h"

namespace wyrm::game {

namespace {
const AnimParam kJawFire("Fire");
const AnimParam kDive("Dive");
const AnimParam kLand("Land");
constexpr float kSwapSeconds = 1.f;

}  // namespace

void Player::ModelFields(FieldVisitor& v) {
  v.Field("dragonModel", dragonModel);
  v.Field("dragonEyes", dragonEyes);
  v.Field("jawMeshes", jawMeshes);
  v.Field("upperJawAnimator", upperJawAnimator);
  v.Field("lowerJawAnimator", lowerJawAnimator);
  v.Field("tongueMesh", tongueMesh);
  v.Field("robotTongue", robotTongue);
  v.Field("robotCanvas", robotCanvas);
  v.Field("robotTongueSmr", robotTongueSmr);
  v.Field("tongueModel", tongueModel);
  v.Field("robotModel", robotModel);
  v.Field("tongueFinalPos", tongueFinalPos);
  v.Field("tongueBackPos", tongueBackPos);
  v.Field("robotFinalPos", robotFinalPos);
  v.Field("robotBackPos", robotBackPos);
}

void Player::DescribeModels(TypeBuilder<Player>& t) {
  t.Method("SetDragonModel", &Player::SetDragonModel);
  t.Method("EnableDragonModel", &Player::EnableDragonModel);
  t.Method("DisableDragonModel", &Player::DisableDragonModel);
  t.Method("EnableJawMeshes", &Player::EnableJawMeshes);
  t.Method("DisableJawMeshes", &Player::DisableJawMeshes);
  t.Method("DiveTrigger", &Player::DiveTrigger);
  t.Method("LandTrigger", &Player::LandTrigger);
}

void Player::ModelStart() {
  // Every model list is read at dragonModelIndex: lists of unequal length
  // would hide one model's body and fly another's.
  const size_t models = dragon.size();
  if (dragonModel.size() != models || dragonEyes.size() != models)
    log().Error("Player '{}': {} dragon animators, {} bodies and {} eyes; each model needs all three", gameObject().path(),
                models, dragonModel.size(), dragonEyes.size());
  DisableJawMeshes();
}

void Player::SetDragonModel(int id) {
  const int models = static_cast<int>(dragon.size());
  if (models > 0 && (id < 0 || id >= models)) {
    log().Once(LogLevel::Warning, "Player.dragonModelIndex",
               fmt::format("Player: dragon model index {} is outside the {} models; playing model 0", id, models));
    id = 0;
  }
  dragonModelIndex = id;
  // One dragon flies: the chosen model's object is shown, the others are put
  // away (their renderers as they were).
  for (int i = 0; i < models; ++i)
    Show(dragon[i], i == id);
}

void Player::ShowModel(bool on) {
  const int i = dragonModelIndex;
  if (i >= 0 && i < static_cast<int>(dragonModel.size())) {
    if (MeshRenderer* body = dragonModel[i].get()) {
      // Wings and other limbs ride their own transforms under the body and
      // are part of it.
      FrameArena::Scope scope(world().frameArena());
      ScratchVector<MeshRenderer*> limbs(&world().frameArena());
      body->gameObject().GetComponentsInChildren(limbs, true);
      for (MeshRenderer* r : limbs) r->SetEnabled(on);
    }
  }
  if (i >= 0 && i < static_cast<int>(dragonEyes.size())) Enable(dragonEyes[i], on);
}

void Player::EnableDragonModel() { ShowModel(true); }
void Player::DisableDragonModel() { ShowModel(false); }

void Player::EnableJawMeshes() {
  _jawsShown = true;
  for (const Ref<MeshRenderer>& j : jawMeshes) Enable(j, true);
  if (_robotActive) {
    Enable(tongueMesh, false);
    Enable(robotTongue, true);
    Show(robotCanvas, true);
  }
  if (_fleshActive) {
    Enable(tongueMesh, true);
    Enable(robotTongue, false);
    Show(robotCanvas, false);
  }
}

void Player::DisableJawMeshes() {
  _jawsShown = false;
  for (const Ref<MeshRenderer>& j : jawMeshes) Enable(j, false);
  Enable(tongueMesh, false);
  Enable(robotTongue, false);
  Show(robotCanvas, false);
}

void Player::ShakeJaws() {
  if (Animator* a = upperJawAnimator.get()) a->SetBool(kJawFire, true);
  if (Animator* a = lowerJawAnimator.get()) a->SetBool(kJawFire, true);
}

void Player::StopShakingJaws() {
  if (Animator* a = upperJawAnimator.get()) a->SetBool(kJawFire, false);
  if (Animator* a = lowerJawAnimator.get()) a->SetBool(kJawFire, false);
}

void Player::DiveTrigger() {
  if (Animator* a = DragonModel()) a->SetTrigger(kDive);
}

void Player::LandTrigger() {
  if (Animator* a = DragonModel()) a->SetTrigger(kLand);
}

void Player::RobotActivation() {
  if (RobotTongueSMR* smr = robotTongueSmr.get()) {
    if (activeSkill == Skills::Electric) smr->ElectricMaterial();
    if (activeSkill == Skills::Laser) smr->LaserMaterial();
  }
  if (_robotActive) return;
  EndSwap();
  _swap = StartRoutine(ActivationAnimationsRobot());
  _fleshActive = false;
  _robotActive = true;
}

void Player::FleshActivation() {
  if (_fleshActive) return;
  EndSwap();
  _swap = StartRoutine(ActivationAnimationsTongue());
  _fleshActive = true;
  _robotActive = false;
}

// A swap ended by the dragon going away must not leave the buttons blocked.
void Player::ModelOnDisable() {
  if (_transitionHeld) SetSkillTransition(false);
}

bool Player::swapping() const { return world().routines().IsRunning(_swap); }

void Player::EndSwap() {
  if (!swapping()) return;
  StopRoutine(_swap);
  Tweens& tw = Tweens::Of(world());
  tw.Kill(_outgoingSlide);
  tw.Kill(_incomingSlide);
}

void Player::SetSkillTransition(bool on) {
  _transitionHeld = on;
  if (UIManager* ui = UIManager::instance(world())) {
    ui->skillTransitionAnimationActive = on;
    return;
  }
  log().Once(LogLevel::Warning, "Player.skillTransition",
             "Player: no UIManager; the skill buttons are not blocked during the mouth swap");
}

// The parts slide in the mouth's own space (anchors and parts share the
// mouth as parent): the mouth turns with the camera, and a slide aimed at a
// world point would leave the part behind when the view turns mid-swap.
TweenHandle Player::SlidePart(const Ref<GameObject>& part, const Ref<GameObject>& anchor) {
  GameObject* p = part.get();
  GameObject* a = anchor.get();
  if (!p || !a) return {};
  Transform& t = p->transform();
  const Vec3 world = a->transform().position();
  const Vec3 local = t.parent() ? t.parent()->InverseTransformPoint(world) : world;
  return Tweens::Of(this->world()).MoveLocal(t, local, kSwapSeconds);
}

void Player::PlacePart(const Ref<GameObject>& part, const Ref<GameObject>& anchor) {
  GameObject* p = part.get();
  GameObject* a = anchor.get();
  if (p && a) p->transform().SetPosition(a->transform().position());
}

// A swap in the travel view (a robot skill chosen before the aiming view)
// changes the part in use but shows nothing: the mouth is seen only with the
// jaws, and the overlay would cover the travel view.
Routine Player::ActivationAnimationsRobot() {
  SetSkillTransition(true);
  if (_jawsShown) Enable(robotTongue, true);
  PlacePart(robotModel, robotBackPos);
  _outgoingSlide = SlidePart(tongueModel, tongueBackPos);
  _incomingSlide = SlidePart(robotModel, robotFinalPos);
  co_await WaitSeconds(kSwapSeconds);
  // The slides end on this frame too; the tongue is put back in place after
  // them, not before.
  Tweens::Of(world()).Kill(_outgoingSlide, true);
  Tweens::Of(world()).Kill(_incomingSlide, true);
  SetSkillTransition(false);
  if (_jawsShown) Show(robotCanvas, true);
  Enable(tongueMesh, false);
  PlacePart(tongueModel, tongueFinalPos);
}

Routine Player::ActivationAnimationsTongue() {
  SetSkillTransition(true);
  if (_jawsShown) Enable(tongueMesh, true);
  Show(robotCanvas, false);
  PlacePart(tongueModel, tongueBackPos);
  _outgoingSlide = SlidePart(robotModel, robotBackPos);
  _incomingSlide = SlidePart(tongueModel, tongueFinalPos);
  co_await WaitSeconds(kSwapSeconds);
  Tweens::Of(world()).Kill(_outgoingSlide, true);
  Tweens::Of(world()).Kill(_incomingSlide, true);
  SetSkillTransition(false);
  Enable(robotTongue, false);
  PlacePart(robotModel, robotFinalPos);
}

}  // namespace wyrm::game
