// wyrm-tool prefs: read and change the preference store.
#include <ostream>

#include "apps/wyrm-tool/prefs_args.h"
#include "apps/wyrm-tool/store_access.h"
#include "apps/wyrm-tool/tool.h"

namespace wyrm::tool {
namespace {

int RunPrefs(std::span<const std::string_view> args, Io& io);

const Command kPrefs{"prefs", kPrefsUsage, "list, read, set or reset the integer preferences", &RunPrefs};
WYRM_TOOL_COMMAND(kPrefs);

int Fail(Io& io, const std::string& message) {
  io.err << "wyrm-tool prefs: " << message << "\n";
  return kExitFailure;
}

int RunPrefs(std::span<const std::string_view> args, Io& io) {
  auto req = ParsePrefsArgs(args);
  if (!req) return UsageError(io, kPrefs, req.error());
  auto dir = ResolveDataDir(req->dataDir);
  if (!dir) return Fail(io, dir.error());

  using Op = PrefsRequest::Op;
  if (req->op == Op::List || req->op == Op::Get) {
    auto store = OpenForReading(*dir);
    if (!store) return Fail(io, store.error());
    std::vector<PrefRow> rows;
    if (*store) {
      auto r = (*store)->ReadPrefs();
      if (!r) return Fail(io, r.error());
      rows = std::move(*r);
    }
    if (req->op == Op::List) {
      for (const PrefRow& row : rows) {
        io.out << row.key << "=" << (row.isInteger ? std::to_string(row.value) : row.raw) << "\n";
        if (!row.isInteger) io.err << "wyrm-tool prefs: warning: '" << row.key << "' does not hold an integer\n";
      }
      return kExitOk;
    }
    for (const PrefRow& row : rows) {
      if (row.key != req->key) continue;
      io.out << (row.isInteger ? std::to_string(row.value) : row.raw) << "\n";
      return row.isInteger ? kExitOk : Fail(io, "'" + row.key + "' does not hold an integer");
    }
    return Fail(io, "'" + req->key + "' is not set");
  }

  auto store = OpenForWriting(*dir, io);
  if (!store) return Fail(io, store.error());
  Status s = req->op == Op::Set ? (*store)->SetPref(req->key, req->value) : (*store)->DeleteAllPrefs();
  if (!s) return Fail(io, s.error());
  return kExitOk;
}

}  // namespace
}  // namespace wyrm::tool
