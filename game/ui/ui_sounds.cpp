/*
 * Hooks a click-sound handler onto the UI system's button event, guarded by a flag kept in the
 * World.
 */
#include "game/ui/ui_sounds.h"

#include "engine/scene/world.h"
#include "engine/ui/ui_system.h"
#include "game/core/sounds.h"

namespace wyrm::game {

void InstallUiSounds(World& world) {
  struct Installed {
    bool done = false;
  };
  Installed& installed = world.Persistent<Installed>();
  // A second handler would play the sound twice per click.
  if (installed.done) return;
  installed.done = true;
  UISystem::Install(world).buttonClicked.Add(&installed, [&world](Button&) { Sounds::Of(world).Play(Sfx::Click); });
}

}  // namespace wyrm::game
