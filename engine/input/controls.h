// Physical controls (mouse buttons, the primary touch, keys), the events that
// change them, and names used by input settings and recordings.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/hash.h"
#include "engine/core/math.h"

namespace wyrm {

/// A physical control. `Touch` is the primary finger (the first one down);
/// keys use physical positions, so W/A/S/D sit where they do on QWERTY.
enum class Control : uint8_t {
  MouseLeft,
  MouseRight,
  MouseMiddle,
  Touch,
  Escape,  ///< also the back key on phones
  Space,
  Return,
  Tab,
  Backspace,
  Left,
  Right,
  Up,
  Down,
  W,
  A,
  S,
  D,
  Q,
  E,
  R,
  F,
  LeftShift,
  LeftCtrl,
  Count
};

inline constexpr int kControlCount = static_cast<int>(Control::Count);

std::string_view ControlName(Control c);
std::optional<Control> ParseControl(std::string_view name);

/// A change of input as a backend reports it. Positions are screen pixels,
/// origin at the bottom-left corner, y up.
struct InputEvent {
  enum class Type : uint8_t {
    Press,    ///< control goes down
    Release,  ///< control goes up
    Move,     ///< pointer moves to `pos`; the motion counts in the axes
    Warp,     ///< pointer jumps to `pos` (a new touch, re-entering the window): no motion
    Screen,   ///< screen size becomes `pos` (width, height)
  };
  Type type = Type::Move;
  Control control = Control::MouseLeft;
  Vec2 pos{0};

  static InputEvent Press(Control c) { return {Type::Press, c, Vec2(0)}; }
  static InputEvent Release(Control c) { return {Type::Release, c, Vec2(0)}; }
  static InputEvent Move(Vec2 p) { return {Type::Move, Control::MouseLeft, p}; }
  static InputEvent Warp(Vec2 p) { return {Type::Warp, Control::MouseLeft, p}; }
  static InputEvent Screen(Vec2 size) { return {Type::Screen, Control::MouseLeft, size}; }

  bool operator==(const InputEvent& o) const {
    if (type != o.type) return false;
    if (type == Type::Press || type == Type::Release) return control == o.control;
    return pos == o.pos;
  }
};

/// A button or axis name with its id computed once. Build it from a string
/// that outlives it (a literal, usually as a static constant):
/// `static constexpr InputName kFire1{"Fire1"};`
struct InputName {
  std::string_view name;
  uint32_t id;
  constexpr InputName(std::string_view n) : name(n), id(HashName(n)) {}
  constexpr InputName(const char* n) : InputName(std::string_view(n)) {}
};

/// Converts between the engine's bottom-left pointer origin and a top-left
/// one (window systems, UI layouts); the flip is its own inverse.
inline Vec2 FlipPointerY(Vec2 p, Vec2 screenSize) { return Vec2(p.x, screenSize.y - p.y); }

}  // namespace wyrm
