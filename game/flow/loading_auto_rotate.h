// The start-up screens' own AutoRotate (scene files name it
// "Brambleworks::AutoRotate"): the same spin as the game's, kept beside the
// loading screen so the start-up scenes need nothing from the game's
// utilities.
#pragma once

#include "engine/scene/behaviour.h"
#include "engine/scene/transform.h"

namespace wyrm::game::Brambleworks {

class AutoRotate : public Behaviour {
  WYRM_BEHAVIOUR_NAMED(AutoRotate, Behaviour, "Brambleworks::AutoRotate")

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

}  // namespace wyrm::game::Brambleworks
