// Pointer hits on the UI: GraphicRaycaster (on a Canvas) finds the graphics
// under a screen point, top first; EventSystem (one per scene) answers "is
// the pointer over the UI" and raycasts every canvas. UISystem uses the same
// queries to send presses, drags and releases to UI elements, and presses
// that miss the UI to 3D colliders through a WorldPointerPicker.
#pragma once

#include <vector>

#include "engine/core/frame_arena.h"
#include "engine/core/math.h"
#include "engine/scene/behaviour.h"
#include "engine/ui/pointer_event.h"

namespace wyrm {

class Graphic;

struct RaycastResult {
  Ref<GameObject> gameObject;  ///< the graphic's object
  Ref<Graphic> graphic;
  int sortOrder = 0;  ///< of its canvas
  int depth = 0;      ///< draw order within the canvas; higher is on top
  Vec2 screenPosition{0};
};

class GraphicRaycaster : public Behaviour {
  WYRM_BEHAVIOUR(GraphicRaycaster, Behaviour)

 public:
  /// Appends the raycast-target graphics of this canvas under the point,
  /// topmost first. Filled images count only where they are filled.
  void Raycast(const PointerEvent& e, ScratchVector<RaycastResult>& out) const { Raycast(e.position, out); }
  void Raycast(Vec2 screen, ScratchVector<RaycastResult>& out) const;
};

class EventSystem : public Behaviour {
  WYRM_BEHAVIOUR(EventSystem, Behaviour)

 public:
  /// A pointer record for this frame's pointer position.
  PointerEvent CurrentPointer() const;
  bool IsPointerOverUI() const;
  bool IsPointerOverUI(Vec2 screen) const;
  /// Every raycasting canvas, highest sort order first, topmost first.
  void RaycastAll(Vec2 screen, ScratchVector<RaycastResult>& out) const;
};

/// A collider hit for a pointer press that missed the UI.
struct WorldPointerHit {
  Ref<GameObject> object;  ///< the collider's object (it gets the callbacks)
  Vec3 point{0};
};

/// Casts the pointer into the 3D scene (main camera + physics). A World
/// service: `world.AddService<WorldPointerPicker>(std::make_unique<Impl>())`.
class WorldPointerPicker {
 public:
  virtual ~WorldPointerPicker() = default;
  virtual bool Pick(World& world, Vec2 screen, WorldPointerHit& hit) = 0;
};

}  // namespace wyrm
