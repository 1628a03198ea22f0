// wyrm-tool save: show the saved texts of a slot.
#include <ostream>

#include "apps/wyrm-tool/args.h"
#include "apps/wyrm-tool/store_access.h"
#include "apps/wyrm-tool/tool.h"

namespace wyrm::tool {
namespace {

int RunSave(std::span<const std::string_view> args, Io& io);

const Command kSave{"save", "save show [KEY] [--slot S] [--data-dir D]",
                    "print saved texts (all of a slot, or one key exactly as stored)", &RunSave};
WYRM_TOOL_COMMAND(kSave);

int Fail(Io& io, const std::string& message) {
  io.err << "wyrm-tool save: " << message << "\n";
  return kExitFailure;
}

// Settles all argument errors before touching the store, then either prints one text raw or walks
// the whole slot with a header per key.
int RunSave(std::span<const std::string_view> args, Io& io) {
  static constexpr OptionDesc kOptions[] = {{"data-dir", true}, {"slot", true}};
  auto parsed = ParseArgs(args, kOptions);
  if (!parsed) return UsageError(io, kSave, parsed.error());
  const auto& pos = parsed->positional;
  if (pos.empty()) return UsageError(io, kSave, "missing subcommand 'show'");
  if (pos[0] != "show") return UsageError(io, kSave, "unknown subcommand '" + pos[0] + "'");
  // The count includes "show" itself, so two positionals mean "show KEY".
  if (pos.size() > 2) return UsageError(io, kSave, "'show' takes at most one KEY");
  const std::string slot = parsed->Value("slot").value_or("default");

  auto dir = ResolveDataDir(parsed->Value("data-dir"));
  if (!dir) return Fail(io, dir.error());
  auto store = OpenForReading(*dir);
  if (!store) return Fail(io, store.error());

  if (pos.size() == 2) {
    // Stays unset both when there is no store and when the slot lacks the key, so the two cases
    // share one error below.
    std::optional<std::string> text;
    if (*store) {
      auto t = (*store)->ReadSave(slot, pos[1]);
      if (!t) return Fail(io, t.error());
      text = std::move(*t);
    }
    if (!text) return Fail(io, "no saved text '" + pos[1] + "' in slot '" + slot + "'");
    io.out << *text;  // exactly as stored: scripts compare it byte for byte
    return kExitOk;
  }
  // Showing a whole slot treats a null store as nothing to print and succeeds, whereas asking for
  // one key fails.
  if (!*store) return kExitOk;
  auto rows = (*store)->ReadSaves(slot);
  if (!rows) return Fail(io, rows.error());
  for (const SaveRow& r : *rows) {
    io.out << "== " << r.key << " (" << r.text.size() << " bytes) ==\n" << r.text;
    // Ends the text's last line so that the next header starts on its own. The added newline is
    // not in the byte count: "abc" is headed "(3 bytes)".
    if (r.text.empty() || r.text.back() != '\n') io.out << "\n";
  }
  return kExitOk;
}

}  // namespace
}  // namespace wyrm::tool
