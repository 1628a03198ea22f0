// System: an engine service hooked into fixed points of the World's frame
// (input, physics, animation, rendering). Hooks run in order() then in the
// order systems were added.
#pragma once

#include "engine/scene/fwd.h"

namespace wyrm {

struct SceneDesc;

class System {
 public:
  virtual ~System() = default;
  virtual int order() const { return 0; }

  virtual void OnInputPoll(World&) {}
  /// After behaviours' FixedUpdate, once per fixed step (physics steps here).
  virtual void OnFixedStep(World&, float /*dt*/) {}
  /// After OnFixedStep of every system (contacts are delivered here).
  virtual void OnAfterFixedStep(World&) {}
  /// After Update and routines (animators, then tweens).
  virtual void OnAnimate(World&, float /*dt*/) {}
  /// Skipped when the World is headless.
  virtual void OnRender(World&) {}
  virtual void OnEndOfFrame(World&) {}
  /// Before the active scene's objects are destroyed by a scene load.
  virtual void OnSceneUnload(World&) {}
  /// After a scene's objects are created and awake.
  virtual void OnSceneLoaded(World&, const SceneDesc&) {}
};

}  // namespace wyrm
