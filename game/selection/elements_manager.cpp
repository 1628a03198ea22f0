/*
 * Fills the element row from the unlocked count when Start runs, with the helpers the egg row uses
 * but its own place count and spacing values. Scrolling passes _onFirst along, so the row's scroll
 * state lives in this object.
 */
#include "game/selection/elements_manager.h"

#include "game/core/progression_links.h"
#include "game/selection/gallery_row.h"

namespace wyrm::game {

void ElementsManager::Describe(TypeBuilder<ElementsManager>& t) {
  t.Method("ScrollLeft", &ElementsManager::ScrollLeft);
  t.Method("ScrollRight", &ElementsManager::ScrollRight);
}

void ElementsManager::Fields(FieldVisitor& v) {
  v.Field("elementTransforms", elementTransforms);
  v.Field("elementTemplates", elementTemplates);
  v.Field("lockTemplate", lockTemplate);
}

void ElementsManager::Start() {
  int n = ProgressionValue(world(), Progression(world()).elementsUnlocked);
  FillGalleryRow(*this, {elementTransforms, elementTemplates, lockTemplate, kPlaces, 0.5f, 0.2f, "ElementsManager"},
                 n);
}

void ElementsManager::ScrollLeft() {
  // The scroll methods can be called by name while this gallery is hidden; the check keeps such a
  // call from moving the row or touching _onFirst.
  if (gameObject().activeInHierarchy()) ScrollGalleryRow(*this, _onFirst, true, 3.9f);
}
void ElementsManager::ScrollRight() {
  if (gameObject().activeInHierarchy()) ScrollGalleryRow(*this, _onFirst, false, 3.9f);
}

}  // namespace wyrm::game
