// The pointer into the 3D scene: the main camera's ray through the pointer,
// cast against physics colliders. Installed as the World's WorldPointerPicker.
#pragma once

#include "engine/ui/event_system.h"

namespace wyrm {

class PhysicsPointerPicker final : public WorldPointerPicker {
 public:
  /// Colliders on layers outside `layerMask` are not picked (UI and
  /// "Ignore Raycast" by default).
  explicit PhysicsPointerPicker(uint32_t layerMask);
  bool Pick(World& world, Vec2 screen, WorldPointerHit& hit) override;

 private:
  uint32_t _mask;
};

/// Adds a PhysicsPointerPicker unless the World already has a picker.
void InstallWorldPointerPicker(World& world);

}  // namespace wyrm
