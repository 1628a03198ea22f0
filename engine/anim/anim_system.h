// AnimSystem: advances every enabled Animator and ClipPlayer of a World in
// the animation slot of the frame (after Update and routines, before tweens
// and LateUpdate), in the order they were enabled. Animators out of the main
// camera's view hold their bones' pose; far ones are posed at a lower rate.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/ref.h"
#include "engine/scene/system.h"

namespace wyrm {

class Animator;
class ClipPlayer;
class AnimatorController;
class AnimationClip;
class AssetCache;

class AnimSystem final : public System {
 public:
  /// Runs before the tween system (order 100).
  static constexpr int kOrder = 50;

  /// The World's AnimSystem, made, added as a service and hooked into the
  /// frame on first use; also registers the clip and controller loaders.
  static AnimSystem& Install(World& world);

  int order() const override { return kOrder; }
  void OnAnimate(World& world, float dt) override;

  void Add(Animator& a);
  void Remove(Animator& a);
  void Add(ClipPlayer& p);
  void Remove(ClipPlayer& p);
  size_t animatorCount() const { return _animators.size(); }

 private:
  std::vector<Ref<Animator>> _animators;
  std::vector<Ref<ClipPlayer>> _players;
  bool _iterating = false;
  bool _holes = false;
  uint32_t _frame = 0;
};

/// Registers the AnimationClip and AnimatorController loaders (JSON files
/// under the asset root) unless already there.
void RegisterAnimLoaders(AssetCache& assets);
/// Adds Animator and ClipPlayer to a type registry.
void RegisterAnimTypes(TypeRegistry& registry);

}  // namespace wyrm
