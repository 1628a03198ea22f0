// Input: the World's input service. Backends (SDL events, a script, a
// replay) feed events; once per frame, in the input poll, they become the
// state every behaviour reads for the rest of that frame: virtual buttons
// with down / held / up, axes, keys and the pointer.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/result.h"
#include "engine/input/controls.h"
#include "engine/input/recording.h"
#include "engine/scene/event.h"
#include "engine/scene/system.h"

namespace wyrm {

/// A virtual button: held while any of its controls is held.
struct ButtonDesc {
  std::string name;
  std::vector<Control> controls;
};

enum class AxisSource : uint8_t {
  PointerX,  ///< pointer motion this frame in pixels (right is positive) × sensitivity
  PointerY,  ///< pointer motion this frame in pixels (up is positive) × sensitivity
  Keys,      ///< -1, 0 or 1 from the negative and positive controls
};

struct AxisDesc {
  std::string name;
  AxisSource source = AxisSource::PointerX;
  /// Axis units per pixel of pointer motion; ignored for key axes.
  float sensitivity = 0.1f;
  Control negative = Control::Left;
  Control positive = Control::Right;
  /// > 0: `sensitivity` is per pixel of a screen this wide, and motion on
  /// the actual screen is scaled to it (the same share of the width gives
  /// the same reading on every device); 0: per pixel of this screen.
  float referenceWidth = 0;
};

struct InputSettings {
  std::vector<ButtonDesc> buttons;
  std::vector<AxisDesc> axes;
  /// Screen size until a backend reports one.
  Vec2 screenSize{1080, 1920};
};

/// "Fire1" (left mouse, primary touch), "Fire2", "Fire3", "Cancel"
/// (Escape), "Submit" (Return, Space); axes "Mouse X", "Mouse Y" (0.1 per
/// pixel), "Horizontal", "Vertical" (arrow keys).
InputSettings DefaultInputSettings();
/// Refuses empty or duplicate names and non-finite scales.
Status CheckInputSettings(const InputSettings& settings);

/// Produces events for a frame; the scripted and replay backends are sources.
class InputSource {
 public:
  virtual ~InputSource() = default;
  /// Called once per frame, before the queue is turned into state.
  /// `realDelta` is the frame's unscaled time step.
  virtual void Poll(float realDelta, std::vector<InputEvent>& out) = 0;
  /// An exclusive source (a replay) shuts out pushed events.
  virtual bool exclusive() const { return false; }
};

class Input final : public System {
 public:
  /// `log` receives the errors for unknown names; it must outlive this.
  explicit Input(Log& log, InputSettings settings = DefaultInputSettings());

  /// Replaces buttons and axes; refuses empty or duplicate names (the old
  /// settings stay).
  Status Configure(InputSettings settings);

  int order() const override { return -1000; }
  void OnInputPoll(World& world) override;

  /// The frame's poll: the source's events and the pushed ones become this
  /// frame's state. A control changes at most once per frame; a second change
  /// waits for the next frame, so a press and release that arrive together
  /// still give a down frame (which counts as held) and a later up frame.
  void Poll(float realDelta);

  /// Queues an event for the next poll (the SDL backend calls this).
  void Push(const InputEvent& e);
  void SetSource(std::unique_ptr<InputSource> source);
  InputSource* source() const { return _source.get(); }

  /// Starts keeping every frame's applied events and time step. The first
  /// recorded frame begins with the current screen size and pointer
  /// position; start before anything is held (at launch).
  void StartRecording(uint64_t seed);
  bool recording() const { return _recording.has_value(); }
  /// The recording so far (empty when not recording).
  const InputRecording* currentRecording() const { return _recording ? &*_recording : nullptr; }
  /// Ends the recording and hands it over.
  InputRecording StopRecording();

  // Virtual buttons and axes. An unknown name reads as released / 0 and is
  // reported once as an error.
  bool GetButton(InputName button) const;
  bool GetButtonDown(InputName button) const;
  bool GetButtonUp(InputName button) const;
  float GetAxis(InputName axis) const;
  bool HasButton(std::string_view name) const;
  bool HasAxis(std::string_view name) const;

  // Physical controls.
  bool GetKey(Control c) const { return c < Control::Count && _held[Index(c)]; }
  bool GetKeyDown(Control c) const { return c < Control::Count && _down[Index(c)]; }
  bool GetKeyUp(Control c) const { return c < Control::Count && _up[Index(c)]; }

  /// Screen pixels, origin bottom-left, y up (FlipPointerY converts).
  Vec2 pointerPosition() const { return _pointer; }
  Vec2 pointerPositionTopLeft() const { return FlipPointerY(_pointer, _screen); }
  /// Pointer motion of this frame in pixels.
  Vec2 pointerDelta() const { return _delta; }
  Vec2 screenSize() const { return _screen; }
  /// Raised in the poll that applies a new screen size (a backend's report,
  /// a replayed one), so whatever else measures the screen can follow.
  Event<Vec2> screenChanged;
  /// Axis units one pixel of pointer motion gives on the current screen (0
  /// for an unknown or key axis): what a driver moving the pointer aims by.
  float AxisPerPixel(InputName axis) const;
  /// Number of polls so far.
  int64_t frame() const { return _frame; }

 private:
  using Bits = std::bitset<kControlCount>;
  struct Button {
    uint32_t id;
    std::string name;
    Bits mask;
  };
  struct Axis {
    uint32_t id;
    AxisDesc desc;
  };
  static size_t Index(Control c) { return static_cast<size_t>(c); }
  const Button* FindButton(InputName n) const;
  const Axis* FindAxis(InputName n) const;
  float PixelScale(const AxisDesc& a) const;
  void ReportUnknown(const char* kind, InputName n) const;
  void Apply(std::vector<InputEvent>& queue);

  Log& _log;
  std::vector<Button> _buttons;
  std::vector<Axis> _axes;
  std::unique_ptr<InputSource> _source;
  std::vector<InputEvent> _queue;
  std::vector<InputEvent> _keep;     // scratch: changes waiting for the next frame
  std::vector<InputEvent> _applied;  // this frame's applied events (recording)
  Bits _held, _prevHeld, _down, _up;
  Vec2 _pointer{0};
  Vec2 _delta{0};
  Vec2 _screen;
  bool _pointerKnown = false;
  int64_t _frame = 0;
  std::optional<InputRecording> _recording;
  std::vector<InputEvent> _prelude;  // state at the start of a recording
  mutable std::vector<uint32_t> _reported;  // unknown ids already reported
};

/// Adds the Input service to the World and hooks it into the frame's first
/// phase; returns the existing one if there is one.
Input& InstallInput(World& world, InputSettings settings = DefaultInputSettings());

}  // namespace wyrm
