/*
 * Paces the game loop: Awake turns off vsync, lifts the engine's own cap and sets the first due
 * time, then the routine it starts moves that time on and holds each frame's end until it.
 */
#include "game/utilities/frame_rate_manager.h"

#include <cmath>

#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace wyrm::game {

void FrameRateManager::Awake() {
  time().vSyncCount = 0;
  time().targetFrameRate = MaxRate;
  currentFrameTime = world().clock().Now();
  _breaksSeen = time().realTimeBreaks;
  StartRoutine("WaitForNextFrame");
}

Routine FrameRateManager::WaitForNextFrame() {
  for (;;) {
    co_await EndOfFrame();
    Clock& clock = world().clock();
    Time& t = time();
    if (!t.realTimePacing) continue;
    // Written as !(x > 0) so that NaN is refused too; x <= 0 would let it through.
    if (!(TargetFrameRate > 0) || !std::isfinite(TargetFrameRate)) {
      log().Once(LogLevel::Error, "FrameRateManager.TargetFrameRate",
                 "FrameRateManager on '" + gameObject().name() + "': TargetFrameRate must be a positive number; not limiting");
      continue;
    }
    // A pause or a blocking load left the schedule behind by its whole
    // length; catching that up would run the game unthrottled for as long.
    if (t.realTimeBreaks != _breaksSeen) {
      _breaksSeen = t.realTimeBreaks;
      currentFrameTime = t.realTimeBreakAt;
    }
    currentFrameTime += 1.0 / TargetFrameRate;
    const double start = clock.Now();
    double now = start;
    // At 60 frames a second with 12.7 ms left, this sleeps 2 ms (2.7 cut to whole milliseconds)
    // and spins the rest. A late frame finds its due time already past and does neither.
    const double sleep = currentFrameTime - now - kSpinSeconds;
    if (sleep > 0) {
      clock.SleepMilliseconds(static_cast<int>(sleep * 1000.0));
      now = clock.Now();
    }
    const double spinFrom = now;
    while (now < currentFrameTime) now = clock.Now();
    lastWaitSeconds = now - start;
    lastSpinSeconds = now - spinFrom;
    totalSpinSeconds += lastSpinSeconds;
  }
}

}  // namespace wyrm::game
