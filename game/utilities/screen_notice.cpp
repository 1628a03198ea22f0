#include "game/utilities/screen_notice.h"

namespace wyrm::game {

void ScreenNotice::Start() {
  _style.fontSize = 18;
  _style.bold = true;
  // Warm yellow reads over sky, grass and the HUD's navy panels alike.
  _style.textColor = Color(1.f, 0.86f, 0.35f, 1.f);
  _shadow = _style;
  _shadow.textColor = Color(0.08f, 0.08f, 0.16f, 0.85f);
}

void ScreenNotice::LateUpdate() {
  if (text.empty()) return;
  // A dark copy a point down and right keeps it legible over a pale sky.
  Gui& gui = Gui::Of(world());
  gui.Label(Rect2D{kRect.x + 1.5f, kRect.y + 1.5f, kRect.width, kRect.height}, text, _shadow);
  gui.Label(kRect, text, _style);
}

}  // namespace wyrm::game
