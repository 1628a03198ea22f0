// EggModel: one egg of the gallery. Pressed, dragged and released through
// the pointer; the release chooses it, wherever the pointer is.
#pragma once

#include "engine/scene/behaviour.h"

namespace wyrm {
class Animator;
class Camera;
class MeshRenderer;
}  // namespace wyrm

namespace wyrm::game {

class MainEgg;

class EggModel : public Behaviour {
  WYRM_BEHAVIOUR(EggModel, Behaviour)
 public:
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerDrag(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;

  /// Gives every material of the egg its shader without the outline.
  void DisableOutline();

  /// The dragon model this egg hatches.
  int eggId = 0;
  Ref<MainEgg> mainEggScript;
  Ref<GameObject> eggTransform;
  Ref<Animator> animator;
  /// The idle spin, stopped when the egg is pressed.
  Ref<Behaviour> autoRotate;
  Ref<MeshRenderer> eggSMR;
  Ref<Camera> mainCamera;
  float mZCoord = 0;
  Vec3 mOffset{0};
  float zCord = 0;
  bool interactable = true;
  bool complete = false;

 private:
  Vec3 PointerWorldPoint(Vec2 screen) const;
  /// The press that went to this egg found it interactable.
  bool _held = false;
};

}  // namespace wyrm::game
