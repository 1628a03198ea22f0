/*
 * Turns a JSON description of buttons, axes and screen size into InputSettings. LoadInputConfig
 * picks between the built-in defaults and the asset file's text, and ParseInputConfig walks the
 * top-level keys of that text, handing single controls and axes to the helpers. Reading is strict:
 * the first unknown key or wrong type ends it with an error that starts with the file name and,
 * inside an entry, names that entry. A caller therefore gets complete settings or none.
 */
#include "engine/input/input_config.h"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/scene/world.h"

namespace wyrm {

namespace {

using nlohmann::json;

Result<Control> ControlAt(const json& j, const std::string& where) {
  if (!j.is_string()) return MakeError(fmt::format("{}: expected a control name", where));
  std::optional<Control> c = ParseControl(j.get<std::string>());
  if (!c) return MakeError(fmt::format("{}: unknown control '{}'", where, j.get<std::string>()));
  return *c;
}

// Starts from a default AxisDesc and overwrites only the keys present, so an omitted sensitivity
// or control keeps the struct's default. Errors extend the caller's path, as in "input.json: axis
// 'Mouse X'.sensitivity: expected a number".
Result<AxisDesc> AxisAt(const std::string& name, const json& j, const std::string& where) {
  if (!j.is_object()) return MakeError(fmt::format("{}: expected an object", where));
  AxisDesc a;
  a.name = name;
  for (auto& [key, value] : j.items()) {
    const std::string at = fmt::format("{}.{}", where, key);
    if (key == "source") {
      // A source that is not a string becomes empty text, which matches none of the names and so
      // ends in the same error as a misspelt one.
      const std::string s = value.is_string() ? value.get<std::string>() : std::string();
      if (s == "pointerX") a.source = AxisSource::PointerX;
      else if (s == "pointerY") a.source = AxisSource::PointerY;
      else if (s == "keys") a.source = AxisSource::Keys;
      else return MakeError(fmt::format("{}: expected \"pointerX\", \"pointerY\" or \"keys\"", at));
    } else if (key == "sensitivity" || key == "referenceWidth") {
      if (!value.is_number() || !std::isfinite(value.get<double>()))
        return MakeError(fmt::format("{}: expected a number", at));
      float v = value.get<float>();
      // Only the width is checked for its sign; a negative sensitivity passes here.
      if (key == "referenceWidth" && v < 0) return MakeError(fmt::format("{}: must not be negative", at));
      (key == "sensitivity" ? a.sensitivity : a.referenceWidth) = v;
    } else if (key == "negative" || key == "positive") {
      auto c = ControlAt(value, at);
      if (!c) return MakeError(c.error());
      (key == "negative" ? a.negative : a.positive) = c.value();
    } else {
      return MakeError(fmt::format(
          "{}: unknown key (known: source, sensitivity, referenceWidth, negative, positive)", at));
    }
  }
  // Checked after the loop because the keys of a JSON object come in no order that could be relied
  // on.
  if (!j.contains("source")) return MakeError(fmt::format("{}: needs a \"source\"", where));
  return a;
}

}  // namespace

Result<InputSettings> ParseInputConfig(std::string_view text, const std::string& file) {
  // The last argument turns exceptions off, so malformed text comes back as a discarded value
  // instead of a throw.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) return MakeError(fmt::format("{}: not valid JSON", file));
  if (!j.is_object()) return MakeError(fmt::format("{}: expected an object with \"buttons\" and \"axes\"", file));
  InputSettings s;
  for (auto& [key, value] : j.items()) {
    if (key == "buttons") {
      if (!value.is_object()) return MakeError(fmt::format("{}: \"buttons\" maps names to control lists", file));
      for (auto& [name, controls] : value.items()) {
        const std::string where = fmt::format("{}: button '{}'", file, name);
        if (!controls.is_array()) return MakeError(fmt::format("{}: expected a list of control names", where));
        ButtonDesc b{name, {}};
        for (const json& c : controls) {
          auto control = ControlAt(c, where);
          if (!control) return MakeError(control.error());
          b.controls.push_back(control.value());
        }
        s.buttons.push_back(std::move(b));
      }
    } else if (key == "axes") {
      if (!value.is_object()) return MakeError(fmt::format("{}: \"axes\" maps names to axis objects", file));
      for (auto& [name, desc] : value.items()) {
        auto axis = AxisAt(name, desc, fmt::format("{}: axis '{}'", file, name));
        if (!axis) return MakeError(axis.error());
        s.axes.push_back(std::move(axis.value()));
      }
    } else if (key == "screenSize") {
      // The size test must come before the indexing. Writing !(x > 0) rejects zero and negative
      // sides alike.
      if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number() ||
          !(value[0].get<float>() > 0) || !(value[1].get<float>() > 0))
        return MakeError(fmt::format("{}: \"screenSize\" is [width, height] in pixels", file));
      s.screenSize = Vec2(value[0].get<float>(), value[1].get<float>());
    } else {
      return MakeError(fmt::format("{}: unknown key \"{}\" (known: buttons, axes, screenSize)", file, key));
    }
  }
  // Runs last because it needs the finished settings; its message gets only the file name in
  // front.
  if (Status ok = CheckInputSettings(s); !ok) return MakeError(fmt::format("{}: {}", file, ok.error()));
  return s;
}

Result<InputSettings> LoadInputConfig(World& world) {
  AssetCache& assets = world.assets();
  // Having no asset root or no file is normal and gives the defaults. A file that exists but
  // cannot be read or parsed is an error.
  if (assets.root().empty() || !assets.Exists(kInputConfigFile)) return DefaultInputSettings();
  auto text = assets.ReadText(kInputConfigFile);
  if (!text) return MakeError(text.error());
  return ParseInputConfig(text.value(), kInputConfigFile);
}

}  // namespace wyrm
