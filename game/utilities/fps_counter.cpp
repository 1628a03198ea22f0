#include "game/utilities/fps_counter.h"

#include <fmt/format.h>

#include "engine/scene/world.h"

namespace wyrm::game {

void FpsCounter::Start() {
  timeleft = updateInterval;
  textStyle.fontSize = 32;
  textStyle.bold = true;
  // Components on the 0-255 scale where 0-1 is meant: they saturate, so the
  // text is white, as the counter has always looked.
  textStyle.textColor = Color(173, 216, 230, 1);
  Format();
}

void FpsCounter::Update() {
  const float dt = time().deltaTime;
  timeleft -= dt;
  // At time scale 0 a frame has no length to divide by; it adds nothing.
  if (dt > 0) {
    accum += time().timeScale / dt;
    ++frames;
  }
  if (timeleft <= 0) {
    if (frames > 0) fps = accum / static_cast<float>(frames);
    timeleft = updateInterval;
    accum = 0;
    frames = 0;
    Format();
  }
}

void FpsCounter::LateUpdate() { Gui::Of(world()).Label(kRect, text(), textStyle); }

void FpsCounter::Format() {
  auto r = fmt::format_to_n(_text.data(), _text.size(), "{:.1f}FPS", fps);
  _textLength = std::min(r.size, _text.size());
}

}  // namespace wyrm::game
