/*
 * Each frame it shows or hides two pairs of page buttons to match the state of two gallery rows.
 * It only reads the rows, so a page change made elsewhere appears at the next Update.
 */
#include "game/selection/gallery_arrows.h"

#include "engine/scene/game_object.h"
#include "engine/scene/show.h"
#include "game/selection/eggs_manager.h"
#include "game/selection/elements_manager.h"

namespace wyrm::game {

namespace {
// Either row: its "next" on the first page, "back" on the second, while shown.
template <class Row>
void ShowPageButtons(const Row* row, const Ref<GameObject>& next, const Ref<GameObject>& back) {
  // A null row, or one hidden through a parent, counts as not shown, and both of its buttons are
  // hidden.
  const bool shown = row && row->gameObject().activeInHierarchy();
  Show(next, shown && row->onFirst());
  Show(back, shown && !row->onFirst());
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
  ShowPageButtons(eggRow.get(), eggNext, eggBack);
  ShowPageButtons(elementRow.get(), elementNext, elementBack);
}

}  // namespace wyrm::game
