// A headless World with every game type, the platform services on a fresh
// data directory, input and tweens, and the real assets: the game as the app
// builds it, for tests that follow the level flow through the real scenes.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "apps/wyrm/game_app.h"
#include "engine/input/input.h"
#include "engine/platform/preferences.h"
#include "engine/platform/services.h"
#include "engine/platform/store.h"
#include "engine/tween/tween.h"
#include "tests/engine/platform/temp_dir.h"
#include "tests/support/test_world.h"

namespace wyrm::test {

inline void AllGameTypes(TypeRegistry& r) {
  for (const TypeInfo* t : app::AllTypes().all()) r.Add(*t);
}

struct Game {
  TempDir dir;
  TestWorld tw;

  explicit Game(std::filesystem::path assets = AssetsDir()) : tw(AllGameTypes, std::move(assets)) {
    Status s = InstallPlatformServices(*tw, {.dataDir = dir.path() / "data"});
    EXPECT_TRUE(s) << s.error();
    InstallInput(*tw);
    Tweens::Of(*tw);
    Status b = tw->scenes().LoadBuildList();
    EXPECT_TRUE(b) << b.error();
  }
  World& world() { return *tw; }
  Preferences& prefs() { return *tw->FindService<Preferences>(); }
  Input& input() { return *tw->FindService<Input>(); }

  /// Loads the scene at `buildIndex` now and runs its first frame.
  void Load(int buildIndex) {
    Status s = tw->scenes().LoadScene(buildIndex);
    ASSERT_TRUE(s) << s.error();
    tw.Frames(1);
  }
  /// Steps until the active scene is a fresh load (at most `maxFrames`).
  bool FramesUntilLoaded(int maxFrames = 10) {
    uint32_t scene = tw->scenes().activeSceneId();
    for (int i = 0; i < maxFrames; ++i) {
      tw.Frames(1);
      if (tw->scenes().activeSceneId() != scene) {
        tw.Frames(1);  // the new scene's start steps
        return true;
      }
    }
    return false;
  }
  /// "start Level 0" for every progression event in the outbox, in order.
  std::vector<std::string> ProgressionEvents() {
    std::vector<std::string> out;
    auto rows = tw->FindService<Store>()->ReadOutbox();
    EXPECT_TRUE(rows) << rows.error();
    if (!rows) return out;
    for (const OutboxRow& r : *rows) {
      if (r.kind != "progression") continue;
      auto p = nlohmann::json::parse(r.payload);
      out.push_back(p.value("status", std::string("?")) + " " + r.name);
    }
    return out;
  }
  void Press() { input().Push(InputEvent::Press(Control::MouseLeft)); }
  void Release() { input().Push(InputEvent::Release(Control::MouseLeft)); }
};

}  // namespace wyrm::test
