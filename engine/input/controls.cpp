/*
 * Translates controls to names and back through one table indexed by the enum's value.
 */
#include "engine/input/controls.h"

#include <array>

namespace wyrm {

namespace {
// Must follow the order of Control. A missing entry still compiles: later names shift and the last
// slot becomes an empty name.
constexpr std::array<std::string_view, kControlCount> kNames = {
    "MouseLeft", "MouseRight", "MouseMiddle", "Touch", "Escape", "Space",     "Return",   "Tab",
    "Backspace", "Left",       "Right",       "Up",    "Down",   "W",         "A",        "S",
    "D",         "Q",          "E",           "R",     "F",      "LeftShift", "LeftCtrl",
};
}  // namespace

std::string_view ControlName(Control c) {
  auto i = static_cast<size_t>(c);
  return i < kNames.size() ? kNames[i] : std::string_view("?");
}

std::optional<Control> ParseControl(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<Control>(i);
  return std::nullopt;
}

}  // namespace wyrm
