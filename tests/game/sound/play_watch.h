// Counting how often clips start: every frame the voices of each watched
// clip are counted and each rise is a start, so a sound that is played again
// while it still rings, or after it ended, counts twice.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/audio/audio.h"
#include "game/core/sounds.h"
#include "tests/support/test_world.h"

namespace wyrm::test {

/// Audio with no device: voices advance with frame time, as headless.
inline Audio& SilentAudio(World& w) {
  AudioDesc d;
  d.output = AudioOutput::None;
  return InstallAudio(w, d);
}

class PlayWatch {
 public:
  explicit PlayWatch(const game::Sounds& sounds) : _sounds(sounds) {}
  /// Watches a sound; its index for starts().
  size_t Watch(game::Sfx s) {
    _clips.push_back({s, 0, 0});
    return _clips.size() - 1;
  }
  /// Samples now (after a call that may have played something).
  void Sample() {
    for (Clip& c : _clips) {
      const int n = _sounds.audio()->CountPlaying(_sounds.clip(c.sfx));
      c.starts += std::max(0, n - c.last);
      c.last = n;
    }
  }
  /// Steps `seconds` a frame at a time, sampling after each.
  void Run(World& w, float seconds, float dt = 1.f / 60.f) {
    for (float t = 0; t < seconds - 1e-6f; t += dt) {
      w.Step(dt);
      Sample();
    }
  }
  int starts(game::Sfx s) const {
    for (const Clip& c : _clips)
      if (c.sfx == s) return c.starts;
    return -1;
  }

 private:
  struct Clip {
    game::Sfx sfx;
    int last, starts;
  };
  const game::Sounds& _sounds;
  std::vector<Clip> _clips;
};

}  // namespace wyrm::test
