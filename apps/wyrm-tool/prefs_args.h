// The arguments of `wyrm-tool prefs`, parsed without touching any file.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/result.h"

namespace wyrm::tool {

struct PrefsRequest {
  enum class Op { List, Get, Set, Reset };
  Op op = Op::List;
  std::string key;
  int value = 0;
  bool anyKey = false;  ///< set: also keys the game does not read
  std::optional<std::string> dataDir;
};

inline constexpr std::string_view kPrefsUsage =
    "prefs list | get KEY | set KEY VALUE [--any-key] | reset --yes  [--data-dir D]";

/// An error is a usage error: unknown subcommand, wrong argument count, a
/// key that is empty or holds a control character or '=' (list could not
/// show it), a value that is not a whole int, reset without --yes.
Result<PrefsRequest> ParsePrefsArgs(std::span<const std::string_view> args);

}  // namespace wyrm::tool
