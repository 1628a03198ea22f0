/*
 * Turns queued input events into one stable state per frame. Poll lets the source append to the
 * pushed events, puts any recording prelude in front, and hands the queue to Apply, which updates
 * the held bits, pointer and screen. Button queries compare this frame's held bits with the
 * previous frame's, and pointer axes scale the motion summed by Apply. Changes that must wait stay
 * in the queue for the next poll, while the applied ones are what a recording stores.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine/scene/world.h"

namespace wyrm {

InputSettings DefaultInputSettings() {
  InputSettings s;
  s.buttons = {
      {"Fire1", {Control::MouseLeft, Control::Touch}},
      {"Fire2", {Control::MouseRight}},
      {"Fire3", {Control::MouseMiddle}},
      {"Cancel", {Control::Escape}},
      {"Submit", {Control::Return, Control::Space}},
  };
  s.axes = {
      {"Mouse X", AxisSource::PointerX, 0.1f, Control::Left, Control::Right},
      {"Mouse Y", AxisSource::PointerY, 0.1f, Control::Down, Control::Up},
      {"Horizontal", AxisSource::Keys, 1.f, Control::Left, Control::Right},
      {"Vertical", AxisSource::Keys, 1.f, Control::Down, Control::Up},
  };
  return s;
}

// The screen size is copied before `settings` is moved. Configure itself ignores screenSize, so
// reconfiguring later never resizes the screen.
Input::Input(Log& log, InputSettings settings) : _log(log), _screen(settings.screenSize) {
  Status s = Configure(std::move(settings));
  WYRM_ASSERT(s.ok(), s.ok() ? std::string() : s.error());
}

Status CheckInputSettings(const InputSettings& settings) {
  std::unordered_set<uint32_t> ids;
  auto claim = [&](const std::string& name, const char* kind) -> Status {
    if (name.empty()) return MakeError(fmt::format("input settings: a {} has an empty name", kind));
    // Buttons and axes share one id space, so a hash collision cannot make
    // one name read another's state.
    if (!ids.insert(HashName(name)).second)
      return MakeError(fmt::format("input settings: {} '{}' is declared twice", kind, name));
    return {};
  };
  for (const ButtonDesc& b : settings.buttons)
    if (Status s = claim(b.name, "button"); !s) return s;
  for (const AxisDesc& a : settings.axes) {
    if (Status s = claim(a.name, "axis"); !s) return s;
    // A negative sensitivity passes and inverts a pointer axis.
    if (!std::isfinite(a.sensitivity) || !std::isfinite(a.referenceWidth) || a.referenceWidth < 0)
      return MakeError(fmt::format("input settings: axis '{}' needs a finite sensitivity and a reference width >= 0", a.name));
  }
  return {};
}

Status Input::Configure(InputSettings settings) {
  if (Status s = CheckInputSettings(settings); !s) return s;
  // The new lists are built aside and then moved in. Held bits belong to physical controls, so a
  // key that is down stays down under the new mapping.
  std::vector<Button> buttons;
  std::vector<Axis> axes;
  for (auto& b : settings.buttons) {
    Button out{HashName(b.name), b.name, {}};
    // Out-of-range controls are skipped, because bitset::set throws on a bad index.
    for (Control c : b.controls)
      if (c < Control::Count) out.mask.set(Index(c));
    buttons.push_back(std::move(out));
  }
  for (auto& a : settings.axes) axes.push_back(Axis{HashName(a.name), a});
  _buttons = std::move(buttons);
  _axes = std::move(axes);
  return {};
}

void Input::OnInputPoll(World& world) { Poll(world.time().unscaledDeltaTime); }

void Input::Push(const InputEvent& e) {
  if (_source && _source->exclusive()) return;
  _queue.push_back(e);
}

void Input::SetSource(std::unique_ptr<InputSource> source) {
  _source = std::move(source);
  if (_source && _source->exclusive()) _queue.clear();  // live input from before the replay
}

// Saves the screen and pointer as events for the next poll, so the first recorded frame can
// rebuild them. The pointer is a Warp because a Move could add motion on playback.
void Input::StartRecording(uint64_t seed) {
  _recording.emplace();
  _recording->seed = seed;
  _prelude.clear();
  _prelude.push_back(InputEvent::Screen(_screen));
  if (_pointerKnown) _prelude.push_back(InputEvent::Warp(_pointer));
}

InputRecording Input::StopRecording() {
  InputRecording r = _recording ? std::move(*_recording) : InputRecording{};
  _recording.reset();
  return r;
}

// The prelude must come before this frame's events, or it would overwrite newer positions.
// Recording follows Apply so that it stores the applied events, with delayed changes in the frame
// where they took effect.
void Input::Poll(float realDelta) {
  if (_source) _source->Poll(realDelta, _queue);
  if (!_prelude.empty()) {
    _queue.insert(_queue.begin(), _prelude.begin(), _prelude.end());
    _prelude.clear();
  }
  Apply(_queue);
  if (_recording) _recording->frames.push_back(RecordedFrame{realDelta, _applied});
  ++_frame;
}

void Input::Apply(std::vector<InputEvent>& queue) {
  _prevHeld = _held;
  _down.reset();
  _up.reset();
  _delta = Vec2(0);
  _applied.clear();
  _keep.clear();
  // `changed` marks controls that flipped this frame, `blocked` those with a change already
  // waiting. Press, release, press of one key in a single poll applies the first press now, the
  // release next frame and the second press the frame after.
  Bits changed, blocked;
  for (const InputEvent& e : queue) {
    switch (e.type) {
      case InputEvent::Type::Press:
      case InputEvent::Type::Release: {
        if (e.control >= Control::Count) break;
        size_t c = Index(e.control);
        if (blocked[c]) {
          _keep.push_back(e);  // keeps the order of later changes of this control
          break;
        }
        bool press = e.type == InputEvent::Type::Press;
        // Tested before `changed`, so a repeated press of a held key is dropped and doesn't block
        // a later release.
        if (press == _held[c]) break;  // already in that state
        if (changed[c]) {
          blocked.set(c);
          _keep.push_back(e);
          break;
        }
        _held[c] = press;
        (press ? _down : _up).set(c);
        changed.set(c);
        _applied.push_back(e);
        break;
      }
      case InputEvent::Type::Move:
        if (!IsFinite(e.pos.x) || !IsFinite(e.pos.y)) break;
        // The first position ever seen is a jump from nowhere, not a motion.
        if (_pointerKnown) _delta += e.pos - _pointer;
        // Moving the pointer inside the loop makes several moves add up: from x = 10, moves to 13
        // and 18 give a delta of 8.
        _pointer = e.pos;
        _pointerKnown = true;
        _applied.push_back(e);
        break;
      case InputEvent::Type::Warp:
        if (!IsFinite(e.pos.x) || !IsFinite(e.pos.y)) break;
        // Motion gathered earlier in the frame is kept; later moves count from the new position.
        _pointer = e.pos;
        _pointerKnown = true;
        _applied.push_back(e);
        break;
      case InputEvent::Type::Screen:
        // The negated comparisons reject NaN as well as zero and negative sizes.
        if (!(e.pos.x > 0) || !(e.pos.y > 0) || !IsFinite(e.pos.x) || !IsFinite(e.pos.y)) break;
        // An unchanged size raises nothing but still counts as applied, so the prelude's screen
        // event reaches the recording.
        if (_screen != e.pos) {
          _screen = e.pos;
          // Listeners run in the middle of the loop and see only the events applied up to this
          // one.
          screenChanged.Raise(_screen);
        }
        _applied.push_back(e);
        break;
    }
  }
  // Waiting changes become the start of the next queue, ahead of anything pushed later. The old
  // events go to `_keep`, which the next Apply clears.
  queue.swap(_keep);
}

const Input::Button* Input::FindButton(InputName n) const {
  for (const Button& b : _buttons)
    if (b.id == n.id) return &b;
  ReportUnknown("button", n);
  return nullptr;
}

const Input::Axis* Input::FindAxis(InputName n) const {
  for (const Axis& a : _axes)
    if (a.id == n.id) return &a;
  ReportUnknown("axis", n);
  return nullptr;
}

// Buttons and axes share the list of reported ids, so a name already reported as one kind stays
// silent when asked for as the other.
void Input::ReportUnknown(const char* kind, InputName n) const {
  if (std::find(_reported.begin(), _reported.end(), n.id) != _reported.end()) return;
  _reported.push_back(n.id);
  std::string known;
  if (kind[0] == 'b') {
    for (auto& b : _buttons) known += (known.empty() ? "" : ", ") + b.name;
  } else {
    for (auto& a : _axes) known += (known.empty() ? "" : ", ") + a.desc.name;
  }
  _log.Error("input: unknown {} '{}' (known: {}); it reads as {}", kind, n.name, known,
             kind[0] == 'b' ? "released" : "0");
}

bool Input::GetButton(InputName n) const {
  const Button* b = FindButton(n);
  return b && (_held & b->mask).any();
}

// Compares the whole mask across frames instead of reading `_down`: with Fire1 already held by the
// mouse, a new touch gives no second down.
bool Input::GetButtonDown(InputName n) const {
  const Button* b = FindButton(n);
  return b && (_held & b->mask).any() && !(_prevHeld & b->mask).any();
}

// Up comes only when the last held control is released. If the mouse lets go in the frame a touch
// lands, Fire1 stays held and gives neither up nor down.
bool Input::GetButtonUp(InputName n) const {
  const Button* b = FindButton(n);
  return b && !(_held & b->mask).any() && (_prevHeld & b->mask).any();
}

float Input::GetAxis(InputName n) const {
  const Axis* a = FindAxis(n);
  if (!a) return 0;
  switch (a->desc.source) {
    case AxisSource::PointerX:
      return _delta.x * PixelScale(a->desc);
    case AxisSource::PointerY:
      return _delta.y * PixelScale(a->desc);
    case AxisSource::Keys:
      // Holding both keys gives 1 - 1 = 0.
      return (GetKey(a->desc.positive) ? 1.f : 0.f) - (GetKey(a->desc.negative) ? 1.f : 0.f);
  }
  return 0;
}

// Searches directly instead of through FindAxis, so an unknown name gives 0 without an error in
// the log.
float Input::AxisPerPixel(InputName axis) const {
  for (const Axis& a : _axes)
    if (a.id == axis.id) return a.desc.source == AxisSource::Keys ? 0.f : PixelScale(a.desc);
  return 0;
}

// With sensitivity 0.1 and a reference width of 1000, a 2000-pixel screen gives 0.05 per pixel, so
// crossing half of it reads 1000 * 0.05 = 50, the same as 500 * 0.1 on a 1000-pixel screen.
float Input::PixelScale(const AxisDesc& a) const {
  // A finger crossing the same share of any screen turns the same.
  return a.referenceWidth > 0 && _screen.x > 0 ? a.sensitivity * a.referenceWidth / _screen.x : a.sensitivity;
}

bool Input::HasButton(std::string_view name) const {
  uint32_t id = HashName(name);
  return std::any_of(_buttons.begin(), _buttons.end(), [&](const Button& b) { return b.id == id; });
}

bool Input::HasAxis(std::string_view name) const {
  uint32_t id = HashName(name);
  return std::any_of(_axes.begin(), _axes.end(), [&](const Axis& a) { return a.id == id; });
}

Input& InstallInput(World& world, InputSettings settings) {
  // An existing service keeps its own configuration; the settings passed here are then ignored.
  if (Input* existing = world.FindService<Input>()) return *existing;
  Input& input = world.AddService(std::make_unique<Input>(world.log(), std::move(settings)));
  world.AddSystem(input);
  return input;
}

}  // namespace wyrm
