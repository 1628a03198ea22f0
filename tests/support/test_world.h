// TestWorld: a headless World with a type registry and an asset root, for
// tests that read like the behaviour they prove: given a scene, do this,
// step N frames, see that.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/scene/scene_file.h"
#include "engine/scene/world.h"

namespace wyrm::test {

inline std::filesystem::path SourceDir() {
  if (const char* s = std::getenv("WYRM_SOURCE_DIR")) return s;
#ifdef WYRM_SOURCE_DIR_DEFAULT
  return WYRM_SOURCE_DIR_DEFAULT;
#else
  return ".";
#endif
}
inline std::filesystem::path FixturesDir() { return SourceDir() / "tests" / "fixtures"; }
inline std::filesystem::path AssetsDir() { return SourceDir() / "assets"; }

class TestWorld {
 public:
  /// `registerTypes` fills the registry before the World is made.
  /// `clock` replaces the machine's real time (a ManualClock for pacing tests).
  explicit TestWorld(std::function<void(TypeRegistry&)> registerTypes = {},
                     std::filesystem::path assetRoot = FixturesDir(), uint64_t seed = 1,
                     std::shared_ptr<Clock> clock = nullptr) {
    if (registerTypes) registerTypes(types);
    WorldDesc d;
    d.clock = std::move(clock);
    d.seed = seed;
    d.types = &types;
    d.assetRoot = std::move(assetRoot);
    d.headless = true;
    world = std::make_unique<World>(d);
    world->log().SetEcho(false);
    world->log().SetCapture(true);
  }
  World& operator*() { return *world; }
  World* operator->() { return world.get(); }
  /// Steps frames at a fixed 1/60 s.
  void Frames(int n, float dt = 1.f / 60.f) { world->StepFrames(n, dt); }
  /// Steps until `seconds` of game time have passed (at 1/60 s per frame).
  void Seconds(float seconds, float dt = 1.f / 60.f) {
    double end = world->time().time + seconds - 1e-6;
    while (world->time().time < end) world->Step(dt);
  }

  TypeRegistry types;
  std::unique_ptr<World> world;
};

}  // namespace wyrm::test
