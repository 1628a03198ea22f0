// Animation controllers: the immutable description of a state machine
// (parameters, states with clips, transitions), loaded from JSON and shared
// by every animator that uses it. Playing state lives in StateMachine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/clip.h"
#include "engine/core/result.h"

namespace wyrm {

enum class ParamType : uint8_t { Trigger, Bool, Int, Float };

struct ParamDef {
  std::string name;
  uint32_t id = 0;
  ParamType type = ParamType::Trigger;
  float defaultValue = 0;  ///< bools as 0/1, ints exactly representable
};

enum class ConditionMode : uint8_t { If, IfNot, Greater, Less, Equals, NotEqual };

struct Condition {
  int param = 0;  ///< index into AnimatorController::params
  ConditionMode mode = ConditionMode::If;
  float threshold = 0;
};

struct Transition {
  int from = -1;  ///< state index; -1 for an any-state transition
  int to = 0;
  std::vector<Condition> conditions;
  bool hasExitTime = false;
  float exitTime = 1;     ///< normalized time of `from` at which the transition may start
  float duration = 0;     ///< cross-fade in seconds
  float offset = 0;       ///< normalized start time in `to`
  bool canTransitionToSelf = false;  ///< any-state only: may restart the state it is in
};

struct StateDef {
  std::string name;
  uint32_t id = 0;
  std::shared_ptr<const AnimationClip> clip;  ///< null for an empty state
  float speed = 1;
  std::vector<int> transitions;  ///< indices into AnimatorController::transitions, in file order
};

class AnimatorController {
 public:
  std::string asset;
  std::vector<ParamDef> params;
  std::vector<StateDef> states;
  std::vector<Transition> transitions;
  std::vector<int> anyStateTransitions;  ///< indices, in file order; checked before the state's own
  int defaultState = 0;

  /// Index of the parameter with this id, or -1.
  int FindParam(uint32_t id) const;
  /// Index of the state with this id, or -1.
  int FindState(uint32_t id) const;
  /// Every distinct clip the states use, in state order.
  std::vector<std::shared_ptr<const AnimationClip>> Clips() const;
};

/// Resolves a clip path named by a state ("anim/clips/walk.json").
using ClipResolver = std::function<Result<std::shared_ptr<const AnimationClip>>(std::string_view path)>;

/// Parses controller JSON text. `clips` loads the clip files the states name;
/// a state may also carry its clip inline. Errors name `asset` and the entry.
Result<std::shared_ptr<const AnimatorController>> ParseController(std::string_view text, std::string_view asset,
                                                                  const ClipResolver& clips);

}  // namespace wyrm
