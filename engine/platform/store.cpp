#include "engine/platform/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "engine/core/log.h"

namespace wyrm {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSchemaSql =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "CREATE TABLE saves(slot TEXT, key TEXT, text TEXT NOT NULL, PRIMARY KEY(slot, key));"
    "CREATE TABLE analytics_outbox(id INTEGER PRIMARY KEY, time TEXT, kind TEXT, name TEXT,"
    " payload TEXT, sent INTEGER DEFAULT 0);";

struct TableShape {
  const char* name;
  std::vector<std::string> columns;
};

const std::vector<TableShape>& ExpectedTables() {
  static const std::vector<TableShape> tables = {
      {"prefs", {"key", "value"}},
      {"saves", {"slot", "key", "text"}},
      {"analytics_outbox", {"id", "time", "kind", "name", "payload", "sent"}},
  };
  return tables;
}

std::string Text(sqlite3_stmt* s, int col) {
  const void* p = sqlite3_column_blob(s, col);
  int n = sqlite3_column_bytes(s, col);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

int BindText(sqlite3_stmt* s, int i, std::string_view v) {
  // Never a null pointer: SQLite would store NULL, which the schema refuses
  // for texts that are merely empty.
  return sqlite3_bind_text64(s, i, v.empty() ? "" : v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

std::string JoinColumns(const std::vector<std::string>& c) {
  std::string out;
  for (auto& s : c) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

}  // namespace

// Runs one statement to completion and resets it, whatever happens.
class Store::Stmt {
 public:
  explicit Stmt(sqlite3_stmt* s) : _s(s) {}
  ~Stmt() {
    sqlite3_reset(_s);
    sqlite3_clear_bindings(_s);
  }
  sqlite3_stmt* get() const { return _s; }

 private:
  sqlite3_stmt* _s;
};

Result<fs::path> DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
    return fs::path(xdg) / "wyrm";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return fs::path(home) / ".local" / "share" / "wyrm";
  }
  return MakeError("cannot find a data directory: neither XDG_DATA_HOME nor HOME is set (pass --data-dir)");
}

namespace {
std::tm UtcNow(long* millis) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  if (millis) {
    *millis = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  }
  return tm;
}
}  // namespace

std::string UtcTimestampCompact() {
  std::tm tm = UtcNow(nullptr);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

std::string UtcTimestampIso() {
  long ms = 0;
  std::tm tm = UtcNow(&ms);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return fmt::format("{}.{:03}Z", buf, ms);
}

// Opening is a sequence of checks over a raw handle; kept out of the class
// so the Store itself only ever holds a validated connection.
struct StoreOpener {
  static Status CheckSqlite(sqlite3* db, int rc, std::string_view what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return {};
    return MakeError(fmt::format("{}: {}", what, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
  }

  static Result<int64_t> PragmaInt(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc != SQLITE_OK) return MakeError(sqlite3_errmsg(db));
    rc = sqlite3_step(s);
    int64_t v = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    std::string err = rc == SQLITE_ROW || rc == SQLITE_DONE ? "" : sqlite3_errmsg(db);
    sqlite3_finalize(s);
    if (!err.empty()) return MakeError(err);
    return v;
  }

  static Result<std::vector<std::string>> Column0(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    if (rc != SQLITE_OK) return MakeError(sqlite3_errmsg(db));
    std::vector<std::string> out;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) out.push_back(Text(s, 0));
    std::string err = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db);
    sqlite3_finalize(s);
    if (!err.empty()) return MakeError(err);
    return out;
  }

  static Result<std::vector<std::string>> TableColumns(sqlite3* db, const char* table) {
    sqlite3_stmt* s = nullptr;
    std::string sql = fmt::format("PRAGMA table_info({})", table);
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    if (rc != SQLITE_OK) return MakeError(sqlite3_errmsg(db));
    std::vector<std::string> out;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) out.push_back(Text(s, 1));
    std::string err = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db);
    sqlite3_finalize(s);
    if (!err.empty()) return MakeError(err);
    return out;
  }

  /// Why the open file is not a usable store, or ok. Reads only: a foreign
  /// file must not be changed (not even switched to WAL) before it is judged.
  static Status Validate(sqlite3* db) {
    auto appId = PragmaInt(db, "PRAGMA application_id");
    if (!appId) return MakeError(appId.error());
    auto version = PragmaInt(db, "PRAGMA user_version");
    if (!version) return MakeError(version.error());
    auto tables = Column0(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
    if (!tables) return MakeError(tables.error());
    if (*appId == 0 && *version == 0 && tables->empty()) return MakeError("the file is empty (no store schema)");
    if (*appId != kStoreApplicationId) {
      return MakeError(fmt::format("it is an SQLite file of another program (application id {}, tables: {})",
                                   *appId, tables->empty() ? std::string("none") : JoinColumns(*tables)));
    }
    if (*version != kStoreSchemaVersion) {
      return MakeError(fmt::format("its schema version is {}, this build reads version {}", *version,
                                   kStoreSchemaVersion));
    }
    auto check = Column0(db, "PRAGMA quick_check");
    if (!check) return MakeError(check.error());
    if (check->empty() || (*check)[0] != "ok") {
      return MakeError(fmt::format("integrity check failed: {}", check->empty() ? "no answer" : (*check)[0]));
    }
    for (const auto& t : ExpectedTables()) {
      auto cols = TableColumns(db, t.name);
      if (!cols) return MakeError(cols.error());
      if (*cols != t.columns) {
        return MakeError(fmt::format("table {} has columns ({}), expected ({})", t.name,
                                     cols->empty() ? std::string("table missing") : JoinColumns(*cols),
                                     JoinColumns(t.columns)));
      }
    }
    return {};
  }

  static Status Configure(sqlite3* db, int busyTimeoutMs) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    auto mode = Column0(db, "PRAGMA journal_mode=WAL");
    if (!mode) return MakeError(fmt::format("cannot switch to WAL: {}", mode.error()));
    if (mode->empty() || (*mode)[0] != "wal") {
      return MakeError(fmt::format("cannot switch to WAL (journal mode stays {})", mode->empty() ? "?" : (*mode)[0]));
    }
    return CheckSqlite(db, sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr),
                       "cannot set synchronous=FULL");
  }

  static Result<sqlite3*> OpenRaw(const fs::path& path, int flags) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
      sqlite3_close_v2(db);
      return MakeError(msg);
    }
    return db;
  }

  static Status CreateSchema(sqlite3* db) {
    std::string sql = fmt::format(
        "BEGIN IMMEDIATE;{}PRAGMA application_id={};PRAGMA user_version={};COMMIT;", kSchemaSql,
        kStoreApplicationId, kStoreSchemaVersion);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
      std::string msg = err ? err : sqlite3_errstr(rc);
      sqlite3_free(err);
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return MakeError(fmt::format("cannot create the store schema: {}", msg));
    }
    return {};
  }

  /// Builds a complete store beside `path` and renames it into place, so a
  /// kill during creation leaves either no store or a whole one, never an
  /// empty file that the next start would have to keep aside.
  static Status CreateFresh(const fs::path& path) {
    fs::path tmp = path;
    tmp += ".creating";
    std::error_code ec;
    // Leftovers of an interrupted creation hold no player data.
    for (const char* c : {"", "-wal", "-shm", "-journal"}) fs::remove(fs::path(tmp.string() + c), ec);
    auto db = OpenRaw(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!db) return MakeError(fmt::format("cannot create {}: {}", tmp.string(), db.error()));
    Status s = Configure(*db, 0);
    if (s) s = CreateSchema(*db);
    // Closing the only connection checkpoints the WAL into the file.
    if (sqlite3_close(*db) != SQLITE_OK && s) s = MakeError("cannot close the new store");
    if (!s) return MakeError(fmt::format("{}: {}", tmp.string(), s.error()));
    if (fs::exists(fs::path(tmp.string() + "-wal"), ec)) return MakeError("the new store kept its WAL open");
    fs::rename(tmp, path, ec);
    if (ec) return MakeError(fmt::format("cannot move {} to {}: {}", tmp.string(), path.string(), ec.message()));
    // The rename is durable only once the directory is synced.
    int dirFd = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
      ::fsync(dirFd);
      ::close(dirFd);
    }
    return {};
  }

  /// Renames wyrm.db and its companions to wyrm.db.damaged-<time>[-n]; the
  /// companions keep their suffix so the pair still opens together.
  static Result<fs::path> KeepAside(const fs::path& path, const std::string& stamp) {
    static constexpr const char* kCompanions[] = {"", "-wal", "-shm", "-journal"};
    std::error_code ec;
    fs::path base;
    for (int n = 0;; ++n) {
      base = path;
      base += ".damaged-" + stamp + (n ? fmt::format("-{}", n) : "");
      bool taken = false;
      for (const char* c : kCompanions) {
        fs::path p = base;
        p += c;
        taken = taken || fs::exists(p, ec);
      }
      if (!taken) break;
    }
    for (const char* c : kCompanions) {
      fs::path from = path;
      from += c;
      if (!fs::exists(from, ec)) continue;
      fs::path to = base;
      to += c;
      fs::rename(from, to, ec);
      if (ec) {
        return MakeError(fmt::format("cannot move {} aside to {}: {}", from.string(), to.string(), ec.message()));
      }
    }
    return base;
  }

  static Result<int> Lock(const fs::path& dir) {
    fs::path lockPath = dir / kStoreLockName;
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return MakeError(fmt::format("cannot open lock file {}: {}", lockPath.string(), std::strerror(errno)));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int e = errno;
      std::string holder;
      char buf[32] = {};
      if (::pread(fd, buf, sizeof buf - 1, 0) > 0) holder = fmt::format(" (process {})", std::strtol(buf, nullptr, 10));
      ::close(fd);
      if (e == EWOULDBLOCK) {
        return MakeError(fmt::format("wyrm is already running with data directory {}{}; close it first",
                                     dir.string(), holder));
      }
      return MakeError(fmt::format("cannot lock {}: {}", lockPath.string(), std::strerror(e)));
    }
    // The holder's pid, for the message a second opener prints.
    std::string pid = fmt::format("{}\n", ::getpid());
    if (::ftruncate(fd, 0) == 0) {
      [[maybe_unused]] ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    return fd;
  }
};

Result<std::unique_ptr<Store>> Store::Open(const StoreOptions& options, Log& log) {
  fs::path dir = options.dataDir;
  if (dir.empty()) {
    auto d = DefaultDataDir();
    if (!d) return MakeError(d.error());
    dir = *d;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return MakeError(fmt::format("cannot create data directory {}: {}", dir.string(), ec.message()));

  auto lock = StoreOpener::Lock(dir);
  if (!lock) return MakeError(lock.error());

  std::unique_ptr<Store> store(new Store());
  store->_dir = dir;
  store->_path = dir / kStoreFileName;
  store->_lockFd = *lock;
  const fs::path& path = store->_path;

  auto companion = [&](const char* suffix) {
    fs::path p = path;
    p += suffix;
    return fs::exists(p, ec);
  };

  std::string damage;
  if (fs::exists(path, ec)) {
    auto db = StoreOpener::OpenRaw(path, SQLITE_OPEN_READWRITE);
    if (!db) {
      damage = db.error();
    } else {
      sqlite3_busy_timeout(*db, options.busyTimeoutMs);
      Status valid = StoreOpener::Validate(*db);
      if (valid) valid = StoreOpener::Configure(*db, options.busyTimeoutMs);
      if (valid) {
        store->_db = *db;
      } else {
        damage = valid.error();
        sqlite3_close_v2(*db);
      }
    }
  } else if (companion("-wal") || companion("-journal")) {
    // A journal without its database would be replayed into the new file.
    damage = "journal files without their database";
  }

  if (!damage.empty()) {
    auto aside = StoreOpener::KeepAside(path, options.utcNow ? options.utcNow() : UtcTimestampCompact());
    if (!aside) {
      return MakeError(fmt::format("{} is not a usable store ({}), and {}", path.string(), damage, aside.error()));
    }
    store->_keptAside = *aside;
    std::string report = fmt::format("storage: {} is not a usable store ({}); kept it as {} and started a fresh store",
                                     path.string(), damage, aside->string());
    log.Once(LogLevel::Error, "storage-damaged", report);
    if (options.reportOnStderr) std::fprintf(stderr, "wyrm: %s\n", report.c_str());
  }

  if (!store->_db) {
    if (Status s = StoreOpener::CreateFresh(path); !s) return MakeError(s.error());
    auto db = StoreOpener::OpenRaw(path, SQLITE_OPEN_READWRITE);
    if (!db) return MakeError(fmt::format("cannot open the new store {}: {}", path.string(), db.error()));
    store->_db = *db;
    if (Status s = StoreOpener::Configure(*db, options.busyTimeoutMs); !s) {
      return MakeError(fmt::format("{}: {}", path.string(), s.error()));
    }
  }

  if (Status s = store->PrepareStatements(); !s) return MakeError(s.error());
  return store;
}

bool Store::Exists(const fs::path& dataDir) {
  std::error_code ec;
  return fs::exists(dataDir / kStoreFileName, ec);
}

Result<std::unique_ptr<Store>> Store::OpenForInspection(const fs::path& dataDir) {
  fs::path path = dataDir / kStoreFileName;
  std::error_code ec;
  if (!fs::exists(path, ec)) return MakeError(fmt::format("no store at {}", path.string()));
  // Read-write without create: a WAL reader needs to map the -shm file, and
  // it never writes rows.
  auto db = StoreOpener::OpenRaw(path, SQLITE_OPEN_READWRITE);
  if (!db) return MakeError(fmt::format("cannot open {}: {}", path.string(), db.error()));
  sqlite3_busy_timeout(*db, 2000);
  sqlite3_extended_result_codes(*db, 1);
  if (Status s = StoreOpener::Validate(*db); !s) {
    sqlite3_close_v2(*db);
    return MakeError(fmt::format("{} is not a usable store: {}", path.string(), s.error()));
  }
  std::unique_ptr<Store> store(new Store());
  store->_dir = dataDir;
  store->_path = path;
  store->_db = *db;
  store->_readOnly = true;
  if (Status s = store->PrepareStatements(); !s) return MakeError(s.error());
  if (Status s = store->Exec("PRAGMA query_only=1"); !s) return MakeError(s.error());
  return store;
}

Store::~Store() {
  for (sqlite3_stmt* s : {_setPref, _deletePref, _writeSave, _appendOutbox}) sqlite3_finalize(s);
  if (_db) sqlite3_close_v2(_db);
  if (_lockFd >= 0) ::close(_lockFd);  // releases the flock
}

Status Store::Fail(std::string_view what) const {
  return MakeError(fmt::format("storage {}: {}: {}", _path.string(), what, sqlite3_errmsg(_db)));
}

Status Store::Exec(const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(_db, sql, nullptr, nullptr, &err);
  if (rc == SQLITE_OK) return {};
  std::string msg = err ? err : sqlite3_errstr(rc);
  sqlite3_free(err);
  return MakeError(fmt::format("storage {}: {}: {}", _path.string(), sql, msg));
}

Status Store::Prepare(sqlite3_stmt*& slot, const char* sql) {
  if (sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK) {
    return Fail(fmt::format("cannot prepare {}", sql));
  }
  return {};
}

Status Store::PrepareStatements() {
  if (Status s = Prepare(_setPref,
                         "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
      !s)
    return s;
  if (Status s = Prepare(_deletePref, "DELETE FROM prefs WHERE key = ?1"); !s) return s;
  if (Status s = Prepare(_writeSave,
                         "INSERT INTO saves(slot, key, text) VALUES(?1, ?2, ?3) "
                         "ON CONFLICT(slot, key) DO UPDATE SET text = excluded.text");
      !s)
    return s;
  return Prepare(_appendOutbox, "INSERT INTO analytics_outbox(time, kind, name, payload) VALUES(?1, ?2, ?3, ?4)");
}

Status Store::Begin() {
  // IMMEDIATE takes the write lock up front, so a busy file fails here and
  // not halfway through.
  return Exec("BEGIN IMMEDIATE");
}

Status Store::Commit() {
  Status s = Exec("COMMIT");
  if (!s) Rollback();
  return s;
}

void Store::Rollback() {
  if (!sqlite3_get_autocommit(_db)) sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

Result<std::vector<PrefRow>> Store::ReadPrefs() {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(_db, "SELECT key, value FROM prefs ORDER BY key", -1, &s, nullptr) != SQLITE_OK) {
    return MakeError(Fail("cannot read prefs").error());
  }
  std::vector<PrefRow> rows;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    PrefRow r;
    r.key = Text(s, 0);
    r.isInteger = sqlite3_column_type(s, 1) == SQLITE_INTEGER;
    r.value = sqlite3_column_int64(s, 1);
    r.raw = Text(s, 1);
    rows.push_back(std::move(r));
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return MakeError(Fail("cannot read prefs").error());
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
    Stmt st(w.value ? _setPref : _deletePref);
    BindText(st.get(), 1, w.key);
    if (w.value) sqlite3_bind_int64(st.get(), 2, *w.value);
    if (sqlite3_step(st.get()) != SQLITE_DONE) {
      Status err = Fail(fmt::format("cannot write preference '{}'", w.key));
      if (batch) Rollback();
      return err;
    }
  }
  return batch ? Commit() : Status{};
}

Result<std::optional<std::string>> Store::ReadSave(std::string_view slot, std::string_view key) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(_db, "SELECT text FROM saves WHERE slot = ?1 AND key = ?2", -1, &s, nullptr) != SQLITE_OK) {
    return MakeError(Fail("cannot read saves").error());
  }
  BindText(s, 1, slot);
  BindText(s, 2, key);
  int rc = sqlite3_step(s);
  std::optional<std::string> out;
  if (rc == SQLITE_ROW) out = Text(s, 0);
  sqlite3_finalize(s);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    return MakeError(Fail(fmt::format("cannot read saved text '{}' of slot '{}'", key, slot)).error());
  }
  return out;
}

Result<std::vector<SaveRow>> Store::ReadSaves(std::string_view slot) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(_db, "SELECT key, text FROM saves WHERE slot = ?1 ORDER BY key", -1, &s, nullptr) !=
      SQLITE_OK) {
    return MakeError(Fail("cannot read saves").error());
  }
  BindText(s, 1, slot);
  std::vector<SaveRow> rows;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) rows.push_back({Text(s, 0), Text(s, 1)});
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return MakeError(Fail(fmt::format("cannot read saves of slot '{}'", slot)).error());
  return rows;
}

Result<std::vector<std::string>> Store::ReadSlots() {
  auto slots = StoreOpener::Column0(_db, "SELECT DISTINCT slot FROM saves ORDER BY slot");
  if (!slots) return MakeError(fmt::format("storage {}: cannot read slots: {}", _path.string(), slots.error()));
  return slots;
}

Status Store::WriteSaves(std::string_view slot, std::span<const std::pair<std::string, std::string>> texts) {
  if (texts.empty()) return {};
  if (Status s = Begin(); !s) return s;
  for (const auto& [key, text] : texts) {
    Stmt st(_writeSave);
    BindText(st.get(), 1, slot);
    BindText(st.get(), 2, key);
    BindText(st.get(), 3, text);
    if (sqlite3_step(st.get()) != SQLITE_DONE) {
      Status err = Fail(fmt::format("cannot write saved text '{}' of slot '{}'", key, slot));
      Rollback();
      return err;
    }
  }
  return Commit();
}

Result<int64_t> Store::AppendOutbox(std::string_view time, std::string_view kind, std::string_view name,
                                    std::string_view payload) {
  Stmt st(_appendOutbox);
  BindText(st.get(), 1, time);
  BindText(st.get(), 2, kind);
  BindText(st.get(), 3, name);
  BindText(st.get(), 4, payload);
  if (sqlite3_step(st.get()) != SQLITE_DONE) return MakeError(Fail("cannot append to the analytics outbox").error());
  return static_cast<int64_t>(sqlite3_last_insert_rowid(_db));
}

Result<std::vector<OutboxRow>> Store::ReadOutbox(bool unsentOnly) {
  sqlite3_stmt* s = nullptr;
  const char* sql = unsentOnly
                        ? "SELECT id, time, kind, name, payload, sent FROM analytics_outbox WHERE sent = 0 ORDER BY id"
                        : "SELECT id, time, kind, name, payload, sent FROM analytics_outbox ORDER BY id";
  if (sqlite3_prepare_v2(_db, sql, -1, &s, nullptr) != SQLITE_OK) {
    return MakeError(Fail("cannot read the analytics outbox").error());
  }
  std::vector<OutboxRow> rows;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    rows.push_back({sqlite3_column_int64(s, 0), Text(s, 1), Text(s, 2), Text(s, 3), Text(s, 4),
                    sqlite3_column_int64(s, 5) != 0});
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return MakeError(Fail("cannot read the analytics outbox").error());
  return rows;
}

Status Store::MarkSent(int64_t id) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(_db, "UPDATE analytics_outbox SET sent = 1 WHERE id = ?1", -1, &s, nullptr) != SQLITE_OK) {
    return Fail("cannot update the analytics outbox");
  }
  sqlite3_bind_int64(s, 1, id);
  int rc = sqlite3_step(s);
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return Fail(fmt::format("cannot mark outbox event {} sent", id));
  return {};
}

Result<std::string> Store::IntegrityCheck() {
  auto rows = StoreOpener::Column0(_db, "PRAGMA integrity_check");
  if (!rows) return MakeError(rows.error());
  std::string out;
  for (auto& r : *rows) {
    if (!out.empty()) out += "\n";
    out += r;
  }
  return out;
}

}  // namespace wyrm
