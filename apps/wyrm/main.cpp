// wyrm: the game. With a display it opens a window; without one (or with
// --headless) it runs the same game with no window and prints what happened.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/wyrm/game_app.h"
#include "apps/wyrm/options.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = wyrm::app::ParseOptions(args);
  if (!parsed) {
    std::fprintf(stderr, "wyrm: %s\n%s", parsed.error().c_str(), wyrm::app::Usage());
    return 2;
  }
  wyrm::app::Options o = parsed.value();
  if (o.help) {
    std::fputs(wyrm::app::Usage(), stdout);
    return 0;
  }
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  bool hasDisplay = (display && *display) || (wayland && *wayland);
  // A screenshot needs GL: with no display it renders offscreen.
  if (!o.screenshot.empty() || !o.shots.empty()) return wyrm::app::RunWindowed(o, o.headless || !hasDisplay);
  // Replays run headless: they step the recorded time, not the clock.
  if (o.headless || !hasDisplay || !o.replay.empty()) return wyrm::app::RunHeadless(o);
  return wyrm::app::RunWindowed(o, false);
}
