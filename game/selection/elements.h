// Elements: one element orb of the gallery. Pressed, dragged and released
// through the pointer while the dragon has free slots; the release chooses
// it, and the chosen element flies to the egg and later into it.
#pragma once

#include "engine/scene/behaviour.h"
#include "game/core/enums.h"

namespace wyrm {
class Camera;
}

namespace wyrm::game {

class MainEgg;

class Elements : public Behaviour {
  WYRM_BEHAVIOUR(Elements, Behaviour)
 public:
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerDrag(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;

  /// Draws the element into the egg and hides it.
  void GetInsideEgg();
  /// Measures the element's screen-space depth again.
  void GetOffset();

  Skills skill = Skills::Fire;
  Ref<Camera> mainCamera;
  bool active = false;
  Ref<MainEgg> mainEggScript;
  float mZCoord = 0;
  Vec3 mOffset{0};
  float zCord = 0;
  bool interactable = true;

 private:
  bool MayChoose();
  Vec3 PointerWorldPoint(Vec2 screen) const;
  bool _held = false;
};

}  // namespace wyrm::game
