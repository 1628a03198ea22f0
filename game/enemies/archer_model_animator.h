// ArcherModelAnimator: the archer's arrow pool, driven by the clip events of
// its attack animation: take an arrow into the hand, slot it on the string,
// fire it, put the next one back in the quiver. Arrows are used in turn.
#pragma once

#include <vector>

#include "engine/scene/world.h"

namespace wyrm::game {

class Arrow;

class ArcherModelAnimator : public Behaviour {
  WYRM_BEHAVIOUR(ArcherModelAnimator, Behaviour)
 public:
  static void Describe(TypeBuilder<ArcherModelAnimator>& t);
  void Fields(FieldVisitor& v) override;
  void Awake() override;

  void TakeArrow();
  void SlotArrow();
  /// Releases the active arrow; a fallen archer's clip releases nothing.
  void FireArrow();
  void ResetArrow();
  /// Hides every arrow of the pool (missing entries are skipped).
  void CleanUpArrows();

  Ref<GameObject> handArrowTransform;
  Ref<GameObject> bowArrowTransform;
  Ref<GameObject> quiverArrowTransform;
  Ref<GameObject> quiverParent;
  std::vector<Ref<Arrow>> arrows;
  int activeIndex() const { return _activeIndex; }

 private:
  /// The active arrow, or null (logged once) when the pool has none to give.
  Arrow* Active();
  void Hold(Arrow& arrow, GameObject* anchor, GameObject* parent);

  int _activeIndex = 0;
};

}  // namespace wyrm::game
