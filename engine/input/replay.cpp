/*
 * Two sources that produce input events one frame per Poll. ReplaySource hands out the events of a
 * recording and counts frames, with NextDelta giving the time step that belongs to the coming
 * Poll. InputScript keeps a list of timed items and its own frame and time counters, and emits
 * whatever has become due. Both advance only in Poll, so it must run exactly once a frame.
 */
#include "engine/input/replay.h"

#include <algorithm>

#include "engine/core/assert.h"

namespace wyrm {

ReplaySource::ReplaySource(std::shared_ptr<const InputRecording> recording, Log& log)
    : _recording(std::move(recording)), _log(log) {
  WYRM_ASSERT(_recording, "ReplaySource needs a recording");
}

// Looks at the frame the next Poll will play, so read it before that Poll. The empty case must
// return first, or size() - 1 would wrap around.
float ReplaySource::NextDelta() const {
  const auto& frames = _recording->frames;
  if (frames.empty()) return 1.f / 60.f;
  return frames[std::min(_next, frames.size() - 1)].dt;
}

void ReplaySource::Poll(float realDelta, std::vector<InputEvent>& out) {
  const auto& frames = _recording->frames;
  if (_next >= frames.size()) return;
  const RecordedFrame& f = frames[_next];
  // The comparison is exact because a step taken from NextDelta() comes back unchanged. The
  // warning is given once, and the events are played regardless.
  if (realDelta != f.dt && !_warned) {
    _warned = true;
    _log.Warn("replay file '{}': frame {} runs with a time step of {} s but was recorded with {} s; "
              "the replay will not match (step the World with NextDelta())",
              _recording->file, _next, realDelta, f.dt);
  }
  out.insert(out.end(), f.events.begin(), f.events.end());
  ++_next;
}

// ------------------------------------------------------------------ script

InputScript& InputScript::Press(At at, Control c) {
  _items.push_back(Item{at, at, InputEvent::Press(c)});
  return *this;
}

InputScript& InputScript::Release(At at, Control c) {
  _items.push_back(Item{at, at, InputEvent::Release(c)});
  return *this;
}

InputScript& InputScript::MoveTo(At at, Vec2 pos) {
  _items.push_back(Item{at, at, InputEvent::Move(pos)});
  return *this;
}

InputScript& InputScript::WarpTo(At at, Vec2 pos) {
  _items.push_back(Item{at, at, InputEvent::Warp(pos)});
  return *this;
}

InputScript& InputScript::ScreenSize(At at, Vec2 size) {
  _items.push_back(Item{at, at, InputEvent::Screen(size)});
  return *this;
}

// The warp is added before the press because Poll runs items in the order they were added, so the
// press finds the pointer already at pos.
InputScript& InputScript::Tap(At down, At up, Vec2 pos, Control c) {
  WarpTo(down, pos);
  Press(down, c);
  return Release(up, c);
}

// One item covers the whole drag; its Press event serves mainly to carry the control. An end later
// than begin also keeps the divisor in Progress above zero.
InputScript& InputScript::Drag(At begin, At end, Vec2 from, Vec2 to, Control c) {
  WYRM_ASSERT(begin.seconds == end.seconds, "InputScript::Drag: begin and end must use the same unit");
  WYRM_ASSERT(end.value > begin.value, "InputScript::Drag: end must come after begin");
  Item item{begin, end, InputEvent::Press(c)};
  item.drag = true;
  item.from = from;
  item.to = to;
  _items.push_back(item);
  return *this;
}

bool InputScript::Due(At at) const {
  // A small tolerance so 0.1 + 0.2 seconds of frames reaches an event at 0.3.
  return at.seconds ? at.value <= _time + 1e-9 : at.value <= static_cast<double>(_frame);
}

double InputScript::Progress(const Item& item) const {
  double now = item.at.seconds ? _time : static_cast<double>(_frame);
  double u = (now - item.at.value) / (item.end.value - item.at.value);
  return std::clamp(u, 0.0, 1.0);
}

// Items due in the same frame fire in the order they were added, not in order of their times.
void InputScript::Poll(float realDelta, std::vector<InputEvent>& out) {
  for (Item& item : _items) {
    if (item.done || !Due(item.at)) continue;
    if (!item.drag) {
      out.push_back(item.event);
      item.done = true;
      continue;
    }
    Control c = item.event.control;
    if (!item.started) {
      item.started = true;
      out.push_back(InputEvent::Warp(item.from));
      out.push_back(InputEvent::Press(c));
      // Starting a drag takes a whole Poll, so the release comes in a later one even if the end is
      // already due.
      continue;
    }
    if (Due(item.end)) {
      out.push_back(InputEvent::Move(item.to));
      out.push_back(InputEvent::Release(c));
      item.done = true;
    } else {
      // A drag over frames 0 to 4 from x = 0 to x = 100 presses at 0, moves to 25, 50 and 75, then
      // reaches 100 and releases in frame 4.
      auto u = static_cast<float>(Progress(item));
      out.push_back(InputEvent::Move(item.from + (item.to - item.from) * u));
    }
  }
  // Advanced last, so the first Poll sees frame 0 and time 0.
  ++_frame;
  _time += realDelta;
}

bool InputScript::finished() const {
  return std::all_of(_items.begin(), _items.end(), [](const Item& i) { return i.done; });
}

}  // namespace wyrm
