// wyrm-tool: one executable, many subcommands. A command lives in its own
// cmd_<name>.cpp and registers itself with WYRM_TOOL_COMMAND; CMake picks up
// every cmd_*.cpp file, so adding a command touches no other file.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wyrm::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  ///< the command ran and failed (store locked, key absent...)
inline constexpr int kExitUsage = 2;    ///< bad arguments

struct Io {
  std::ostream& out;
  std::ostream& err;
};

/// Runs with the arguments after the command name.
using CommandFn = int (*)(std::span<const std::string_view> args, Io& io);

struct Command {
  std::string_view name;
  std::string_view usage;    ///< e.g. "prefs list|get KEY|set KEY VALUE|reset --yes [--data-dir D]"
  std::string_view summary;  ///< one line for the command list
  CommandFn run;
};

bool RegisterCommand(const Command& command);
/// Every registered command, sorted by name.
std::vector<Command> Commands();

/// The whole tool: argv without the program name.
int Run(std::span<const std::string_view> args, Io& io);

/// Prints "wyrm-tool <name>: <message>" and the command's usage; returns 2.
int UsageError(Io& io, const Command& command, std::string_view message);

}  // namespace wyrm::tool

#define WYRM_TOOL_CONCAT_(a, b) a##b
#define WYRM_TOOL_CONCAT(a, b) WYRM_TOOL_CONCAT_(a, b)
/// WYRM_TOOL_COMMAND({"name", "usage", "summary", &RunName});
#define WYRM_TOOL_COMMAND(...) \
  [[maybe_unused]] static const bool WYRM_TOOL_CONCAT(kToolCommand_, __LINE__) = ::wyrm::tool::RegisterCommand(__VA_ARGS__)
