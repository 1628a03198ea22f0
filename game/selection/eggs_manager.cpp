/*
 * Fills the egg row once from the unlocked count in the progression, then serves the two scroll
 * methods that scenes can call by name. Placing and moving are left to the gallery-row helpers
 * that ElementsManager also uses; both directions share _onFirst and the same 3.4.
 */
#include "game/selection/eggs_manager.h"

#include "game/core/progression_links.h"
#include "game/selection/gallery_row.h"

namespace wyrm::game {

void EggsManager::Describe(TypeBuilder<EggsManager>& t) {
  t.Method("ScrollLeft", &EggsManager::ScrollLeft);
  t.Method("ScrollRight", &EggsManager::ScrollRight);
}

void EggsManager::Fields(FieldVisitor& v) {
  v.Field("eggPositions", eggPositions);
  v.Field("eggTemplates", eggTemplates);
  v.Field("lockTemplate", lockTemplate);
}

void EggsManager::Start() {
  int n = ProgressionValue(world(), Progression(world()).eggsUnlocked);
  FillGalleryRow(*this, {eggPositions, eggTemplates, lockTemplate, kPlaces, 0.f, 0.f, "EggsManager"}, n);
}

void EggsManager::ScrollLeft() { ScrollGalleryRow(*this, _onFirst, true, 3.4f); }
void EggsManager::ScrollRight() { ScrollGalleryRow(*this, _onFirst, false, 3.4f); }

}  // namespace wyrm::game
