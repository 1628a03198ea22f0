// One leaderboard entry, and the two records it travels in: the names file
// and the saved leaderboard text. Records are written and read as JSON text
// in declaration order (see engine/scene/record_text.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/result.h"
#include "engine/scene/fields.h"
#include "engine/scene/ref.h"
#include "engine/ui/sprite_atlas.h"
#include "game/core/enums.h"

namespace wyrm::game {

struct Card {
  /// Index in the leaderboard list (0 = bottom).
  int id = 0;
  REGION region = REGION::Germanic;
  /// Rank shown as "#" and the number; smaller is better.
  int number = 0;
  std::string name;
  /// World position of the card's object.
  Vec3 position{0};
  /// Run-time only: the flag picked at generation.
  Sprite sprite;
  /// The flag in its region's list; what a loaded card shows.
  int spriteIndex = 0;
  /// Run-time only: the card's UI object.
  Ref<GameObject> cardObject;

  void Fields(FieldVisitor& v);
};

/// The names file: one list per region; only `name` is read.
struct CardType {
  std::vector<Card> germanic, hispanic, anglican, hindu;
  void Fields(FieldVisitor& v) {
    v.Field("germanic", germanic);
    v.Field("hispanic", hispanic);
    v.Field("anglican", anglican);
    v.Field("hindu", hindu);
  }
  const std::vector<Card>& Of(REGION r) const;
};

/// The saved text.
struct SavedCards {
  std::vector<Card> cardsJSON;
  void Fields(FieldVisitor& v) { v.Field("cardsJSON", cardsJSON); }
};

inline constexpr int kRegionCount = 4;

/// The names file's key of a region ("germanic", ...).
const char* RegionKey(REGION region);
/// Every region has at least one name, and no name is empty: every pick
/// assumes it. `file` names the file in the error.
Status CheckNames(const CardType& names, std::string_view file);

}  // namespace wyrm::game
