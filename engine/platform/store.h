// The game's one storage file: wyrm.db (SQLite 3, WAL) in the data
// directory, holding preferences, saved texts and the analytics outbox.
// Every write is one transaction, so a crash or kill never leaves half a
// write. A write is handed to the store's writer thread, which commits it
// (reads see it at once); a background checkpoint then syncs each commit and
// moves it into the main file, so neither a damaged -wal nor the frame's
// time pays for durability. Flush waits for what was handed over. A
// file that is not a usable store is kept aside under a "damaged" name and
// play starts fresh; nothing is ever deleted. A file another program holds
// locked is not damaged: opening waits a bounded time, then refuses.
//
// Schema (version 1, in PRAGMA user_version; PRAGMA application_id is
// kStoreApplicationId):
//   prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL)
//   saves(slot TEXT, key TEXT, text TEXT NOT NULL, PRIMARY KEY(slot, key))
//   analytics_outbox(id INTEGER PRIMARY KEY, time TEXT, kind TEXT, name TEXT,
//                    payload TEXT, sent INTEGER DEFAULT 0)
//
// Main thread only: the store is not for task-pool workers (its writer is
// its own thread).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/result.h"

struct sqlite3;

namespace wyrm {

class Log;
class StoreWriter;
class WalCheckpointer;
struct PrefsWrite;
struct SavesWrite;
struct OutboxAppend;
struct OutboxMarkSent;

inline constexpr int kStoreSchemaVersion = 1;
/// "WYRM" in the header, so a foreign SQLite file is told apart from ours.
inline constexpr int32_t kStoreApplicationId = 0x5759524D;
inline constexpr const char* kStoreFileName = "wyrm.db";
inline constexpr const char* kStoreLockName = "wyrm.lock";

/// $XDG_DATA_HOME/wyrm when XDG_DATA_HOME is an absolute path, else
/// ~/.local/share/wyrm. An error when neither can be determined.
Result<std::filesystem::path> DefaultDataDir();

/// Current UTC time as 20250131T235959Z (safe in file names).
std::string UtcTimestampCompact();
/// Current UTC time as 2025-01-31T23:59:59.123Z.
std::string UtcTimestampIso();

struct StoreOptions {
  std::filesystem::path dataDir;  ///< empty: DefaultDataDir()
  /// How long opening or a write waits for another program that holds the
  /// file locked, before it fails with an error naming the file.
  int busyTimeoutMs = 2000;
  /// When the store or its directory cannot be written: false refuses to
  /// open; true opens what is there for reading (nothing created, locked or
  /// moved) and every write fails with an error that says why.
  bool allowReadOnly = false;
  /// Also print the damaged-file report on stderr (the World's log usually
  /// echoes there already).
  bool reportOnStderr = false;
  /// Source of the UTC time in kept-aside names; tests may pin it.
  std::function<std::string()> utcNow = UtcTimestampCompact;
};

struct PrefRow {
  std::string key;
  int64_t value = 0;
  bool isInteger = true;  ///< false when the file holds something else (hand-edited)
  std::string raw;        ///< the stored value as text, for tools
};

struct SaveRow {
  std::string key;
  std::string text;
};

struct OutboxRow {
  int64_t id = 0;
  std::string time;
  std::string kind;
  std::string name;
  std::string payload;
  bool sent = false;
};

/// One pending preference write: a value, or nullopt to delete the key.
struct PrefWrite {
  std::string key;
  std::optional<int> value;
};

class Store {
 public:
  /// Opens (or creates) the store of the data dir for this game process.
  /// Holds an advisory lock on wyrm.lock for its lifetime: a second opener
  /// gets an "already running" error. A damaged or foreign wyrm.db (with its
  /// -wal/-shm/-journal files) is renamed to wyrm.db.damaged-<UTC time>,
  /// reported once in `log`, and a fresh store is created.
  static Result<std::unique_ptr<Store>> Open(const StoreOptions& options, Log& log);

  /// Opens an existing store read-only alongside a running game (tools):
  /// no lock, no repair, no checkpoint; nothing is moved, rewritten or
  /// deleted. A missing file is an error that says so; check `Exists` first
  /// to treat it as empty.
  static Result<std::unique_ptr<Store>> OpenForInspection(const std::filesystem::path& dataDir,
                                                          int busyTimeoutMs = 2000);
  static bool Exists(const std::filesystem::path& dataDir);

  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::filesystem::path& path() const { return _path; }
  const std::filesystem::path& dataDir() const { return _dir; }
  /// Where the file found at open was moved, when it was not usable.
  const std::optional<std::filesystem::path>& keptAside() const { return _keptAside; }
  /// Why writes fail (a read-only file or directory), or empty when they can succeed.
  const std::string& readOnlyReason() const { return _readOnlyReason; }
  bool readOnly() const { return !_readOnlyReason.empty(); }

  /// How long Flush waits at most by default, and a read for the writes
  /// before it.
  static constexpr int kFlushTimeoutMs = 10000;

  /// Waits until every write handed over so far is committed (a failed one
  /// is tried once more); returns the write failures not yet reported, or a
  /// timeout. Quitting calls it, and so does anything that needs the file
  /// itself to hold the writes (another process, a kill).
  Status Flush(int timeoutMs = kFlushTimeoutMs);
  /// Logs, once each, the writes the writer could not commit since the last
  /// report or Flush (the frame's hook calls it).
  void ReportWriteFailures(Log& log);

  /// Waits until every write so far is committed and in the main file (not
  /// only in the -wal); false when that did not happen within `timeoutMs`.
  bool WaitForCheckpoint(int timeoutMs);

  /// Logs a failed write: each time, except in a read-only store, where one
  /// line per run says that progress is not saved (every write fails there).
  void LogWriteFailure(Log& log, std::string_view line) const;

  // Writes are handed over: their Status says whether the store takes them
  // (a read-only store refuses); a failure to commit comes later, from
  // ReportWriteFailures or Flush. Saved texts read back at once; the other
  // reads wait for the writes before them.

  // Preferences.
  Result<std::vector<PrefRow>> ReadPrefs();
  Status SetPref(std::string_view key, int value);
  /// Applies the writes in order, after deleting every key when `clearFirst`,
  /// as one transaction.
  Status WritePrefs(std::span<const PrefWrite> writes, bool clearFirst = false);
  Status DeletePref(std::string_view key);
  Status DeleteAllPrefs();

  // Saved texts. Texts are bytes: embedded NULs and any encoding survive.
  Result<std::optional<std::string>> ReadSave(std::string_view slot, std::string_view key);
  Result<std::vector<SaveRow>> ReadSaves(std::string_view slot);
  Result<std::vector<std::string>> ReadSlots();
  /// Writes (replaces) every pair in one transaction.
  Status WriteSaves(std::string_view slot, std::span<const std::pair<std::string, std::string>> texts);

  // Analytics outbox.
  Result<int64_t> AppendOutbox(std::string_view time, std::string_view kind, std::string_view name,
                               std::string_view payload);
  Result<std::vector<OutboxRow>> ReadOutbox(bool unsentOnly = false);
  Status MarkSent(int64_t id);

  /// PRAGMA integrity_check: "ok" or the first problems found.
  Result<std::string> IntegrityCheck();

 private:
  Store();
  Status Exec(const char* sql);
  Status Fail(std::string_view what, std::string_view why) const;
  Status RefuseWrite() const;
  Status Hand(std::variant<PrefsWrite, SavesWrite, OutboxAppend, OutboxMarkSent> write);
  /// Waits for the writes handed over before a read of the file.
  Status Settle();

  std::filesystem::path _dir;
  std::filesystem::path _path;
  std::optional<std::filesystem::path> _keptAside;
  std::string _readOnlyReason;
  sqlite3* _db = nullptr;
  int _lockFd = -1;
  std::unique_ptr<WalCheckpointer> _checkpointer;
  std::unique_ptr<StoreWriter> _writer;
  int64_t _nextOutboxId = 1;

  friend struct StoreOpener;
};

}  // namespace wyrm
