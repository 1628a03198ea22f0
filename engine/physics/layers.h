// Layer names 0..31 for masks, and the pairs of layers whose colliders pass
// through each other, read from the designer's assets/layers.json:
// {"layers": {"0": "Default", "2": "Ignore Raycast", ...},
//  "ignoreCollisions": [["Debris", "Debris"], ...]}.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/result.h"

namespace wyrm {

class LayerNames {
 public:
  /// Built-in names, used when no file is given.
  LayerNames();
  /// Errors name the file and the offending entry.
  static Result<LayerNames> Parse(std::string_view json, const std::string& file);

  /// -1 for an unknown name.
  int NameToLayer(std::string_view name) const;
  /// Empty for an unnamed layer or one outside 0..31.
  const std::string& LayerToName(int layer) const;
  /// Mask of the named layers; an unknown name is an error naming it.
  Result<uint32_t> GetMask(std::initializer_list<std::string_view> names) const;
  /// Layer pairs whose colliders never touch (queries still meet both).
  const std::vector<std::pair<int, int>>& ignoredCollisions() const { return _ignored; }

 private:
  std::array<std::string, 32> _names;
  std::vector<std::pair<int, int>> _ignored;
};

}  // namespace wyrm
