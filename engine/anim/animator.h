// Animator: plays an animation controller on its object. Parameters are set
// by id (AnimParam); the state machine, pose and clip events advance in
// AnimSystem's OnAnimate, after Update and routines and before tweens.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/anim_param.h"
#include "engine/anim/controller.h"
#include "engine/anim/pose.h"
#include "engine/anim/state_machine.h"
#include "engine/scene/behaviour.h"

namespace wyrm {

class Animator : public Behaviour {
  WYRM_BEHAVIOUR(Animator, Behaviour)

 public:
  void Fields(FieldVisitor& v) override {
    v.Field("controller", _controllerPath);
    v.Field("speed", _speed, 1.f);
    v.Field("applyRootMotion", _applyRootMotion, false);
    v.Field("offscreenRadius", _offscreenRadius, 0.f);
  }

  // Parameters. An id the controller does not have (or of another type) is
  // logged once per name and does nothing.
  void SetTrigger(const AnimParam& p);
  void ResetTrigger(const AnimParam& p);
  void SetBool(const AnimParam& p, bool value);
  void SetInteger(const AnimParam& p, int value);
  void SetFloat(const AnimParam& p, float value);
  bool GetBool(const AnimParam& p) const { return _sm.GetValue(p.id) != 0.f; }
  int GetInteger(const AnimParam& p) const { return static_cast<int>(_sm.GetValue(p.id)); }
  float GetFloat(const AnimParam& p) const { return _sm.GetValue(p.id); }

  /// Jumps to a state by name id; unknown names are logged once.
  void Play(const AnimParam& state, float normalizedTime = 0);
  bool IsInState(const AnimParam& state) const { return _sm.IsInState(state.id); }
  bool IsInTransition() const { return _sm.inTransition(); }
  float normalizedTime() const { return _sm.normalizedTime(); }

  float speed() const { return _speed; }
  void SetSpeed(float s) { _speed = s; }
  bool applyRootMotion() const { return _applyRootMotion; }
  void SetApplyRootMotion(bool on) { _applyRootMotion = on; }

  /// Uses a controller made in code (or swaps it); takes effect before the
  /// next advance, so it is safe from inside a clip event.
  void SetController(std::shared_ptr<const AnimatorController> controller);
  const AnimatorController* controller() const { return _sm.controller(); }
  const StateMachine& stateMachine() const { return _sm; }

  /// Problems found when the controller was bound to this object (missing
  /// child paths, event methods no behaviour has); empty when clean.
  const std::vector<std::string>& bindProblems() const { return _problems; }
  /// Binds again, e.g. after adding behaviours that clip events call.
  void Rebind();

  /// One animation step (AnimSystem calls it; tests and benchmarks may too).
  /// Not posed (`seen` false: out of view, or far and between its posing
  /// frames), the clock, transitions, root motion and clip events go on as
  /// ever but the bones keep their last pose, unless an event fires this
  /// step (its handler may read them), the clips switch objects on and off,
  /// or it is back in view (`inView`) from a pose held out of it.
  void Advance(float dt, bool seen = true, bool inView = true);
  /// Writes the pose held back while unseen, e.g. before code reads the
  /// bones (a death letting go of its pieces); nothing when none is held.
  void WriteHeldPose();
  bool poseHeld() const { return _poseHeld; }

  /// A sphere of this radius (in the object's scale) around the object holds
  /// everything it animates; outside the main camera's view the pose is held
  /// back, and while the sphere is small on screen it is posed every second
  /// or fourth frame (AnimSystem). 0: always posed.
  float offscreenRadius() const { return _offscreenRadius; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  class Observer;
  void BindNow();
  void Pose();
  void Warn(const AnimParam& p, ParamStatus s, const char* what);

  std::string _controllerPath;
  float _speed = 1;
  bool _applyRootMotion = false;
  float _offscreenRadius = 0;
  bool _poseHeld = false;
  bool _heldOutOfView = false;

  StateMachine _sm;
  std::shared_ptr<const AnimatorController> _pendingController;
  bool _needsBind = false;
  PoseBinding _pose;
  std::vector<int> _stateClip;  // state index -> bound clip index
  std::vector<std::string> _problems;
};

}  // namespace wyrm
