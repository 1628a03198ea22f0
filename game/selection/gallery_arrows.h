// GalleryArrows: the page buttons of the egg and element galleries, on a
// screen canvas of their own. A row's pair shows while the row is in view:
// "next" on its first page, "back" on its second. The buttons' clicks call
// the row's ScrollLeft (next) and ScrollRight (back) through their bindings.
#pragma once

#include "engine/scene/behaviour.h"

namespace wyrm::game {

class EggsManager;
class ElementsManager;

class GalleryArrows : public Behaviour {
  WYRM_BEHAVIOUR(GalleryArrows, Behaviour)
 public:
  void Fields(FieldVisitor& v) override;
  void Update() override;

  Ref<EggsManager> eggRow;
  Ref<ElementsManager> elementRow;
  Ref<GameObject> eggNext, eggBack, elementNext, elementBack;
};

}  // namespace wyrm::game
