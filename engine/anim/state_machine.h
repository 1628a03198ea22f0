// The playing state of one animation controller: parameter values, the
// current state, a cross-fade in progress. Pure logic with no scene objects,
// so the Animator behaviour and the tests drive the same code.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/anim/controller.h"

namespace wyrm {

struct Playhead {
  int state = -1;
  double time = 0;    ///< unwrapped seconds into the state's clip
  bool fresh = true;  ///< just entered: an event at the entry time still fires
};

enum class ParamStatus : uint8_t { Ok, Unknown, WrongType };

/// Told about every stretch of clip time a state plays during Advance, in
/// playing order; `from`/`to` are unwrapped clip times. `weight` is the
/// state's blend weight at the start of the stretch.
class PlayObserver {
 public:
  virtual ~PlayObserver() = default;
  virtual void OnPlayed(int state, double from, double to, bool includeFrom, float weight) = 0;
};

class StateMachine {
 public:
  StateMachine() = default;
  explicit StateMachine(std::shared_ptr<const AnimatorController> controller);

  const AnimatorController* controller() const { return _ctl.get(); }
  /// Parameters to their defaults, the default state from its start.
  void Reset();

  ParamStatus SetTrigger(uint32_t id);
  ParamStatus ResetTrigger(uint32_t id);
  ParamStatus SetBool(uint32_t id, bool v);
  ParamStatus SetInteger(uint32_t id, int v);
  ParamStatus SetFloat(uint32_t id, float v);
  /// Current value (bools and triggers as 0/1); 0 when unknown.
  float GetValue(uint32_t id) const;

  /// Jumps to a state at once, dropping any cross-fade.
  void Play(int state, float normalizedTime = 0);

  /// Plays `dt` seconds at `speed` times each state's own speed: starts the
  /// transitions whose conditions hold (consuming their triggers), including
  /// exit-time transitions at the exact moment their exit time is reached,
  /// so the time after it is spent in the new state.
  void Advance(float dt, float speed, PlayObserver* observer);

  const Playhead& current() const { return _cur; }
  const Playhead& next() const { return _next; }
  bool inTransition() const { return _transition >= 0; }
  /// Blend weight of next() during a cross-fade, 0..1.
  float transitionWeight() const;
  /// Normalized time of the current state (1 = one play of its clip; grows past 1 when looping).
  float normalizedTime() const { return static_cast<float>(Normalized(_cur)); }
  bool IsInState(uint32_t stateId) const;
  /// Seconds of clip per normalized unit; empty states count as 1 s long.
  float StateLength(int state) const;

 private:
  double Normalized(const Playhead& p) const { return p.time / StateLength(p.state); }
  float StateSpeed(int state, float speed) const;
  ParamStatus Set(uint32_t id, ParamType type, float v);
  bool ConditionsHold(const Transition& t) const;
  /// Seconds of play until the exit time of `t` is reached, or < 0 if never.
  double TimeToExit(const Transition& t, float speed) const;
  /// Starts the first eligible any-state or condition-only transition.
  bool TryConditionTransitions();
  void Begin(int transition);
  void Move(Playhead& p, double seconds, float speed, float weight, PlayObserver* observer);

  std::shared_ptr<const AnimatorController> _ctl;
  std::vector<float> _values;  // by parameter index
  Playhead _cur;
  Playhead _next;
  int _transition = -1;  // index of the cross-fade in progress
  double _elapsed = 0;
  // No condition-only transition held, and nothing they read (parameters,
  // states, cross-fade) has changed since: most frames of most animators.
  bool _settled = false;
};

}  // namespace wyrm
