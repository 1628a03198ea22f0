// The store's queries and transactions; opening is in store_open.cpp.
#include "engine/platform/store.h"

#include <unistd.h>

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/platform/sqlite_statement.h"
#include "engine/platform/store_writer.h"
#include "engine/platform/wal_checkpointer.h"

namespace wyrm {

// Defined here rather than in the header, because the unique_ptr members need StoreWriter and
// WalCheckpointer as complete types and the header only forward-declares them.
Store::Store() = default;

Store::~Store() {
  // The writer commits what it was handed, then the checkpointer stops; the
  // main connection, closed last, checkpoints whatever is left and removes
  // the -wal.
  _writer.reset();
  // Must follow the writer: StoreWriter::Start was given a plain pointer to this checkpointer.
  _checkpointer.reset();
  if (_db) sqlite3_close_v2(_db);
  // Given up last, so a second opener cannot get the lock while this store still has a connection
  // to the file.
  if (_lockFd >= 0) ::close(_lockFd);  // releases the flock
}

// Builds an error on every call, never a success. Methods that return a Result take the text out
// of it with .error().
Status Store::Fail(std::string_view what, std::string_view why) const {
  return MakeError(fmt::format("storage {}: {}: {}", _path.string(), what, why));
}

Status Store::RefuseWrite() const {
  return MakeError(fmt::format("storage {}: not saved: {}", _path.string(), _readOnlyReason));
}

Status Store::Exec(const char* sql) {
  if (Status s = SqlExec(_db, sql); !s) return Fail(sql, s.error());
  return {};
}

// All writes pass through here. The read-only check comes first because a read-only store has no
// writer either, and the caller should hear the real reason.
Status Store::Hand(StoreWrite write) {
  if (readOnly()) return RefuseWrite();
  if (!_writer) return Fail("cannot write", "the store has no writer");
  _writer->Hand(std::move(write));
  return {};
}

// Without a writer no write was ever accepted, so there is nothing to wait for and this succeeds.
Status Store::Flush(int timeoutMs) {
  if (!_writer) return {};
  return _writer->Flush(timeoutMs);
}

void Store::ReportWriteFailures(Log& log) {
  if (!_writer || !_writer->hasFailures()) return;
  for (const std::string& f : _writer->TakeFailures())
    LogWriteFailure(log, fmt::format("storage: a write handed over earlier was not saved (tried again with the "
                                     "next write): {}",
                                     f));
}

void Store::LogWriteFailure(Log& log, std::string_view line) const {
  if (readOnly()) {
    log.Once(LogLevel::Warning, "storage-read-only",
             fmt::format("storage: progress is not saved this run: {}", _readOnlyReason));
    return;
  }
  log.Error("{}", line);
}

// The order matters: a write has to be committed to the -wal before a checkpoint can move it, so
// the writer settles first. A store with neither thread, such as a read-only one, returns true at
// once.
bool Store::WaitForCheckpoint(int timeoutMs) {
  if (_writer && !_writer->Settle(timeoutMs)) return false;
  return !_checkpointer || _checkpointer->Wait(timeoutMs);
}

Status Store::Settle() {
  // A failed write is the writer's to report; a read only waits for it.
  if (!_writer || _writer->Settle(kFlushTimeoutMs)) return {};
  return Fail("cannot read", fmt::format("writes handed over are still not committed after {} ms", kFlushTimeoutMs));
}

Result<std::vector<PrefRow>> Store::ReadPrefs() {
  if (Status s = Settle(); !s) return MakeError(s.error());
  auto st = SqlStatement::Prepare(_db, "SELECT key, value FROM prefs ORDER BY key");
  if (!st) return MakeError(Fail("cannot read prefs", st.error()).error());
  std::vector<PrefRow> rows;
  Status s = st->Rows([&](const SqlStatement& r) {
    // A hand-edited value of 'abc' arrives as value 0, isInteger false and raw "abc", so callers
    // should test isInteger before using value.
    rows.push_back({r.Text(0), r.Int(1), r.IsInteger(1), r.Text(1)});
  });
  if (!s) return MakeError(Fail("cannot read prefs", s.error()).error());
  return rows;
}

Status Store::SetPref(std::string_view key, int value) {
  PrefWrite w{std::string(key), value};
  // The span points at a local, which is fine because WritePrefs copies the entries before it
  // returns.
  return WritePrefs(std::span<const PrefWrite>(&w, 1));
}

Status Store::DeletePref(std::string_view key) {
  PrefWrite w{std::string(key), std::nullopt};
  return WritePrefs(std::span<const PrefWrite>(&w, 1));
}

Status Store::DeleteAllPrefs() { return WritePrefs({}, true); }

Status Store::WritePrefs(std::span<const PrefWrite> writes, bool clearFirst) {
  // An empty list together with clearFirst is still a real write: it is how DeleteAllPrefs empties
  // the table.
  if (writes.empty() && !clearFirst) return {};
  return Hand(PrefsWrite{{writes.begin(), writes.end()}, clearFirst});
}

// Does not settle first, unlike ReadPrefs: a pending text is returned straight from the writer, so
// reading back a fresh save does not wait for its commit.
Result<std::optional<std::string>> Store::ReadSave(std::string_view slot, std::string_view key) {
  // A text handed over is what the game saved, committed yet or not.
  if (_writer)
    if (auto pending = _writer->PendingText(slot, key)) return std::optional<std::string>(std::move(*pending));
  auto st = SqlStatement::Prepare(_db, "SELECT text FROM saves WHERE slot = ?1 AND key = ?2");
  if (!st) return MakeError(Fail("cannot read saves", st.error()).error());
  std::optional<std::string> out;
  Status s = st->Bind(1, slot).Bind(2, key).Rows([&](const SqlStatement& r) { out = r.Text(0); });
  if (!s) return MakeError(Fail(fmt::format("cannot read saved text '{}' of slot '{}'", key, slot), s.error()).error());
  // Still nullopt when no row matched, which keeps a missing key apart from a saved empty text.
  // The primary key allows at most one match.
  return out;
}

Result<std::vector<SaveRow>> Store::ReadSaves(std::string_view slot) {
  auto st = SqlStatement::Prepare(_db, "SELECT key, text FROM saves WHERE slot = ?1 ORDER BY key");
  if (!st) return MakeError(Fail("cannot read saves", st.error()).error());
  // Taken before the file is read: a text committed in between is then
  // read twice, never missed.
  std::map<std::string, std::string> pending;
  if (_writer) pending = _writer->PendingTexts(slot);
  std::vector<SaveRow> rows;
  Status s = st->Bind(1, slot).Rows([&](const SqlStatement& r) {
    std::string key = r.Text(0);
    // The pending text is the newer one, so the file's copy is skipped. With a and b in the file
    // and b and c pending, the rows become a from the file, then b and c from the writer.
    if (!pending.contains(key)) rows.push_back({std::move(key), r.Text(1)});
  });
  if (!s) return MakeError(Fail(fmt::format("cannot read saves of slot '{}'", slot), s.error()).error());
  for (auto& [key, text] : pending) rows.push_back({key, std::move(text)});
  // Pending rows were appended after the file's, so the key order has to be restored. Comparing
  // std::string goes byte by byte, as SQLite's default collation does.
  std::sort(rows.begin(), rows.end(), [](const SaveRow& a, const SaveRow& b) { return a.key < b.key; });
  return rows;
}

Result<std::vector<std::string>> Store::ReadSlots() {
  // The query sees committed rows only; without this wait, a slot whose first text is still
  // pending would be missing from the list.
  if (Status s = Settle(); !s) return MakeError(s.error());
  auto slots = SqlColumn0(_db, "SELECT DISTINCT slot FROM saves ORDER BY slot");
  if (!slots) return MakeError(Fail("cannot read slots", slots.error()).error());
  return slots;
}

Status Store::WriteSaves(std::string_view slot, std::span<const std::pair<std::string, std::string>> texts) {
  // Nothing to write counts as success, even in a read-only store.
  if (texts.empty()) return {};
  return Hand(SavesWrite{std::string(slot), {texts.begin(), texts.end()}});
}

Result<int64_t> Store::AppendOutbox(std::string_view time, std::string_view kind, std::string_view name,
                                    std::string_view payload) {
  if (readOnly()) return MakeError(RefuseWrite().error());
  // Ids are given here, in hand-over order, as the table would give them.
  const int64_t id = _nextOutboxId;
  if (Status s = Hand(OutboxAppend{id, std::string(time), std::string(kind), std::string(name), std::string(payload)});
      !s)
    return MakeError(s.error());
  // Advanced only after the hand-over succeeded, so a refused append uses up no id. If the largest
  // id at opening was 7, the first append gets 8, and a refusal there leaves 8 for the next one.
  ++_nextOutboxId;
  return id;
}

Result<std::vector<OutboxRow>> Store::ReadOutbox(bool unsentOnly) {
  if (Status s = Settle(); !s) return MakeError(s.error());
  const char* sql = unsentOnly
                        ? "SELECT id, time, kind, name, payload, sent FROM analytics_outbox WHERE sent = 0 ORDER BY id"
                        : "SELECT id, time, kind, name, payload, sent FROM analytics_outbox ORDER BY id";
  auto st = SqlStatement::Prepare(_db, sql);
  if (!st) return MakeError(Fail("cannot read the analytics outbox", st.error()).error());
  std::vector<OutboxRow> rows;
  Status s = st->Rows([&](const SqlStatement& r) {
    rows.push_back({r.Int(0), r.Text(1), r.Text(2), r.Text(3), r.Text(4), r.Int(5) != 0});
  });
  if (!s) return MakeError(Fail("cannot read the analytics outbox", s.error()).error());
  return rows;
}

Status Store::MarkSent(int64_t id) { return Hand(OutboxMarkSent{id}); }

// Damage is not an error here: the problems found come back as the text, one per line, and the
// caller compares it with "ok". An error means the check itself could not run.
Result<std::string> Store::IntegrityCheck() {
  if (Status s = Settle(); !s) return MakeError(s.error());
  auto rows = SqlColumn0(_db, "PRAGMA integrity_check");
  if (!rows) return MakeError(Fail("cannot check integrity", rows.error()).error());
  std::string out;
  for (auto& r : *rows) {
    if (!out.empty()) out += "\n";
    out += r;
  }
  return out;
}

}  // namespace wyrm
