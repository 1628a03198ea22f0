/*
 * Maps a skill to a fixed name, from which the breath clips' names are built.
 */
#include "game/core/enums.h"

namespace wyrm::game {

const char* SkillName(Skills s) {
  switch (s) {
    case Skills::Fire: return "Fire";
    case Skills::Acid: return "Acid";
    case Skills::Ice: return "Ice";
    case Skills::Electric: return "Electric";
    case Skills::Teeth: return "Teeth";
    case Skills::StoneGaze: return "StoneGaze";
    case Skills::Magic: return "Magic";
    case Skills::Laser: return "Laser";
    case Skills::Sonic: return "Sonic";
  }
  // Reached only by a value cast from outside the enumeration.
  return "?";
}

}  // namespace wyrm::game
