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
};

}  // namespace wyrm
