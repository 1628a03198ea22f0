// SDL backend: turns the app loop's SDL events into input events for the
// Input service. SDL stays out of this header.
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/input/input.h"

union SDL_Event;

namespace wyrm {

class SdlInput {
 public:
  explicit SdlInput(Input& input) : _input(input) {}

  /// Window size in SDL's window coordinates and the drawable size in
  /// pixels (they differ on high-density screens). Pointer positions are
  /// reported in drawable pixels. Call at start; resizes that keep the
  /// density are followed from the window events.
  void SetScreen(Vec2 windowSize, Vec2 pixelSize);

  /// Feeds one event; returns true when it was an input event. Mouse events
  /// that SDL makes up from touches (and touches made up from the mouse) are
  /// dropped, so a finger never counts twice. Losing focus releases
  /// everything, so no control stays stuck down.
  bool HandleEvent(const SDL_Event& event);

 private:
  Vec2 FromWindow(float x, float y) const;
  void ReleaseAll();

  Input& _input;
  Vec2 _window{1080, 1920};
  Vec2 _pixels{1080, 1920};
  int64_t _primaryFinger = -1;
  bool _fingerActive = false;
  bool _warpNext = true;  // the next motion jumps (entering the window)
};

}  // namespace wyrm
