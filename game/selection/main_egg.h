// MainEgg: the selection controller before each level. It takes the chosen
// egg, moves the camera from the egg gallery to the element gallery, counts
// the element slots as they fill and starts the level when the last fills.
#pragma once

#include <vector>

#include "engine/scene/behaviour.h"

namespace wyrm {
class Animator;
class ParticleSystem;
}  // namespace wyrm

namespace wyrm::game {

class EggModel;
class Elements;
class ElementScreen;

class MainEgg : public Behaviour {
  WYRM_BEHAVIOUR(MainEgg, Behaviour)
 public:
  /// The registered controller (registers without the duplicate test).
  static MainEgg* Instance(World& world);

  void Fields(FieldVisitor& v) override;
  void Awake() override;

  /// The chosen egg has arrived at its anchor.
  void EggSelectionComplete(int id, Ref<Animator> animator, EggModel& eggModelScript);
  /// A chosen element counts one slot; the last one completes the choice.
  void FillSlot();
  /// A chosen element has arrived near the egg.
  void AddElementToList(Elements& element);
  void ElementSelectionComplete();
  /// The finished button: ends the choice with the elements in the egg so
  /// far, as the last slot would. Refused before an element is in.
  void FinishSelection();
  /// The dragon's slots are full (true until the dragon knows its count).
  bool SlotsFull();
  /// An egg claims the choice as it is released; false once another has.
  bool ClaimEgg();

  Ref<ElementScreen> elementScreen;
  Ref<GameObject> mainCamera;
  Ref<GameObject> startCameraTransform;
  Ref<GameObject> elementCameraTransform;
  Ref<GameObject> selectionCanvas;
  Ref<ParticleSystem> poofFx;
  Ref<ParticleSystem> poofFx2;
  Ref<GameObject> eggs;
  Ref<GameObject> elements;
  std::vector<Ref<EggModel>> eggModels;
  Ref<GameObject> finalEggTransform;
  Ref<GameObject> finalElementTransform;
  Ref<GameObject> elementRotationParent;
  Ref<GameObject> eggSelectionFx;

  const std::vector<Ref<Elements>>& elementsList() const { return _elementsList; }
  bool check() const { return _check; }

 private:
  Routine StartRoutine();
  void MoveCameraTo(GameObject* anchor);
  void ShowFinishedButton(bool on);

  std::vector<Ref<Elements>> _elementsList;
  bool _check = false;
  bool _eggClaimed = false;
  int _filled = 0;  // slots filled by chosen elements
};

}  // namespace wyrm::game
