/*
 * Works out window rectangles in integer arithmetic, with no state of its own. FitWindow computes
 * a fresh size and RestoreWindow judges a remembered one; a size that still needs a place goes
 * through CentreIn, which clamps before it centres.
 */
#include "engine/platform/app/window_fit.h"

#include <algorithm>
#include <cmath>

namespace wyrm {

WindowRect CentreIn(const WindowRect& usable, int width, int height) {
  WindowRect r;
  r.width = std::min(width, usable.width);
  r.height = std::min(height, usable.height);
  r.x = usable.x + (usable.width - r.width) / 2;
  r.y = usable.y + (usable.height - r.height) / 2;
  return r;
}

// A usable area of 1920x1032 at the origin gives h = 928 and w = 928 * 9 / 16 = 522, placed at x =
// 699, y = 52.
WindowRect FitWindow(const WindowRect& usable) {
  int h = static_cast<int>(std::floor(usable.height * kWindowHeightShare));
  int w = h * kWindowAspectW / kWindowAspectH;
  if (w > usable.width) {  // a narrow display: the width decides
    w = usable.width;
    h = w * kWindowAspectH / kWindowAspectW;
  }
  // On a tiny display the minimum edge wins over 9:16; the inner min keeps it within the usable
  // area.
  w = std::max(w, std::min(kWindowMinEdge, usable.width));
  h = std::max(h, std::min(kWindowMinEdge, usable.height));
  return CentreIn(usable, w, h);
}

std::optional<WindowRect> RestoreWindow(const WindowRect& remembered, std::span<const DisplayArea> displays,
                                        const DisplayArea& home) {
  if (remembered.width < kWindowMinEdge || remembered.height < kWindowMinEdge) return std::nullopt;
  for (const DisplayArea& d : displays)
    if (d.usable.Contains(remembered)) return remembered;
  if (remembered.width <= home.usable.width && remembered.height <= home.usable.height)
    return CentreIn(home.usable, remembered.width, remembered.height);
  return std::nullopt;
}

}  // namespace wyrm
