/*
 * Plays an animator controller on a figure's bones. Enabling the component lists it with the
 * AnimSystem, which calls Advance in each frame's animation slot. Advance binds if needed, moves
 * the state machine, and then either writes the pose or holds it back. While the machine moves,
 * the Observer turns the stretches of clip played into queued events and root motion, and the
 * events go out last. Parameter setters act on the state machine at once, while a replacement
 * controller waits for the next bind.
 */
#include "engine/anim/animator.h"

#include <fmt/format.h>

#include "engine/anim/anim_system.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace wyrm {

// Lives on the stack for one Advance, so its reference cannot outlast the animator.
class Animator::Observer final : public PlayObserver {
 public:
  explicit Observer(Animator& a) : _a(a) {}
  void OnPlayed(int state, double from, double to, bool includeFrom, float weight) override {
    // The controller's clips are shared by every figure of a kind and stay
    // cached; this animator's own bindings are touched only when an event is
    // crossed or the root moves.
    const AnimationClip* c = _a._sm.controller()->states[static_cast<size_t>(state)].clip.get();
    // A state may have no clip. It then has no events or root motion, and its _stateClip entry is
    // -1.
    if (!c) return;
    const size_t s = static_cast<size_t>(state);
    // Events are only queued here, because the state machine is still in the middle of its step.
    c->ForEachEventCrossed(from, to, includeFrom, [&](int e) { _a._pose.QueueEvent(_a._stateClip[s], e); });
    if (_a._applyRootMotion) _a._pose.ApplyRootMotion(_a._stateClip[s], from, to, weight);
  }

 private:
  Animator& _a;
};

void Animator::Awake() {
  if (_controllerPath.empty()) return;
  // Must come before the load, since it registers the controller loader.
  AnimSystem::Install(world());
  auto r = world().assets().Load<AnimatorController>(_controllerPath);
  if (!r) {
    log().Error("Animator on \"{}\": {}", gameObject().path(), r.error());
    return;
  }
  SetController(r.value());
}

void Animator::OnEnable() { AnimSystem::Install(world()).Add(*this); }

void Animator::OnDisable() {
  // Whatever takes the bones over from here starts from the true pose.
  if (!gameObject().destroyed()) WriteHeldPose();
  // Looks the service up instead of installing it, so disabling never creates one. During the
  // system's walk, Remove only empties the slot.
  if (auto* s = world().FindService<AnimSystem>()) s->Remove(*this);
}

// A first controller enters the state machine at once. A later one waits in _pendingController
// until BindNow, and until then setters and Play still reach the old machine.
void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
  _pendingController = std::move(controller);
  // Parameters set before the first advance must not be lost.
  if (!_sm.controller()) {
    _sm = StateMachine(std::move(_pendingController));
    _pendingController = nullptr;
  }
  _needsBind = true;
}

void Animator::Rebind() {
  _needsBind = true;
  BindNow();
}

void Animator::BindNow() {
  if (_pendingController) {
    _sm = StateMachine(std::move(_pendingController));
    _pendingController = nullptr;
  }
  // Cleared before binding, so a bind with problems logs them once and is not retried every frame.
  _needsBind = false;
  _problems.clear();
  _stateClip.clear();
  const AnimatorController* ctl = _sm.controller();
  if (!ctl) {
    _pose.Clear();
    return;
  }
  _pose.Bind(gameObject(), ctl->Clips(), ctl->asset, _problems);
  // Keeps one entry per state, in state order: clips A, none, B give A's index, -1, B's index.
  for (const StateDef& s : ctl->states) _stateClip.push_back(s.clip ? _pose.ClipIndex(s.clip.get()) : -1);
  for (const std::string& p : _problems) log().Error("{}", p);
}

void Animator::Warn(const AnimParam& p, ParamStatus s, const char* what) {
  if (s == ParamStatus::Ok) return;
  const AnimatorController* ctl = _sm.controller();
  std::string asset = ctl ? ctl->asset : std::string("<no controller>");
  // Keyed by controller and parameter, not by object, so many figures sharing a controller log one
  // line.
  std::string key = fmt::format("anim.param:{}:{}", asset, p.name);
  std::string line =
      s == ParamStatus::Unknown
          ? fmt::format("Animator on \"{}\": controller \"{}\" has no parameter \"{}\"", gameObject().path(), asset,
                        p.name)
          : fmt::format("Animator on \"{}\": parameter \"{}\" of controller \"{}\" is not {}", gameObject().path(),
                        p.name, asset, what);
  log().Once(LogLevel::Warning, key, line);
}

void Animator::SetTrigger(const AnimParam& p) { Warn(p, _sm.SetTrigger(p.id), "a trigger"); }
void Animator::ResetTrigger(const AnimParam& p) { Warn(p, _sm.ResetTrigger(p.id), "a trigger"); }
void Animator::SetBool(const AnimParam& p, bool v) { Warn(p, _sm.SetBool(p.id, v), "a bool"); }
void Animator::SetInteger(const AnimParam& p, int v) { Warn(p, _sm.SetInteger(p.id, v), "an int"); }
void Animator::SetFloat(const AnimParam& p, float v) { Warn(p, _sm.SetFloat(p.id, v), "a float"); }

void Animator::Play(const AnimParam& state, float normalizedTime) {
  const AnimatorController* ctl = _sm.controller();
  int s = ctl ? ctl->FindState(state.id) : -1;
  if (s < 0) {
    std::string asset = ctl ? ctl->asset : std::string("<no controller>");
    log().Once(LogLevel::Warning, fmt::format("anim.state:{}:{}", asset, state.name),
               fmt::format("Animator on \"{}\": controller \"{}\" has no state \"{}\"", gameObject().path(), asset,
                           state.name));
    return;
  }
  _sm.Play(s, normalizedTime);
}

// The state machine advances even when no pose is due, so transitions and events keep their time.
// Here seen means the bones are due this frame, and inView that the figure is not culled.
void Animator::Advance(float dt, bool seen, bool inView) {
  if (_needsBind || _pendingController) BindNow();
  if (!_sm.controller()) return;
  Observer observer(*this);
  _sm.Advance(dt, _speed, &observer);
  // A figure posed every fourth frame would otherwise re-enter the view with a stale pose for up
  // to three frames. Pending events also force a pose, so their handlers find the bones up to
  // date.
  if (seen || (inView && _heldOutOfView) || _pose.hasPendingEvents() || _pose.switchesObjects()) {
    Pose();
  } else {
    _poseHeld = true;
    _heldOutOfView = _heldOutOfView || !inView;
  }
  _pose.DispatchEvents();
}

void Animator::WriteHeldPose() {
  if (!_poseHeld) return;
  // Pose indexes _stateClip by state, so the binding must be current first.
  if (_needsBind || _pendingController) BindNow();
  if (_sm.controller()) Pose();
  _poseHeld = false;
}

void Animator::Pose() {
  _poseHeld = false;
  _heldOutOfView = false;
  _pose.BeginPose();
  const Playhead& cur = _sm.current();
  float w = _sm.transitionWeight();
  // The two weights add up to 1: a transition weight of 0.25 gives the current clip 0.75 and the
  // next 0.25.
  _pose.AddClip(_stateClip[static_cast<size_t>(cur.state)], cur.time, 1.f - w, _applyRootMotion);
  if (_sm.inTransition()) {
    const Playhead& nx = _sm.next();
    _pose.AddClip(_stateClip[static_cast<size_t>(nx.state)], nx.time, w, _applyRootMotion);
  }
  _pose.WritePose();
}

}  // namespace wyrm
