// Window tests: a World that renders, an app window for it (offscreen when
// there is no display), and a screenshot after a fixed number of frames.
// Link wyrm::app to use it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/platform/app/app.h"
#include "engine/render/image.h"
#include "engine/scene/world.h"
#include "tests/support/test_world.h"

namespace wyrm::test {

/// A World that is not headless, with assets from the repository.
inline std::unique_ptr<World> MakeRenderingWorld(const TypeRegistry& types) {
  WorldDesc wd;
  wd.types = &types;
  wd.assetRoot = AssetsDir();
  wd.headless = false;
  auto world = std::make_unique<World>(wd);
  world->log().SetCapture(true);
  world->log().SetEcho(false);
  return world;
}

/// A window (offscreen without a display) with `world` attached.
inline Result<std::unique_ptr<App>> OpenWindowFor(World& world, const std::string& title) {
  AppDesc ad;
  ad.title = title;
  ad.width = 720;  // the same pictures whatever the display
  ad.height = 1280;
  ad.pauseOnFocusLoss = false;  // other tests' windows share the display and take the focus
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) ad.videoDriver = "offscreen";
  auto app = App::Create(ad);
  if (!app) return MakeError(app.error());
  if (Status s = (*app)->Attach(world); !s) return MakeError(s.error());
  return std::move(app.value());
}

/// Runs `frames` frames of 1/60 s, writes the last to `png` (in the test's
/// working directory, so it stays in the build tree) and reads it back.
inline Result<Image> Screenshot(App& app, World& world, const std::string& png, int frames) {
  std::string path = (std::filesystem::current_path() / png).string();
  RunOptions ro;
  ro.screenshotPath = path;
  ro.screenshotFrame = frames;
  ro.fixedDelta = 1.f / 60.f;
  if (Status s = app.Run(world, ro); !s) return MakeError(s.error());
  return Image::LoadPng(path);
}

}  // namespace wyrm::test
