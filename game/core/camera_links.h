// What the cameras read from the layers above them and tell them. The
// cameras sit below the dragon and never name it: the dragon installs the
// read and subscribes to the view event. (The play state comes from the
// combat links.)
#pragma once

#include <functional>
#include <optional>

#include "engine/core/math.h"
#include "engine/scene/event.h"
#include "engine/scene/world.h"

namespace wyrm::game {

struct CameraLinks {
  /// World position of the first enemy (alive or not) of the waypoint the
  /// dragon stands at; none when there is no such enemy or it is unset.
  std::function<std::optional<Vec3>(World&)> firstEnemyPosition;
  /// The rig's view moves: false as the move to the travel view starts,
  /// true once the move to the aiming view has ended.
  Event<bool> viewReached;
};

inline CameraLinks& Cameras(World& world) { return world.Persistent<CameraLinks>(); }

}  // namespace wyrm::game
