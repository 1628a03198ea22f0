// AutoRotate: spins its object at a constant rate, in scaled time, about its
// own axes or the world's (coins, pickups). A small utility, registered with
// the others (game/utilities); it sits here because the start-up screens'
// own kind (game/flow) is the same spin under another name.
#pragma once

#include "engine/scene/behaviour.h"
#include "engine/scene/transform.h"

namespace wyrm::game {

class AutoRotate : public Behaviour {
  WYRM_BEHAVIOUR(AutoRotate, Behaviour)

 public:
  void Fields(FieldVisitor& v) override {
    v.Field("rotation", rotation);
    v.Field("space", space, Space::Self);
  }

  /// Degrees per second about x, y and z.
  Vec3 rotation{0};
  Space space = Space::Self;

 protected:
  void Update() override { transform().Rotate(rotation * time().deltaTime, space); }
};

}  // namespace wyrm::game
