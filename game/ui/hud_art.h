// The HUD's art, drawn in code into the "hud" sprite atlas: panels, buttons,
// pills, the health bar, the nine skill icons (glyph and colour), the boss
// portraits, the tutorial glove and the reward cards (the gallery's eggs
// and one card per skill).
#pragma once

#include <memory>
#include <thread>

#include "engine/core/result.h"
#include "engine/scene/fwd.h"
#include "engine/ui/sprite_atlas.h"

namespace wyrm::game {

/// Draws the atlas.
Result<std::shared_ptr<const SpriteAtlas>> DrawHudAtlas();
/// The atlas every World shares: drawn once per run, at the first call (a
/// call while HudAtlasAhead draws it waits for that drawing).
Result<std::shared_ptr<const SpriteAtlas>> HudAtlas();
/// Makes "hud/<sprite>" available in `world` (HudAtlas at the first lookup).
void InstallHudArt(World& world);

/// Draws HudAtlas on a worker while the caller does something else (the
/// window opens); the worker is joined when this ends. With no thread to be
/// had, the first lookup draws it.
class HudAtlasAhead {
 public:
  HudAtlasAhead();
  ~HudAtlasAhead();
  HudAtlasAhead(const HudAtlasAhead&) = delete;
  HudAtlasAhead& operator=(const HudAtlasAhead&) = delete;

 private:
  std::thread _worker;
};

}  // namespace wyrm::game
