// wyrm-tool prefs: read and change the preference store.
#include <algorithm>
#include <limits>
#include <vector>
#include <ostream>

#include "apps/wyrm-tool/prefs_args.h"
#include "apps/wyrm-tool/store_access.h"
#include "apps/wyrm-tool/tool.h"
#include "engine/platform/app/app.h"
#include "game/core/settings.h"
#include "game/flow/game_manager.h"

namespace wyrm::tool {
namespace {

int RunPrefs(std::span<const std::string_view> args, Io& io);

const Command kPrefs{"prefs", kPrefsUsage, "list, read, set or reset the integer preferences", &RunPrefs};
WYRM_TOOL_COMMAND(kPrefs);

int Fail(Io& io, const std::string& message) {
  io.err << "wyrm-tool prefs: " << message << "\n";
  return kExitFailure;
}

// Every key the game reads: its progress, the player's settings and where
// the window was left.
std::vector<const char*> KnownKeys() {
  std::vector<const char*> keys(game::GameManager::kKnownKeys.begin(), game::GameManager::kKnownKeys.end());
  keys.insert(keys.end(), game::Settings::kKeys.begin(), game::Settings::kKeys.end());
  keys.insert(keys.end(), {App::kPrefX, App::kPrefY, App::kPrefWidth, App::kPrefHeight, App::kPrefFullscreen});
  return keys;
}

// Comparing a const char* with a string_view compares the characters, not the pointers, and is
// case-sensitive.
bool KnownKey(std::string_view key) {
  const auto known = KnownKeys();
  return std::find(known.begin(), known.end(), key) != known.end();
}

std::string KnownKeyList() {
  std::string out;
  for (const char* k : KnownKeys()) out += std::string(out.empty() ? "" : ", ") + k;
  return out;
}

// Why the game will not use a stored row, or empty when it will.
std::string IgnoredBecause(const PrefRow& row) {
  // The key is tested first, so an unknown key with a bad value is reported as unknown.
  if (!KnownKey(row.key)) return "the game reads no such key";
  // The stored value can be wider than int: with a 32-bit int, 2147483647 passes and 2147483648 is
  // reported as ignored.
  if (!row.isInteger || row.value < std::numeric_limits<int>::min() || row.value > std::numeric_limits<int>::max()) {
    return "not an integer in the int range, so the game reads it as absent";
  }
  return {};
}

int RunPrefs(std::span<const std::string_view> args, Io& io) {
  auto req = ParsePrefsArgs(args);
  if (!req) return UsageError(io, kPrefs, req.error());
  // Checked before the data directory is resolved, so a mistyped key never reaches the store. Only
  // Set is held to the known keys; Get may ask for any key.
  if (req->op == PrefsRequest::Op::Set && !req->anyKey && !KnownKey(req->key)) {
    return UsageError(io, kPrefs,
                      "the game reads no key '" + req->key + "' (keys are case-sensitive); known keys: " +
                          KnownKeyList() + ". Pass --any-key to write it anyway");
  }
  auto dir = ResolveDataDir(req->dataDir);
  if (!dir) return Fail(io, dir.error());

  using Op = PrefsRequest::Op;
  if (req->op == Op::List || req->op == Op::Get) {
    auto store = OpenForReading(*dir);
    if (!store) return Fail(io, store.error());
    std::vector<PrefRow> rows;
    // With a null store rows stays empty: List then prints nothing and succeeds, while Get falls
    // through to the "is not set" failure.
    if (*store) {
      auto r = (*store)->ReadPrefs();
      if (!r) return Fail(io, r.error());
      rows = std::move(*r);
    }
    if (req->op == Op::List) {
      for (const PrefRow& row : rows) {
        io.out << row.key << "=" << (row.isInteger ? std::to_string(row.value) : row.raw);
        // Ignored rows are still listed, with the reason after the value, as in "foo=3  # ignored:
        // the game reads no such key".
        if (std::string why = IgnoredBecause(row); !why.empty()) io.out << "  # ignored: " << why;
        io.out << "\n";
      }
      return kExitOk;
    }
    for (const PrefRow& row : rows) {
      if (row.key != req->key) continue;
      // The stored content goes to the output even when it is not an integer; only the exit code
      // and the error text tell the two cases apart.
      io.out << (row.isInteger ? std::to_string(row.value) : row.raw) << "\n";
      return row.isInteger ? kExitOk : Fail(io, "'" + row.key + "' does not hold an integer");
    }
    return Fail(io, "'" + req->key + "' is not set");
  }

  auto store = OpenForWriting(*dir, io);
  if (!store) return Fail(io, store.error());
  // List and Get have returned by now, so whatever is not Set deletes every preference. A new Op
  // needs its own branch before this line, or it would end up here.
  Status s = req->op == Op::Set ? (*store)->SetPref(req->key, req->value) : (*store)->DeleteAllPrefs();
  if (!s) return Fail(io, s.error());
  return kExitOk;
}

}  // namespace
}  // namespace wyrm::tool
