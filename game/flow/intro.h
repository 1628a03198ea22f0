// Intro: the first scene's behaviour; loads the next scene of the build
// order 2 s after it starts.
#pragma once

#include "engine/scene/behaviour.h"

namespace wyrm::game {

class Intro : public Behaviour {
  WYRM_BEHAVIOUR(Intro, Behaviour)

 public:
  static constexpr float kDelay = 2.f;

  /// Loads, asynchronously, the scene after the active one in the build order.
  void LoadNextScene();

  static void Describe(TypeBuilder<Intro>& t) { t.Method("LoadNextScene", &Intro::LoadNextScene); }

 protected:
  void Start() override;
};

}  // namespace wyrm::game
