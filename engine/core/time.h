// The clock of one World. Game time is real time scaled by timeScale and is
// advanced only by the frame loop, so headless runs repeat exactly.
#pragma once

#include <cstdint>

namespace wyrm {

struct Time {
  double time = 0;               ///< game time at the start of this frame (or fixed step)
  float deltaTime = 0;           ///< game time of this frame; fixedDeltaTime inside FixedUpdate
  float fixedDeltaTime = 0.02f;  ///< physics step
  double fixedTime = 0;          ///< game time of the current fixed step
  double unscaledTime = 0;       ///< real time of the loop, unscaled
  float unscaledDeltaTime = 0;
  double realtimeSinceStartup = 0;
  float timeScale = 1;
  float maximumDeltaTime = 0.1f;  ///< cap on game time per frame (spiral-of-death guard)
  int64_t frameCount = 0;
  bool inFixedStep = false;

  // Frame pacing, read by the window loop every frame.
  int vSyncCount = 1;         ///< 0: swaps do not wait for the display
  int targetFrameRate = -1;   ///< > 0: the window loop runs at most this many frames a second
  /// Off for headless tests and bots (they run as fast as they can); the
  /// window, or a headless run asked to keep real time, turns it on. Frame
  /// limiters hold the main thread only while it is on.
  bool realTimePacing = false;
  /// Bumped whenever real time jumped past the frame loop (a resume from a
  /// pause, a scene load that blocked the main thread); schedules kept in
  /// real time restart from `realTimeBreakAt` (clock time) when it moves.
  uint32_t realTimeBreaks = 0;
  double realTimeBreakAt = 0;
};

}  // namespace wyrm
