// One SQLite statement that cleans up after itself: finalized when it goes
// out of scope, and reset (bindings cleared) after every run, so a kept
// statement is ready again whatever happened. Private to the platform
// module: the only place that includes SQLite.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/result.h"

namespace wyrm {

/// SQLITE_BUSY or SQLITE_LOCKED (any extended form): another connection
/// holds the file, which says nothing about the file's health.
inline bool IsBusyCode(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

class SqlStatement {
 public:
  SqlStatement() = default;
  /// `flags`: SQLITE_PREPARE_PERSISTENT for statements kept for the store's life.
  static Result<SqlStatement> Prepare(sqlite3* db, std::string_view sql, unsigned flags = 0) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &s, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(s);
      return MakeError(sqlite3_errmsg(db));
    }
    return SqlStatement(db, s);
  }
  SqlStatement(SqlStatement&& o) noexcept : _db(o._db), _s(std::exchange(o._s, nullptr)), _code(o._code) {}
  SqlStatement& operator=(SqlStatement&& o) noexcept {
    if (this != &o) {
      sqlite3_finalize(_s);
      _db = o._db;
      _s = std::exchange(o._s, nullptr);
      _code = o._code;
    }
    return *this;
  }
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;
  ~SqlStatement() { sqlite3_finalize(_s); }

  SqlStatement& Bind(int index, std::string_view text) {
    // Never a null pointer: SQLite would store NULL, which the schema refuses
    // for texts that are merely empty.
    sqlite3_bind_text64(_s, index, text.empty() ? "" : text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
  }
  SqlStatement& Bind(int index, int64_t value) {
    sqlite3_bind_int64(_s, index, value);
    return *this;
  }

  /// Steps through every row, calling `row(*this)` for each, then resets.
  template <class F>
  Status Rows(F&& row) {
    while ((_code = sqlite3_step(_s)) == SQLITE_ROW) row(*this);
    std::string err = _code == SQLITE_DONE ? std::string() : sqlite3_errmsg(_db);
    sqlite3_reset(_s);
    sqlite3_clear_bindings(_s);
    if (_code != SQLITE_DONE) return MakeError(std::move(err));
    return {};
  }
  Status Run() {
    return Rows([](const SqlStatement&) {});
  }

  /// Column values of the current row. Texts are bytes (NULs survive).
  std::string Text(int col) const {
    const void* p = sqlite3_column_blob(_s, col);
    int n = sqlite3_column_bytes(_s, col);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }
  int64_t Int(int col) const { return sqlite3_column_int64(_s, col); }
  bool IsInteger(int col) const { return sqlite3_column_type(_s, col) == SQLITE_INTEGER; }

  /// The result of the last step: SQLITE_DONE after a clean run.
  int code() const { return _code; }

 private:
  SqlStatement(sqlite3* db, sqlite3_stmt* s) : _db(db), _s(s) {}
  sqlite3* _db = nullptr;
  sqlite3_stmt* _s = nullptr;
  int _code = SQLITE_OK;
};

/// Runs `sql` (no parameters, rows unread); SQLite's message on failure.
inline Status SqlExec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (rc == SQLITE_OK) return {};
  std::string msg = err ? err : sqlite3_errstr(rc);
  sqlite3_free(err);
  return MakeError(std::move(msg));
}

/// Opens a connection for one thread at a time; SQLite's message on failure.
inline Result<sqlite3*> SqlOpen(const char* path, int flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path, &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) return db;
  std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  sqlite3_close_v2(db);
  return MakeError(std::move(msg));
}

/// Runs `sql` once (no parameters) and collects column 0 of every row.
inline Result<std::vector<std::string>> SqlColumn0(sqlite3* db, std::string_view sql) {
  auto st = SqlStatement::Prepare(db, sql);
  if (!st) return MakeError(st.error());
  std::vector<std::string> out;
  if (Status s = st->Rows([&](const SqlStatement& r) { out.push_back(r.Text(0)); }); !s) return MakeError(s.error());
  return out;
}

}  // namespace wyrm
