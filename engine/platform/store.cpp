// The store's queries and transactions; opening is in store_open.cpp.
#include "engine/platform/store.h"

#include <unistd.h>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/platform/sqlite_statement.h"
#include "engine/platform/wal_checkpointer.h"

namespace wyrm {

// Statements every frame's writes use, prepared once.
struct Store::Statements {
  SqlStatement setPref;
  SqlStatement deletePref;
  SqlStatement writeSave;
  SqlStatement appendOutbox;
};

Store::Store() = default;

Store::~Store() {
  // The checkpointer's connection first: the main one, closed last, then
  // checkpoints whatever is left and removes the -wal.
  _checkpointer.reset();
  _statements.reset();
  if (_db) sqlite3_close_v2(_db);
  if (_lockFd >= 0) ::close(_lockFd);  // releases the flock
}

Status Store::Fail(std::string_view what, std::string_view why) const {
  return MakeError(fmt::format("storage {}: {}: {}", _path.string(), what, why));
}

Status Store::RefuseWrite() const {
  return MakeError(fmt::format("storage {}: not saved: {}", _path.string(), _readOnlyReason));
}

Status Store::Exec(const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(_db, sql, nullptr, nullptr, &err);
  if (rc == SQLITE_OK) return {};
  std::string msg = err ? err : sqlite3_errstr(rc);
  sqlite3_free(err);
  return Fail(sql, msg);
}

Status Store::PrepareStatements() {
  auto prepare = [&](SqlStatement& slot, const char* sql) -> Status {
    auto st = SqlStatement::Prepare(_db, sql, SQLITE_PREPARE_PERSISTENT);
    if (!st) return Fail(fmt::format("cannot prepare {}", sql), st.error());
    slot = std::move(*st);
    return {};
  };
  _statements = std::make_unique<Statements>();
  Statements& s = *_statements;
  if (Status r = prepare(s.setPref,
                         "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
      !r)
    return r;
  if (Status r = prepare(s.deletePref, "DELETE FROM prefs WHERE key = ?1"); !r) return r;
  if (Status r = prepare(s.writeSave,
                         "INSERT INTO saves(slot, key, text) VALUES(?1, ?2, ?3) "
                         "ON CONFLICT(slot, key) DO UPDATE SET text = excluded.text");
      !r)
    return r;
  return prepare(s.appendOutbox, "INSERT INTO analytics_outbox(time, kind, name, payload) VALUES(?1, ?2, ?3, ?4)");
}

Status Store::Begin() {
  // IMMEDIATE takes the write lock up front, so a busy file fails here and
  // not halfway through.
  return Exec("BEGIN IMMEDIATE");
}

Status Store::Commit() {
  Status s = Exec("COMMIT");
  if (!s) {
    Rollback();
    return s;
  }
  Committed();
  return s;
}

void Store::Rollback() {
  if (!sqlite3_get_autocommit(_db)) sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Store::Committed() {
  if (_checkpointer) _checkpointer->Request();
}

void Store::LogWriteFailure(Log& log, std::string_view line) const {
  if (readOnly()) {
    log.Once(LogLevel::Warning, "storage-read-only",
             fmt::format("storage: progress is not saved this run: {}", _readOnlyReason));
    return;
  }
  log.Error("{}", line);
}

bool Store::WaitForCheckpoint(int timeoutMs) { return !_checkpointer || _checkpointer->Wait(timeoutMs); }

Result<std::vector<PrefRow>> Store::ReadPrefs() {
  auto st = SqlStatement::Prepare(_db, "SELECT key, value FROM prefs ORDER BY key");
  if (!st) return MakeError(Fail("cannot read prefs", st.error()).error());
  std::vector<PrefRow> rows;
  Status s = st->Rows([&](const SqlStatement& r) {
    rows.push_back({r.Text(0), r.Int(1), r.IsInteger(1), r.Text(1)});
  });
  if (!s) return MakeError(Fail("cannot read prefs", s.error()).error());
  return rows;
}

Status Store::SetPref(std::string_view key, int value) {
  PrefWrite w{std::string(key), value};
  return WritePrefs(std::span<const PrefWrite>(&w, 1));
}

Status Store::DeletePref(std::string_view key) {
  PrefWrite w{std::string(key), std::nullopt};
  return WritePrefs(std::span<const PrefWrite>(&w, 1));
}

Status Store::DeleteAllPrefs() { return WritePrefs({}, true); }

Status Store::WritePrefs(std::span<const PrefWrite> writes, bool clearFirst) {
  if (readOnly()) return RefuseWrite();
  // A single upsert is its own transaction; only batches pay for BEGIN.
  const bool batch = clearFirst || writes.size() > 1;
  if (batch) {
    if (Status s = Begin(); !s) return s;
  }
  if (clearFirst) {
    if (Status s = Exec("DELETE FROM prefs"); !s) {
      Rollback();
      return s;
    }
  }
  for (const PrefWrite& w : writes) {
    SqlStatement& st = w.value ? _statements->setPref : _statements->deletePref;
    st.Bind(1, w.key);
    if (w.value) st.Bind(2, int64_t{*w.value});
    if (Status s = st.Run(); !s) {
      if (batch) Rollback();
      return Fail(fmt::format("cannot write preference '{}'", w.key), s.error());
    }
  }
  if (batch) return Commit();
  Committed();
  return {};
}

Result<std::optional<std::string>> Store::ReadSave(std::string_view slot, std::string_view key) {
  auto st = SqlStatement::Prepare(_db, "SELECT text FROM saves WHERE slot = ?1 AND key = ?2");
  if (!st) return MakeError(Fail("cannot read saves", st.error()).error());
  std::optional<std::string> out;
  Status s = st->Bind(1, slot).Bind(2, key).Rows([&](const SqlStatement& r) { out = r.Text(0); });
  if (!s) return MakeError(Fail(fmt::format("cannot read saved text '{}' of slot '{}'", key, slot), s.error()).error());
  return out;
}

Result<std::vector<SaveRow>> Store::ReadSaves(std::string_view slot) {
  auto st = SqlStatement::Prepare(_db, "SELECT key, text FROM saves WHERE slot = ?1 ORDER BY key");
  if (!st) return MakeError(Fail("cannot read saves", st.error()).error());
  std::vector<SaveRow> rows;
  Status s = st->Bind(1, slot).Rows([&](const SqlStatement& r) { rows.push_back({r.Text(0), r.Text(1)}); });
  if (!s) return MakeError(Fail(fmt::format("cannot read saves of slot '{}'", slot), s.error()).error());
  return rows;
}

Result<std::vector<std::string>> Store::ReadSlots() {
  auto slots = SqlColumn0(_db, "SELECT DISTINCT slot FROM saves ORDER BY slot");
  if (!slots) return MakeError(Fail("cannot read slots", slots.error()).error());
  return slots;
}

Status Store::WriteSaves(std::string_view slot, std::span<const std::pair<std::string, std::string>> texts) {
  if (texts.empty()) return {};
  if (readOnly()) return RefuseWrite();
  if (Status s = Begin(); !s) return s;
  for (const auto& [key, text] : texts) {
    if (Status s = _statements->writeSave.Bind(1, slot).Bind(2, key).Bind(3, text).Run(); !s) {
      Rollback();
      return Fail(fmt::format("cannot write saved text '{}' of slot '{}'", key, slot), s.error());
    }
  }
  return Commit();
}

Result<int64_t> Store::AppendOutbox(std::string_view time, std::string_view kind, std::string_view name,
                                    std::string_view payload) {
  if (readOnly()) return MakeError(RefuseWrite().error());
  Status s = _statements->appendOutbox.Bind(1, time).Bind(2, kind).Bind(3, name).Bind(4, payload).Run();
  if (!s) return MakeError(Fail("cannot append to the analytics outbox", s.error()).error());
  Committed();
  return static_cast<int64_t>(sqlite3_last_insert_rowid(_db));
}

Result<std::vector<OutboxRow>> Store::ReadOutbox(bool unsentOnly) {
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

Status Store::MarkSent(int64_t id) {
  if (readOnly()) return RefuseWrite();
  auto st = SqlStatement::Prepare(_db, "UPDATE analytics_outbox SET sent = 1 WHERE id = ?1");
  if (!st) return Fail("cannot update the analytics outbox", st.error());
  if (Status s = st->Bind(1, id).Run(); !s) return Fail(fmt::format("cannot mark outbox event {} sent", id), s.error());
  Committed();
  return {};
}

Result<std::string> Store::IntegrityCheck() {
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
