/*
 * Describes how a leaderboard card is read and written as a record, and gives access to the names
 * file by region. RegionKey supplies the keys for error texts, and CheckNames tests a parsed file
 * through Of before names are picked from it.
 */
#include "game/leaderboard/card.h"

#include <fmt/format.h>

namespace wyrm::game {

namespace {
struct XYZ {
  float x = 0, y = 0, z = 0;
  void Fields(FieldVisitor& v) {
    v.Field("x", x);
    v.Field("y", y);
    v.Field("z", z);
  }
};
// What a reference to an engine object looks like in a record. It means
// nothing in a later run, so it is written as 0 and never read.
struct ObjectStamp {
  int instanceID = 0;
  void Fields(FieldVisitor& v) { v.Field("instanceID", instanceID); }
};
}  // namespace

void Card::Fields(FieldVisitor& v) {
  v.Field("id", id);
  v.Field("region", region, REGION::Germanic);
  v.Field("number", number);
  v.Field("name", name);
  // The position passes through a local copy and back, so the same code serves reading and
  // writing: a writer leaves p unchanged, a reader fills it.
  XYZ p{position.x, position.y, position.z};
  v.Field("position", p);
  position = Vec3(p.x, p.y, p.z);
  ObjectStamp s;
  v.Field("sprite", s);
  v.Field("spriteIndex", spriteIndex);
  ObjectStamp o;
  v.Field("cardObject", o);
}

const std::vector<Card>& CardType::Of(REGION r) const {
  switch (r) {
    case REGION::Hispanic: return hispanic;
    case REGION::Anglican: return anglican;
    case REGION::Hindu: return hindu;
    // Germanic shares the final return, which also catches a value outside the enum.
    case REGION::Germanic: break;
  }
  return germanic;
}

const char* RegionKey(REGION r) {
  switch (r) {
    case REGION::Hispanic: return "hispanic";
    case REGION::Anglican: return "anglican";
    case REGION::Hindu: return "hindu";
    case REGION::Germanic: break;
  }
  return "germanic";
}

// Stops at the first fault, so one error names one region, and for an empty name also its
// zero-based index.
Status CheckNames(const CardType& names, std::string_view file) {
  for (int r = 0; r < kRegionCount; ++r) {
    REGION region = static_cast<REGION>(r);
    const auto& list = names.Of(region);
    if (list.empty()) return MakeError(fmt::format("the names file {} has no \"{}\" names", file, RegionKey(region)));
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].name.empty())
        return MakeError(fmt::format("the names file {}: \"{}\"[{}] has no name", file, RegionKey(region), i));
  }
  return {};
}

}  // namespace wyrm::game
