// The shared workings of the two unlock galleries: a row of places filled
// with the unlocked items newest first and locks elsewhere, shifted by one
// page at a time.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/scene/behaviour.h"

namespace wyrm::game {

struct GalleryRowDesc {
  std::span<const Ref<GameObject>> places;
  std::span<const std::string> templates;
  const std::string& lockTemplate;
  /// Places the row uses (6 eggs, 9 elements).
  int placeCount;
  float itemRaise;
  float lockRaise;
  const char* what;
};

/// Fills `row` for `unlocked` items; a count beyond the places or the
/// templates is clamped (logged once). Returns the items placed.
int FillGalleryRow(Behaviour& row, const GalleryRowDesc& d, int unlocked);

/// One page along x: `toSecond` moves by -page when on the first page.
void ScrollGalleryRow(Behaviour& row, bool& onFirst, bool toSecond, float page);

}  // namespace wyrm::game
