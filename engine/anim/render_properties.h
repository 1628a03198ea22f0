// Material and blend-shape tracks written to a MeshRenderer: the World's
// AnimPropertyBinder when the renderer is part of the game.
#pragma once

#include "engine/anim/pose.h"

namespace wyrm {

class RendererPropertyBinder final : public AnimPropertyBinder {
 public:
  Result<std::unique_ptr<AnimatedProperty>> Bind(GameObject& target, const Track& track) override;
};

/// Adds a RendererPropertyBinder unless the World already has a binder.
void InstallRendererPropertyBinder(World& world);

}  // namespace wyrm
