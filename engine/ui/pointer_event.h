// PointerEvent: what the pointer callbacks of behaviours receive, for UI
// elements and for 3D colliders alike.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/ref.h"

namespace wyrm {

struct PointerEvent {
  Vec2 position{0};       ///< screen pixels, origin bottom-left, y up
  Vec2 delta{0};          ///< motion since the last frame
  Vec2 pressPosition{0};  ///< where the press began
  /// The object the press went to (it also gets the drags and the release).
  Ref<GameObject> pressed;
  /// The UI object the pointer is over now (after bubbling to its button), if any.
  Ref<GameObject> hovered;
  /// The press began over the UI (not a collider).
  bool onUI = false;
  /// 3D presses: where the ray through the main camera hit the collider.
  Vec3 worldPoint{0};
};

}  // namespace wyrm
