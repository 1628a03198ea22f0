/*
 * Runs one animator controller: parameter values, a current playhead and, during a cross-fade, a
 * second one. The setters go through Set, which stores a float and clears _settled so that
 * conditions are tested again. Advance then cuts the frame's time at transition starts and ends:
 * it picks transitions through TryConditionTransitions and TimeToExit, starts them with Begin and
 * plays the stretches between with Move, which reports to the observer. The private helpers rely
 * on their callers having checked for a controller.
 */
#include "engine/anim/state_machine.h"

#include <cmath>
#include <limits>

namespace wyrm {

StateMachine::StateMachine(std::shared_ptr<const AnimatorController> controller) : _ctl(std::move(controller)) {
  Reset();
}

// Triggers start unset whatever default the controller gives them. _values follows the order of
// the controller's params, so one index serves both lists.
void StateMachine::Reset() {
  _values.clear();
  if (!_ctl) return;
  for (const ParamDef& p : _ctl->params) _values.push_back(p.type == ParamType::Trigger ? 0.f : p.defaultValue);
  Play(_ctl->defaultState, 0);
}

// A type mismatch changes nothing, as with SetFloat on an Int parameter. Ints are kept as floats,
// exact up to 16777216 in size.
ParamStatus StateMachine::Set(uint32_t id, ParamType type, float v) {
  if (!_ctl) return ParamStatus::Unknown;
  int i = _ctl->FindParam(id);
  if (i < 0) return ParamStatus::Unknown;
  if (_ctl->params[static_cast<size_t>(i)].type != type) return ParamStatus::WrongType;
  _values[static_cast<size_t>(i)] = v;
  _settled = false;
  return ParamStatus::Ok;
}

ParamStatus StateMachine::SetTrigger(uint32_t id) { return Set(id, ParamType::Trigger, 1.f); }
ParamStatus StateMachine::ResetTrigger(uint32_t id) { return Set(id, ParamType::Trigger, 0.f); }
ParamStatus StateMachine::SetBool(uint32_t id, bool v) { return Set(id, ParamType::Bool, v ? 1.f : 0.f); }
ParamStatus StateMachine::SetInteger(uint32_t id, int v) { return Set(id, ParamType::Int, static_cast<float>(v)); }
ParamStatus StateMachine::SetFloat(uint32_t id, float v) { return Set(id, ParamType::Float, v); }

float StateMachine::GetValue(uint32_t id) const {
  if (!_ctl) return 0.f;
  int i = _ctl->FindParam(id);
  return i < 0 ? 0.f : _values[static_cast<size_t>(i)];
}

float StateMachine::StateLength(int state) const {
  if (!_ctl || state < 0) return 1.f;
  const auto& clip = _ctl->states[static_cast<size_t>(state)].clip;
  return clip && clip->length > 0.f ? clip->length : 1.f;
}

float StateMachine::StateSpeed(int state, float speed) const {
  return _ctl->states[static_cast<size_t>(state)].speed * speed;
}

// A state outside the list is ignored and play goes on as it was. The start is a fraction of the
// state's length: 0.5 in a 2 s clip puts the playhead at 1 s.
void StateMachine::Play(int state, float normalizedTime) {
  if (!_ctl || state < 0 || state >= static_cast<int>(_ctl->states.size())) return;
  _cur = Playhead{state, static_cast<double>(normalizedTime) * StateLength(state), true};
  _next = Playhead{};
  _transition = -1;
  _elapsed = 0;
  _settled = false;
}

float StateMachine::transitionWeight() const {
  if (_transition < 0) return 0.f;
  float d = _ctl->transitions[static_cast<size_t>(_transition)].duration;
  return d > 0.f ? static_cast<float>(std::min(1.0, _elapsed / d)) : 1.f;
}

bool StateMachine::IsInState(uint32_t stateId) const {
  return _ctl && _cur.state >= 0 && _ctl->states[static_cast<size_t>(_cur.state)].id == stateId;
}

// A transition with no conditions passes, which lets one with an exit time go on that time alone.
bool StateMachine::ConditionsHold(const Transition& t) const {
  for (const Condition& c : t.conditions) {
    float v = _values[static_cast<size_t>(c.param)];
    bool ok = false;
    switch (c.mode) {
      case ConditionMode::If: ok = v != 0.f; break;
      case ConditionMode::IfNot: ok = v == 0.f; break;
      case ConditionMode::Greater: ok = v > c.threshold; break;
      case ConditionMode::Less: ok = v < c.threshold; break;
      case ConditionMode::Equals: ok = v == c.threshold; break;
      case ConditionMode::NotEqual: ok = v != c.threshold; break;
    }
    if (!ok) return false;
  }
  return true;
}

double StateMachine::TimeToExit(const Transition& t, float speed) const {
  double n = Normalized(_cur);
  double target = t.exitTime;
  const auto& clip = _ctl->states[static_cast<size_t>(_cur.state)].clip;
  // In a looping state an exit time below 1 comes round again every loop.
  if (clip && clip->loop && t.exitTime < 1.f) {
    // Picks the first exit at or after n: with exitTime 0.75 and n 2.3, ceil(1.55) is 2 and the
    // target 2.75; at n 2.8 it is 3.75.
    target = t.exitTime + std::ceil(n - t.exitTime);
    if (target < n) target += 1.0;
  }
  if (n >= target) return 0.0;
  float s = StateSpeed(_cur.state, speed);
  // A stopped or backward state does not reach a later exit time; Advance skips negative results.
  if (s <= 0.f) return -1.0;
  return (target - n) * StateLength(_cur.state) / s;
}

bool StateMachine::TryConditionTransitions() {
  if (_settled) return false;
  // Any-state transitions first; they may cut into a cross-fade.
  for (int ti : _ctl->anyStateTransitions) {
    const Transition& t = _ctl->transitions[static_cast<size_t>(ti)];
    bool atTarget = _cur.state == t.to || (_transition >= 0 && _next.state == t.to);
    if (atTarget && !t.canTransitionToSelf) continue;
    if (!ConditionsHold(t)) continue;
    Begin(ti);
    return true;
  }
  if (_transition >= 0) return false;
  for (int ti : _ctl->states[static_cast<size_t>(_cur.state)].transitions) {
    const Transition& t = _ctl->transitions[static_cast<size_t>(ti)];
    if (t.hasExitTime || !ConditionsHold(t)) continue;
    Begin(ti);
    return true;
  }
  // Reached only after both lists were tested without a hit. During a cross-fade the return above
  // leaves the flag unset, because the current state's own transitions were not tested.
  _settled = true;
  return false;
}

// Clears the triggers this transition tested, so one SetTrigger does not start a second transition
// later.
void StateMachine::Begin(int ti) {
  const Transition& t = _ctl->transitions[static_cast<size_t>(ti)];
  for (const Condition& c : t.conditions)
    if (_ctl->params[static_cast<size_t>(c.param)].type == ParamType::Trigger) _values[static_cast<size_t>(c.param)] = 0.f;
  // Cut into a running cross-fade from whichever side dominates it.
  if (_transition >= 0 && transitionWeight() >= 0.5f) _cur = _next;
  Playhead target{t.to, static_cast<double>(t.offset) * StateLength(t.to), true};
  if (t.duration <= 0.f) {
    _cur = target;
    _next = Playhead{};
    _transition = -1;
  } else {
    _next = target;
    _transition = ti;
  }
  _elapsed = 0;
  _settled = false;
}

void StateMachine::Move(Playhead& p, double seconds, float speed, float weight, PlayObserver* observer) {
  double from = p.time;
  p.time += seconds * StateSpeed(p.state, speed);
  // Without movement nothing is reported and fresh stays set, so an event at the entry time waits
  // for the first real step.
  if (p.time == from) return;
  if (observer) observer->OnPlayed(p.state, from, p.time, p.fresh, weight);
  p.fresh = false;
}

void StateMachine::Advance(float dt, float speed, PlayObserver* observer) {
  if (!_ctl || _cur.state < 0) return;
  double remaining = dt > 0.f ? dt : 0.0;
  // Each pass ends at a transition start or end; the cap stops states whose
  // exit times chase each other at zero length from looping for ever.
  for (int pass = 0; pass < 16; ++pass) {
    while (TryConditionTransitions()) {
      if (++pass >= 16) break;
    }
    double step = remaining;
    int exitTransition = -1;
    if (_transition < 0) {
      for (int ti : _ctl->states[static_cast<size_t>(_cur.state)].transitions) {
        const Transition& t = _ctl->transitions[static_cast<size_t>(ti)];
        if (!t.hasExitTime || !ConditionsHold(t)) continue;
        double tt = TimeToExit(t, speed);
        // The earliest exit wins; on a tie the one listed first stays chosen.
        if (tt >= 0.0 && tt <= step && (exitTransition < 0 || tt < step)) {
          step = tt;
          exitTransition = ti;
        }
      }
    }
    bool finishes = false;
    if (_transition >= 0) {
      // Cross-fades run in plain seconds: speed scales clip time, not _elapsed.
      double left = _ctl->transitions[static_cast<size_t>(_transition)].duration - _elapsed;
      if (left <= step) {
        step = std::max(0.0, left);
        finishes = true;
      }
    }
    float w = transitionWeight();
    Move(_cur, step, speed, 1.f - w, observer);
    if (_transition >= 0) {
      Move(_next, step, speed, w, observer);
      _elapsed += step;
    }
    remaining -= step;
    if (finishes) {
      _cur = _next;
      _next = Playhead{};
      _transition = -1;
      _elapsed = 0;
      _settled = false;
    }
    // With dt 0.1 and an exit 0.04 s away, this pass plays 0.04 s and the next one starts with the
    // other 0.06 s in the new transition.
    if (exitTransition >= 0) Begin(exitTransition);
    // A transition that began or ended just as time ran out gets another pass, so conditions are
    // tested against the new situation within the same call.
    if (remaining <= 0.0 && exitTransition < 0 && !finishes) break;
  }
}

}  // namespace wyrm
