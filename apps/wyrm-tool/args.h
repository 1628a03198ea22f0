// Argument splitting shared by the tool's commands: "--name value",
// "--name=value" and bare flags; "--" ends the options. Arguments with a
// single dash ("-5") are positional, so negative numbers need no escaping.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"

namespace wyrm::tool {

struct OptionDesc {
  std::string_view name;  ///< without the dashes
  bool takesValue;
};

struct ParsedArgs {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  ///< in order; flags have an empty value

  bool Has(std::string_view name) const;
  std::optional<std::string> Value(std::string_view name) const;
};

/// An error names the offending argument (unknown option, missing value,
/// an option given twice).
Result<ParsedArgs> ParseArgs(std::span<const std::string_view> args, std::span<const OptionDesc> known);

/// A whole decimal int: optional '-', digits, in range. No spaces, no '+',
/// no hex, nothing after the number.
std::optional<int> ParseInt(std::string_view text);

}  // namespace wyrm::tool
