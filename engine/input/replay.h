// Replay and scripted input backends: sources that feed the Input service
// from a recording or from a timeline written in a test.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/input/recording.h"

namespace wyrm {

/// Plays a recording back frame by frame. Exclusive: pushed events (a live
/// window's) are ignored while it runs. The app steps the World with
/// NextDelta() so each frame gets its recorded time step.
class ReplaySource final : public InputSource {
 public:
  /// `log` receives the warning when a frame runs with another time step
  /// than it was recorded with (the replay would diverge).
  ReplaySource(std::shared_ptr<const InputRecording> recording, Log& log);

  void Poll(float realDelta, std::vector<InputEvent>& out) override;
  bool exclusive() const override { return true; }

  /// Time step to run the next frame with (the last one once finished).
  float NextDelta() const;
  /// Every recorded frame has been played.
  bool finished() const { return _next >= _recording->frames.size(); }
  size_t framesPlayed() const { return _next; }
  const InputRecording& recording() const { return *_recording; }

 private:
  std::shared_ptr<const InputRecording> _recording;
  Log& _log;
  size_t _next = 0;
  bool _warned = false;
};

/// A moment on a script's timeline: a frame (0 is the first frame the script
/// runs) or seconds of real time since that frame began. An event at a time
/// lands in the first frame that starts at or after it.
struct At {
  bool seconds = false;
  double value = 0;
  static At Frame(int64_t frame) { return {false, static_cast<double>(frame)}; }
  static At Seconds(double s) { return {true, s}; }
};

/// A timeline of presses, moves, drags and releases for tests and bots.
class InputScript final : public InputSource {
 public:
  InputScript& Press(At at, Control c = Control::MouseLeft);
  InputScript& Release(At at, Control c = Control::MouseLeft);
  /// Pointer moves to `pos` (counts as motion).
  InputScript& MoveTo(At at, Vec2 pos);
  /// Pointer jumps to `pos` (no motion).
  InputScript& WarpTo(At at, Vec2 pos);
  InputScript& ScreenSize(At at, Vec2 size);
  /// Pointer jumps to `pos`, `c` goes down at `down` and up at `up`.
  InputScript& Tap(At down, At up, Vec2 pos, Control c = Control::MouseLeft);
  /// Press at `from` in frame `begin`; the pointer moves evenly towards `to`
  /// each frame and the control is released at `to` at `end` (after begin,
  /// in the same unit).
  InputScript& Drag(At begin, At end, Vec2 from, Vec2 to, Control c = Control::MouseLeft);

  void Poll(float realDelta, std::vector<InputEvent>& out) override;
  /// Every item has run.
  bool finished() const;

 private:
  struct Item {
    At at;
    At end;  // drags only
    InputEvent event;
    bool drag = false;
    Vec2 from{0}, to{0};
    bool started = false;
    bool done = false;
  };
  bool Due(At at) const;
  double Progress(const Item& item) const;

  std::vector<Item> _items;
  int64_t _frame = 0;
  double _time = 0;  // start of the current frame
};

}  // namespace wyrm
