// The HUD's art, drawn in code into the "hud" sprite atlas: panels, buttons,
// pills, the health bar, the nine skill icons (glyph and colour), the boss
// portraits, the tutorial glove and the reward cards (the gallery's eggs
// and one card per skill).
#pragma once

#include <memory>

#include "engine/core/result.h"
#include "engine/scene/fwd.h"
#include "engine/ui/sprite_atlas.h"

namespace wyrm::game {

/// Draws the atlas.
Result<std::shared_ptr<const SpriteAtlas>> DrawHudAtlas();
/// Makes "hud/<sprite>" available in `world` (drawn at the first lookup).
void InstallHudArt(World& world);

}  // namespace wyrm::game
