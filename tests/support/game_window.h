// The whole game in a real window (Xvfb in CI, SDL's offscreen driver with
// no display), its store in a fresh directory, and screenshots of it.
// Link wyrm_game_app, wyrm::game and wyrm::app to use it.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "apps/wyrm/game_app.h"
#include "engine/platform/app/app.h"
#include "tests/engine/platform/temp_dir.h"
#include "tests/support/window_shot.h"

namespace wyrm::test {

struct GameWindow {
  TempDir dir;
  std::unique_ptr<World> world;
  std::unique_ptr<App> app;

  GameWindow(int width, int height) {
    app::Options o;
    o.dataDir = (dir.path() / "data").string();
    o.assetsDir = AssetsDir().string();
    o.scene = "game";
    auto made = app::MakeGameWorld(o, false);
    EXPECT_TRUE(made.ok()) << made.error();
    if (!made) return;
    world = std::move(made.value());
    AppDesc ad;
    ad.title = "wyrm window test";
    ad.width = width;
    ad.height = height;
    ad.pauseOnFocusLoss = false;  // other tests' windows share the display and take the focus
    if (const char* d = std::getenv("DISPLAY"); !d || !*d) ad.videoDriver = "offscreen";
    auto a = App::Create(ad);
    EXPECT_TRUE(a.ok()) << a.error();
    if (!a) return;
    app = std::move(a.value());
    Status s = app->Attach(*world);
    EXPECT_TRUE(s) << s.error();
  }
  bool ok() const { return world && app; }
  /// Runs `frames` frames and returns the last, written to `png` in the build tree.
  Image Shot(const std::string& png, int frames) {
    auto img = Screenshot(*app, *world, png, frames);
    EXPECT_TRUE(img.ok()) << img.error();
    return img.ok() ? std::move(img.value()) : Image();
  }
};

/// The pixel at a screen point (origin bottom-left, as the UI's).
inline Color PixelAt(const Image& img, Vec2 screen) {
  return img.GetPixel(static_cast<int>(screen.x), img.height() - 1 - static_cast<int>(screen.y)).ToColor();
}

}  // namespace wyrm::test
