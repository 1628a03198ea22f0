/*
 * Collects subcommands in one shared list and dispatches a command line to one of them.
 * Registration only appends; Run searches a sorted copy for the exact name and passes the
 * remaining arguments on, returning the command's own result as the exit code. Help that was asked
 * for goes to io.out, while the list shown after a mistake goes to io.err.
 */
#include "apps/wyrm-tool/tool.h"

#include <algorithm>
#include <ostream>

namespace wyrm::tool {

namespace {
// Function-local, so registration from other files' static initialisers is
// safe whatever their order.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

void PrintCommands(std::ostream& os) {
  os << "usage: wyrm-tool <command> [arguments]\n\ncommands:\n";
  // Pads names to 12 columns: a 5-letter name gets 7 spaces. Longer names get one, which also
  // keeps the unsigned subtraction from wrapping.
  for (const Command& c : Commands()) os << "  " << c.name << std::string(c.name.size() < 12 ? 12 - c.name.size() : 1, ' ') << c.summary << "\n";
  os << "\n'wyrm-tool help <command>' shows a command's arguments.\n";
}
}  // namespace

// The constant result gives the macro's static bool an initialiser, which is what makes
// registration run.
bool RegisterCommand(const Command& command) {
  Registry().push_back(command);
  return true;
}

std::vector<Command> Commands() {
  std::vector<Command> out = Registry();
  std::sort(out.begin(), out.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
  return out;
}

int UsageError(Io& io, const Command& command, std::string_view message) {
  io.err << "wyrm-tool " << command.name << ": " << message << "\nusage: wyrm-tool " << command.usage << "\n";
  return kExitUsage;
}

int Run(std::span<const std::string_view> args, Io& io) {
  if (args.empty()) {
    PrintCommands(io.err);
    return kExitUsage;
  }
  std::string_view name = args[0];
  auto commands = Commands();
  // The result points into the local `commands` copy, so it must not outlive this call.
  auto find = [&](std::string_view n) -> const Command* {
    for (const Command& c : commands)
      if (c.name == n) return &c;
    return nullptr;
  };
  if (name == "help" || name == "--help" || name == "-h") {
    if (args.size() > 1) {
      if (const Command* c = find(args[1])) {
        io.out << "usage: wyrm-tool " << c->usage << "\n" << c->summary << "\n";
        return kExitOk;
      }
      io.err << "wyrm-tool: unknown command '" << args[1] << "'\n";
      return kExitUsage;
    }
    PrintCommands(io.out);
    return kExitOk;
  }
  const Command* c = find(name);
  if (!c) {
    io.err << "wyrm-tool: unknown command '" << name << "'\n";
    PrintCommands(io.err);
    return kExitUsage;
  }
  return c->run(args.subspan(1), io);
}

}  // namespace wyrm::tool
