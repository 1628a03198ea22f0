// FrameRateManager: holds the game to TargetFrameRate frames a second. At the
// end of every frame it sleeps for all but the last 10 ms of the frame's
// budget and spins for the rest, on a schedule that advances by a fixed
// 1 / TargetFrameRate, so one slow frame is caught up by the frames after it.
#pragma once

#include <cstdint>

#include "engine/scene/behaviour.h"
#include "engine/scene/routine.h"

namespace wyrm::game {

class FrameRateManager : public Behaviour {
  WYRM_BEHAVIOUR(FrameRateManager, Behaviour)

 public:
  void Fields(FieldVisitor& v) override {
    v.Field("MaxRate", MaxRate, 9999);
    v.Field("TargetFrameRate", TargetFrameRate, 60.f);
  }
  static void Describe(TypeBuilder<FrameRateManager>& t) {
    t.Routine("WaitForNextFrame", &FrameRateManager::WaitForNextFrame);
  }

  /// The engine's own frame-rate cap, set high enough not to limit.
  int MaxRate = 9999;
  float TargetFrameRate = 60;
  /// Clock time at which the current frame may end. Double, not float: a
  /// float loses whole milliseconds after a few hours of play.
  double currentFrameTime = 0;

  /// How long the last frame was held (sleep and spin), and of that the
  /// spin; the spin summed over the run. Seconds of the World's clock.
  double lastWaitSeconds = 0;
  double lastSpinSeconds = 0;
  double totalSpinSeconds = 0;

  /// The part of a frame's budget spun rather than slept.
  static constexpr double kSpinSeconds = 0.01;

  Routine WaitForNextFrame();

 protected:
  void Awake() override;

 private:
  uint32_t _breaksSeen = 0;
};

}  // namespace wyrm::game
