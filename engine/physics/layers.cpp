/*
 * Turns the layer file into a table of 32 names and a list of index pairs, and answers name, index
 * and mask lookups from it. Parse stops at the first bad entry and returns only an error, so a
 * partly read table is not handed out.
 */
#include "engine/physics/layers.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

namespace wyrm {

LayerNames::LayerNames() {
  _names[0] = "Default";
  _names[2] = "Ignore Raycast";
  _names[5] = "UI";
}

Result<LayerNames> LayerNames::Parse(std::string_view text, const std::string& file) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return MakeError(fmt::format("{}: not valid JSON", file));
  if (!j.is_object() || !j.contains("layers") || !j["layers"].is_object())
    return MakeError(fmt::format("{}: expected an object with \"layers\": {{\"index\": \"name\"}}", file));
  LayerNames out;
  // Drops the built-in names: a file that names only layer 0 leaves 2 and 5 unnamed.
  out._names = {};
  for (auto& [key, value] : j["layers"].items()) {
    int index = -1;
    try {
      size_t used = 0;
      index = std::stoi(key, &used);
      // stoi stops at the first character it can't use: "3x" gives 3 with one of two characters
      // used, and is refused here.
      if (used != key.size()) index = -1;
    } catch (...) {
      index = -1;
    }
    if (index < 0 || index > 31) return MakeError(fmt::format("{}: layer \"{}\" is not an index 0..31", file, key));
    if (!value.is_string() || value.get<std::string>().empty())
      return MakeError(fmt::format("{}: layer {} needs a non-empty name", file, index));
    std::string name = value.get<std::string>();
    for (int k = 0; k < 32; ++k)
      if (out._names[k] == name) return MakeError(fmt::format("{}: layer name \"{}\" is used twice ({} and {})", file, name, k, index));
    out._names[index] = std::move(name);
  }
  // Read after the names are complete, since NameToLayer has to find both layers of a pair.
  if (j.contains("ignoreCollisions")) {
    const nlohmann::json& list = j["ignoreCollisions"];
    if (!list.is_array())
      return MakeError(fmt::format("{}: \"ignoreCollisions\" must be a list of [\"layer\", \"layer\"] pairs", file));
    for (const nlohmann::json& pair : list) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
        return MakeError(fmt::format("{}: \"ignoreCollisions\" entry {} is not a pair of layer names", file, pair.dump()));
      int a = out.NameToLayer(pair[0].get<std::string>()), b = out.NameToLayer(pair[1].get<std::string>());
      if (a < 0 || b < 0)
        return MakeError(fmt::format("{}: \"ignoreCollisions\" names unknown layer \"{}\"", file,
                                     pair[a < 0 ? 0 : 1].get<std::string>()));
      out._ignored.emplace_back(a, b);
    }
  }
  return out;
}

int LayerNames::NameToLayer(std::string_view name) const {
  // The empty name is refused, or it would match the first unnamed layer.
  for (int i = 0; i < 32; ++i)
    if (!name.empty() && _names[i] == name) return i;
  return -1;
}

const std::string& LayerNames::LayerToName(int layer) const {
  // Static, so the returned reference outlives the call.
  static const std::string kEmpty;
  return layer >= 0 && layer < 32 ? _names[layer] : kEmpty;
}

Result<uint32_t> LayerNames::GetMask(std::initializer_list<std::string_view> names) const {
  uint32_t mask = 0;
  for (std::string_view n : names) {
    int l = NameToLayer(n);
    if (l < 0) return MakeError(fmt::format("unknown layer name \"{}\"", n));
    // Unsigned, so layer 31 has a bit too; layers 0 and 2 give 1 | 4 = 5.
    mask |= 1u << l;
  }
  return mask;
}

}  // namespace wyrm
