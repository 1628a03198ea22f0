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
  std::optional<std::string> dataDir;
};

inline constexpr std::string_view kPrefsUsage =
    "prefs list | get KEY | set KEY VALUE | reset --yes  [--data-dir D]";

/// An error is a usage error: unknown subcommand, wrong argument count, a
/// value that is not a whole int, reset without --yes.
Result<PrefsRequest> ParsePrefsArgs(std::span<const std::string_view> args);

}  // namespace wyrm::tool
