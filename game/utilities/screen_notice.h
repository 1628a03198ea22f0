// ScreenNotice: one line of text kept on screen for as long as it lives, at
// the top of the overlay. The game shows one when it cannot save, so a
// player knows before they play rather than after.
#pragma once

#include <string>

#include "engine/scene/behaviour.h"
#include "engine/ui/gui.h"

namespace wyrm::game {

class ScreenNotice : public Behaviour {
  WYRM_BEHAVIOUR(ScreenNotice, Behaviour)

 public:
  void Fields(FieldVisitor& v) override { v.Field("text", text, std::string()); }

  std::string text;

  /// Screen points from the top-left corner: above the HUD's top row.
  static constexpr Rect2D kRect{12, 6, 700, 30};

 protected:
  void Start() override;
  void LateUpdate() override;

 private:
  GuiStyle _style;
  GuiStyle _shadow;
};

}  // namespace wyrm::game
