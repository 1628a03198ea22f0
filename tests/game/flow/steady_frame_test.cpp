// The shipped game played by the bot: every steady frame allocates nothing.
#include <gtest/gtest.h>

#include <string>

#include "apps/wyrm/game_app.h"
#include "apps/wyrm/options.h"
#include "engine/scene/world.h"
#include "game/utilities/autoplay.h"
#include "tests/engine/platform/temp_dir.h"
#include "tests/support/alloc_counter.h"

namespace wyrm::test {
namespace {

// A transition is a frame that makes, first wakes or frees objects or
// behaviours (a chest's sparks waking as it opens), the win and its success
// screens until the next scene, one that asks for a scene, and a scene's first second and a
// half (its load, Start and the level's setup a second in). Every other
// frame (flying, aiming, fighting, waiting on the screens) must leave the
// heap alone. The first level is the warm-up: pools and lists grow to a
// level's size there once. The success screens (the reward cards, the
// leaderboard's climb) are held to the same rule apart: only their frames
// that make or free objects may allocate.
TEST(SteadyFrame, TheShippedGameSceneAllocatesNothingOutsideTransitions) {
  TempDir dir;
  app::Options o;
  o.headless = true;
  o.dataDir = (dir.path() / "data").string();
  o.scene = "game";
  auto made = app::MakeGameWorld(o, true);
  ASSERT_TRUE(made) << made.error();
  World& world = *made.value();
  world.log().SetEcho(false);
  constexpr int kLevels = 2;
  game::Autoplay::Settings settings;
  settings.levels = kLevels;
  game::Autoplay& bot = game::Autoplay::Install(world, settings);

  constexpr int kAfterSwitch = 90;
  int steady = 0, allocatingFrames = 0, sinceSwitch = 0;
  bool winShown = false;  // from a win to the next scene: the success screens
  std::string frames, traces;
  int distinct = 0;
  int screenFrames = 0, screenAllocating = 0;
  std::string screenTraces;
  uint32_t scene = world.scenes().activeSceneId();
  for (int frame = 0; frame < 18000 * kLevels && !bot.done(); ++frame) {
    uint64_t changes = world.structuralChanges();
    int won = bot.won();
    TraceNextAllocation();
    size_t n = CountAllocations([&] { world.Step(1.f / 60.f); });
    StopAllocationTrace();
    if (world.scenes().activeSceneId() != scene) {
      scene = world.scenes().activeSceneId();
      sinceSwitch = 0;
      winShown = false;
    }
    const bool winNow = bot.won() != won;
    if (winNow) winShown = true;
    bool transition = world.structuralChanges() != changes || winNow || world.scenes().loadPending() ||
                      sinceSwitch++ <= kAfterSwitch;
    if (transition || bot.won() < 1) continue;
    if (winShown) {
      ++screenFrames;
      if (n > 0 && ++screenAllocating <= 4)
        screenTraces += "  frame " + std::to_string(frame) + " (" + std::to_string(n) + "):\n" + TracedAllocation();
      continue;
    }
    ++steady;
    if (n == 0) continue;
    if (++allocatingFrames <= 20) frames += " " + std::to_string(frame) + ":" + std::to_string(n);
    // Each place that allocates once, by its first frames.
    std::string trace = TracedAllocation();
    std::string site = trace.substr(0, trace.find('\n', trace.find('\n', trace.find('\n') + 1) + 1));
    if (distinct < 8 && traces.find(site) == std::string::npos) {
      traces += "  frame " + std::to_string(frame) + ":\n" + trace;
      ++distinct;
    }
  }
  EXPECT_TRUE(bot.done()) << "the bot won " << bot.won() << " of " << kLevels << " levels";
  EXPECT_GT(steady, 600) << "too few steady frames to say anything";
  EXPECT_EQ(allocatingFrames, 0) << allocatingFrames << " of " << steady << " steady frames allocated (frame:count)"
                                 << frames << "\nwhat made the first allocation of such frames:\n"
                                 << traces;
  EXPECT_GT(screenFrames, 100) << "too few frames on the success screens to say anything";
  EXPECT_EQ(screenAllocating, 0) << screenAllocating << " of " << screenFrames
                                 << " settled frames on the success screens allocated; the first:\n"
                                 << screenTraces;
}

}  // namespace
}  // namespace wyrm::test
