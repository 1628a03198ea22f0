// FpsCounter: the frame rate averaged over intervals of updateInterval
// seconds of scaled time, drawn in the top-left corner of the overlay
// ("59.7FPS"). The game adds it with `wyrm --fps`.
#pragma once

#include <array>

#include "engine/scene/behaviour.h"
#include "engine/ui/gui.h"

namespace wyrm::game {

class FpsCounter : public Behaviour {
  WYRM_BEHAVIOUR(FpsCounter, Behaviour)

 public:
  void Fields(FieldVisitor& v) override { v.Field("updateInterval", updateInterval, 0.5f); }

  float updateInterval = 0.5f;
  float accum = 0;
  int frames = 0;
  float timeleft = 0;
  float fps = 0;
  GuiStyle textStyle;

  /// Where the label goes, in screen points from the top-left corner.
  static constexpr Rect2D kRect{5, 255, 400, 100};

  /// The label's text: `fps` with one decimal, then "FPS".
  std::string_view text() const { return {_text.data(), _textLength}; }

 protected:
  void Start() override;
  void Update() override;
  void LateUpdate() override;

 private:
  void Format();
  std::array<char, 32> _text{};
  size_t _textLength = 0;
};

}  // namespace wyrm::game
