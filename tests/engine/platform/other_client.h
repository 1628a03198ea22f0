// A second SQLite connection to a store, the way another program (the
// sqlite3 shell, a backup tool) would open it: it waits for locks like any
// client, and closes when it goes out of scope.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace wyrm::test {

class OtherClient {
 public:
  explicit OtherClient(const std::filesystem::path& file, int busyTimeoutMs = 5000) {
    if (sqlite3_open(file.c_str(), &_db) != SQLITE_OK) ADD_FAILURE() << "cannot open " << file;
    sqlite3_busy_timeout(_db, busyTimeoutMs);
  }
  ~OtherClient() { sqlite3_close(_db); }
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;

  /// Runs `sql`; the SQLite result code (SQLITE_OK on success).
  int Exec(const std::string& sql) { return sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, nullptr); }
  sqlite3* get() const { return _db; }

 private:
  sqlite3* _db = nullptr;
};

}  // namespace wyrm::test
