#include "apps/wyrm/game_app.h"

#include <fmt/format.h>

#include <cstdio>

#include "engine/platform/app/app.h"
#include "engine/platform/save_system.h"
#include "engine/platform/services.h"
#include "engine/anim/anim_system.h"
#include "engine/audio/audio.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_world.h"
#include "engine/spline/spline_path.h"
#include "engine/ui/ui_system.h"
#include "game/register.h"
#include "engine/tween/tween.h"

namespace wyrm::app {

const TypeRegistry& AllTypes() {
  static const TypeRegistry kTypes = [] {
    TypeRegistry r;
    RegisterPhysicsTypes(r);
    RegisterRenderTypes(r);
    RegisterAnimTypes(r);
    RegisterUITypes(r);
    RegisterAudioTypes(r);
    RegisterSplineTypes(r);
    game::RegisterGameTypes(r);
    return r;
  }();
  return kTypes;
}

std::filesystem::path DefaultAssetsDir() {
  if (const char* env = std::getenv("WYRM_ASSETS")) return env;
  return WYRM_DEFAULT_ASSETS;
}

Result<std::unique_ptr<World>> MakeGameWorld(const Options& o, bool headless) {
  WorldDesc d;
  d.seed = o.seed;
  d.types = &AllTypes();
  d.assetRoot = o.assetsDir.empty() ? DefaultAssetsDir() : std::filesystem::path(o.assetsDir);
  d.headless = headless;
  auto world = std::make_unique<World>(d);
  PlatformOptions po;
  po.dataDir = o.dataDir;
  if (Status s = InstallPlatformServices(*world, po); !s) return MakeError(s.error());
  Tweens::Of(*world);
  if (Status s = world->scenes().LoadBuildList(); !s) return MakeError(s.error());
  Status loaded = o.scene.empty() ? world->scenes().LoadScene(0)
                                  : world->scenes().LoadSceneFile("scenes/" + o.scene + ".json");
  if (!loaded) return MakeError(loaded.error());
  return world;
}

int RunHeadless(const Options& o) {
  auto made = MakeGameWorld(o, true);
  if (!made) {
    std::fprintf(stderr, "wyrm: %s\n", made.error().c_str());
    return 1;
  }
  World& world = *made.value();
  world.log().AddSink([](LogLevel level, std::string_view line) {
    if (level == LogLevel::Info)
      std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
    else
      std::fprintf(stderr, "%s%.*s\n", level == LogLevel::Error ? "error: " : "warning: ",
                   static_cast<int>(line.size()), line.data());
  });
  world.log().SetEcho(false);
  std::printf("wyrm: scene '%s' (build index %d), %zu objects\n", world.scenes().activeSceneFile().c_str(),
              world.scenes().activeBuildIndex(), world.objectCount());
  int frames = o.frames >= 0 ? o.frames : 600;
  int lastScene = world.scenes().activeBuildIndex();
  for (int i = 0; i < frames; ++i) {
    world.Step(1.f / 60.f);
    if (world.scenes().activeBuildIndex() != lastScene) {
      lastScene = world.scenes().activeBuildIndex();
      std::printf("wyrm: frame %d: scene '%s' (build index %d), %zu objects\n", i + 1,
                  world.scenes().activeSceneFile().c_str(), lastScene, world.objectCount());
    }
  }
  std::printf("wyrm: ran %d frames, %.2f s of game time, %zu objects, %zu routines\n", frames, world.time().time,
              world.objectCount(), world.routines().count());
  if (o.stateHash) std::printf("state-hash: %016llx\n", static_cast<unsigned long long>(world.StateHash()));
  std::fflush(stdout);
  // Savables go with their objects when the World ends: save while they are here.
  if (auto* saves = world.FindService<SaveSystem>())
    if (Status s = saves->SaveNow(); !s) std::fprintf(stderr, "wyrm: saving at exit failed: %s\n", s.error().c_str());
  return 0;
}

int RunWindowed(const Options& o, bool offscreen) {
  AppDesc ad;
  ad.width = o.width;
  ad.height = o.height;
  if (offscreen) ad.videoDriver = "offscreen";
  // The window (and its GL context) first, so the World's renderer can use it.
  auto app = App::Create(ad);
  if (!app) {
    std::fprintf(stderr, "wyrm: %s\n", app.error().c_str());
    return 1;
  }
  auto made = MakeGameWorld(o, false);
  if (!made) {
    std::fprintf(stderr, "wyrm: %s\n", made.error().c_str());
    return 1;
  }
  World& world = *made.value();
  if (Status s = (*app)->Attach(world); !s) {
    std::fprintf(stderr, "wyrm: %s\n", s.error().c_str());
    return 1;
  }
  RunOptions ro;
  ro.maxFrames = o.frames;
  if (!o.screenshot.empty()) {
    // A picture is taken after a fixed number of fixed-length frames, so
    // the same command gives the same image.
    ro.screenshotPath = o.screenshot;
    ro.screenshotFrame = o.frames > 0 ? o.frames : 3;
    ro.fixedDelta = 1.f / 60.f;
  }
  if (Status s = (*app)->Run(world, ro); !s) {
    std::fprintf(stderr, "wyrm: %s\n", s.error().c_str());
    return 1;
  }
  if (!o.screenshot.empty()) std::printf("wyrm: wrote %s\n", o.screenshot.c_str());
  if (auto* saves = world.FindService<SaveSystem>())
    if (Status s = saves->SaveNow(); !s) std::fprintf(stderr, "wyrm: saving at exit failed: %s\n", s.error().c_str());
  return 0;
}

}  // namespace wyrm::app
