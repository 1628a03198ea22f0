// BuiltHandles: one build's objects and behaviours by prototype index. A
// replayed reference takes its target's handle from it without visiting the
// target, and the next build of the same scene finds the objects it keeps
// (and renews their handles) from it without walking them.
#pragma once

#include <vector>

#include "engine/scene/fwd.h"
#include "engine/scene/handle.h"

namespace wyrm {

class ScenePrototype;

struct BuiltHandles {
  const ScenePrototype* proto = nullptr;
  std::vector<ObjectHandle> objects;
  struct Made {
    BehaviourHandle handle;
    const TypeInfo* type = nullptr;
  };
  /// By prototype behaviour, in the order its object holds them; null
  /// where the object holds fewer.
  std::vector<Made> behaviours;
};

}  // namespace wyrm
