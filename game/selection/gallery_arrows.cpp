#include "game/selection/gallery_arrows.h"

#include "engine/scene/game_object.h"
#include "game/selection/eggs_manager.h"
#include "game/selection/elements_manager.h"

namespace wyrm::game {

namespace {
void Show(const Ref<GameObject>& button, bool on) {
  if (GameObject* b = button.get(); b && b->activeSelf() != on) b->SetActive(on);
}
}  // namespace

void GalleryArrows::Fields(FieldVisitor& v) {
  v.Field("eggRow", eggRow);
  v.Field("elementRow", elementRow);
  v.Field("eggNext", eggNext);
  v.Field("eggBack", eggBack);
  v.Field("elementNext", elementNext);
  v.Field("elementBack", elementBack);
}

void GalleryArrows::Update() {
  const EggsManager* eggs = eggRow.get();
  const bool eggsShown = eggs && eggs->gameObject().activeInHierarchy();
  Show(eggNext, eggsShown && eggs->onFirst());
  Show(eggBack, eggsShown && !eggs->onFirst());
  const ElementsManager* elements = elementRow.get();
  const bool elementsShown = elements && elements->gameObject().activeInHierarchy();
  Show(elementNext, elementsShown && elements->onFirst());
  Show(elementBack, elementsShown && !elements->onFirst());
}

}  // namespace wyrm::game
