// Where the window opens: fitted to the display's usable area, and a
// remembered window restored only while it still fits a connected display.
#include <gtest/gtest.h>

#include <vector>

#include "engine/platform/app/window_fit.h"

namespace wyrm {
namespace {

TEST(WindowFit, NinetyPercentOfTheUsableHeightAtNineBySixteenCentred) {
  struct Case {
    const char* display;
    WindowRect usable;
    WindowRect expected;
  } cases[] = {
      // A task bar of 40 at the bottom.
      {"1920x1080, 40 px task bar", {0, 0, 1920, 1040}, {697, 52, 526, 936}},
      {"1366x768, 40 px task bar", {0, 0, 1366, 728}, {499, 36, 368, 655}},
      {"2560x1440, 40 px task bar", {0, 0, 2560, 1400}, {926, 70, 708, 1260}},
      // 2x scale: the window system works in points, half the pixels.
      {"3840x2160 at 2x, 40 pt task bar", {0, 0, 1920, 1040}, {697, 52, 526, 936}},
      {"portrait 1080x1920, 40 px task bar", {0, 0, 1080, 1880}, {64, 94, 951, 1692}},
      // A second display to the right, its task bar on the left.
      {"a second display at x 1920", {1980, 0, 1860, 1080}, {2637, 54, 546, 972}},
      // A usable area too narrow for 9:16 at 90 %: the width decides.
      {"a narrow strip", {0, 0, 400, 1000}, {0, 144, 400, 711}},
      {"a tiny display", {0, 0, 120, 100}, {0, 0, 120, 100}},
  };
  for (const Case& c : cases) {
    const WindowRect r = FitWindow(c.usable);
    EXPECT_EQ(r, c.expected) << c.display << ": got " << r.x << "," << r.y << " " << r.width << "x" << r.height;
    EXPECT_TRUE(c.usable.Contains(r)) << c.display << ": never larger than the usable area";
  }
}

TEST(WindowFit, ARememberedWindowComesBackOnlyWhileItFits) {
  const DisplayArea laptop{{0, 0, 1366, 768}, {0, 0, 1366, 728}};
  const DisplayArea monitor{{1366, 0, 2560, 1440}, {1366, 0, 2560, 1400}};
  const std::vector<DisplayArea> both{laptop, monitor};
  const std::vector<DisplayArea> laptopOnly{laptop};
  struct Case {
    const char* what;
    WindowRect remembered;
    std::vector<DisplayArea> displays;
    std::optional<WindowRect> expected;
  } cases[] = {
      {"on the laptop, as left", {100, 50, 360, 640}, laptopOnly, WindowRect{100, 50, 360, 640}},
      {"on the monitor, as left", {2000, 100, 700, 1240}, both, WindowRect{2000, 100, 700, 1240}},
      {"monitor gone, the size still fits: centred", {2000, 100, 360, 640}, laptopOnly,
       WindowRect{503, 44, 360, 640}},
      {"monitor gone, larger than today's display: fitted afresh", {2000, 100, 700, 1240}, laptopOnly,
       std::nullopt},
      {"straddling two displays: centred on the home one", {1200, 100, 360, 640}, both,
       WindowRect{503, 44, 360, 640}},
      {"too small to be a window", {10, 10, 20, 20}, laptopOnly, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto r = RestoreWindow(c.remembered, c.displays, laptop);
    ASSERT_EQ(r.has_value(), c.expected.has_value()) << c.what;
    if (r) {
      EXPECT_EQ(*r, *c.expected) << c.what << ": got " << r->x << "," << r->y << " " << r->width << "x" << r->height;
    }
  }
}

}  // namespace
}  // namespace wyrm
