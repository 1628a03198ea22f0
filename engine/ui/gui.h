// Gui: the immediate-mode overlay. A behaviour calls Label() in every frame
// it wants something on screen; this frame's labels are drawn over the
// canvases and forgotten when the next frame begins.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/draw_list_2d.h"
#include "engine/scene/system.h"

namespace wyrm {

struct GuiStyle {
  float fontSize = 13;  ///< in screen points
  bool bold = false;
  Color textColor{1, 1, 1, 1};  ///< components above 1 saturate
};

class Gui final : public System {
 public:
  /// Drawn right after the canvases.
  static constexpr int kOrder = -899;

  /// The World's overlay, installed on first use.
  static Gui& Of(World& world);

  struct LabelEntry {
    Rect2D rect;  ///< screen points, (x, y) the top-left corner, y down
    std::string text;
    GuiStyle style;
  };

  /// Text in `rect` (screen points from the top-left corner), top-left aligned.
  void Label(const Rect2D& rect, std::string_view text, const GuiStyle& style);
  /// This frame's labels, in call order.
  std::span<const LabelEntry> labels() const { return {_labels.data(), _count}; }

  int order() const override { return kOrder; }
  void OnInputPoll(World& world) override;
  void OnRender(World& world) override;

 private:
  std::vector<LabelEntry> _labels;  // entries keep their strings' memory between frames
  size_t _count = 0;
};

}  // namespace wyrm
