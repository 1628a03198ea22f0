// Opening the store: finding the data dir, the lock, judging the file found
// there (usable, damaged, busy or read-only), keeping a damaged one aside
// and creating a fresh one. The queries are in store.cpp.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/platform/sqlite_statement.h"
#include "engine/platform/store.h"
#include "engine/platform/store_writer.h"
#include "engine/platform/wal_checkpointer.h"

namespace wyrm {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSchemaSql =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "CREATE TABLE saves(slot TEXT, key TEXT, text TEXT NOT NULL, PRIMARY KEY(slot, key));"
    "CREATE TABLE analytics_outbox(id INTEGER PRIMARY KEY, time TEXT, kind TEXT, name TEXT,"
    " payload TEXT, sent INTEGER DEFAULT 0);";

constexpr const char* kCompanions[] = {"", "-wal", "-shm", "-journal"};
constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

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

std::string JoinColumns(const std::vector<std::string>& c) {
  std::string out;
  for (auto& s : c) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

fs::path WithSuffix(const fs::path& p, const char* suffix) {
  fs::path out = p;
  out += suffix;
  return out;
}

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

Result<fs::path> DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
    return fs::path(xdg) / "wyrm";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return fs::path(home) / ".local" / "share" / "wyrm";
  }
  return MakeError("cannot find a data directory: neither XDG_DATA_HOME nor HOME is set (pass --data-dir)");
}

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
  /// Why a file could not be used: damage is kept aside, busy never is.
  struct Verdict {
    std::string problem;  ///< empty: usable
    bool busy = false;
    explicit operator bool() const { return problem.empty(); }
  };

  static Verdict Judge(sqlite3* db, const Status& s) {
    if (s) return {};
    return {s.error(), IsBusyCode(sqlite3_extended_errcode(db))};
  }

  static Result<int64_t> PragmaInt(sqlite3* db, const char* sql) {
    auto rows = SqlColumn0(db, sql);
    if (!rows) return MakeError(rows.error());
    return rows->empty() ? int64_t{0} : std::strtoll((*rows)[0].c_str(), nullptr, 10);
  }

  /// Why the open file is not a usable store. Reads only: a foreign file
  /// must not be changed (not even switched to WAL) before it is judged.
  static Verdict Validate(sqlite3* db) {
    auto appId = PragmaInt(db, "PRAGMA application_id");
    if (!appId) return Judge(db, MakeError(appId.error()));
    auto version = PragmaInt(db, "PRAGMA user_version");
    if (!version) return Judge(db, MakeError(version.error()));
    auto tables = SqlColumn0(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
    if (!tables) return Judge(db, MakeError(tables.error()));
    if (*appId == 0 && *version == 0 && tables->empty()) return {"the file is empty (no store schema)"};
    if (*appId != kStoreApplicationId) {
      return {fmt::format("it is an SQLite file of another program (application id {}, tables: {})", *appId,
                          tables->empty() ? std::string("none") : JoinColumns(*tables))};
    }
    if (*version != kStoreSchemaVersion) {
      return {fmt::format("its schema version is {}, this build reads version {}", *version, kStoreSchemaVersion)};
    }
    auto check = SqlColumn0(db, "PRAGMA quick_check");
    if (!check) return Judge(db, MakeError(check.error()));
    if (check->empty() || (*check)[0] != "ok") {
      return {fmt::format("integrity check failed: {}", check->empty() ? "no answer" : (*check)[0])};
    }
    for (const auto& t : ExpectedTables()) {
      auto cols = SqlStatement::Prepare(db, fmt::format("PRAGMA table_info({})", t.name));
      if (!cols) return Judge(db, MakeError(cols.error()));
      std::vector<std::string> names;
      if (Status s = cols->Rows([&](const SqlStatement& r) { names.push_back(r.Text(1)); }); !s) return Judge(db, s);
      if (names != t.columns) {
        return {fmt::format("table {} has columns ({}), expected ({})", t.name,
                            names.empty() ? std::string("table missing") : JoinColumns(names),
                            JoinColumns(t.columns))};
      }
    }
    return {};
  }

  static Status Exec(sqlite3* db, const std::string& sql, std::string_view what) {
    if (Status s = SqlExec(db, sql.c_str()); !s) return MakeError(fmt::format("{}: {}", what, s.error()));
    return {};
  }

  static Status Configure(sqlite3* db, int busyTimeoutMs) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    auto mode = SqlColumn0(db, "PRAGMA journal_mode=WAL");
    if (!mode) return MakeError(fmt::format("cannot switch to WAL: {}", mode.error()));
    if (mode->empty() || (*mode)[0] != "wal") {
      return MakeError(fmt::format("cannot switch to WAL (journal mode stays {})", mode->empty() ? "?" : (*mode)[0]));
    }
    // Checkpoints run on the checkpointer's thread, never in a commit on the
    // frame, and so does the sync: a commit only writes the -wal, and the
    // checkpoint right after it syncs the -wal and then the main file. A
    // killed game loses nothing; a power cut in those milliseconds may lose
    // the newest commit, never half of one (the -wal's checksums).
    sqlite3_wal_autocheckpoint(db, 0);
    return Exec(db, "PRAGMA synchronous=NORMAL", "cannot set synchronous=NORMAL");
  }

  static Result<sqlite3*> OpenRaw(const std::string& path, int flags, int busyTimeoutMs) {
    auto opened = SqlOpen(path.c_str(), flags);
    if (!opened) return MakeError(opened.error());
    sqlite3* db = *opened;
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    return db;
  }

  /// A read-only connection. When there is no -wal (nothing committed
  /// outside the main file) and the directory cannot take the side files a
  /// WAL reader creates, the file is read as immutable: nothing is created.
  static Result<sqlite3*> OpenReading(const fs::path& path, int busyTimeoutMs) {
    std::error_code ec;
    bool sideFiles = fs::exists(WithSuffix(path, "-wal"), ec) || fs::exists(WithSuffix(path, "-shm"), ec);
    if (sideFiles || ::access(path.parent_path().c_str(), W_OK) == 0) {
      return OpenRaw(path.string(), SQLITE_OPEN_READONLY, busyTimeoutMs);
    }
    char* uri = sqlite3_mprintf("file:%s?immutable=1", path.c_str());
    auto db = OpenRaw(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, busyTimeoutMs);
    sqlite3_free(uri);
    return db;
  }

  static Status CreateSchema(sqlite3* db) {
    Status s = Exec(db,
                    fmt::format("BEGIN IMMEDIATE;{}PRAGMA application_id={};PRAGMA user_version={};COMMIT;",
                                kSchemaSql, kStoreApplicationId, kStoreSchemaVersion),
                    "cannot create the store schema");
    if (!s) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return s;
  }

  /// Builds a complete store beside `path` and renames it into place, so a
  /// kill during creation leaves either no store or a whole one, never an
  /// empty file that the next start would have to keep aside.
  static Status CreateFresh(const fs::path& path) {
    fs::path tmp = WithSuffix(path, ".creating");
    std::error_code ec;
    // Leftovers of an interrupted creation hold no player data.
    for (const char* c : kCompanions) fs::remove(WithSuffix(tmp, c), ec);
    auto db = OpenRaw(tmp.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 0);
    if (!db) return MakeError(fmt::format("cannot create {}: {}", tmp.string(), db.error()));
    Status s = Configure(*db, 0);
    if (s) s = CreateSchema(*db);
    // Closing the only connection checkpoints the WAL into the file.
    if (sqlite3_close(*db) != SQLITE_OK && s) s = MakeError("cannot close the new store");
    if (!s) return MakeError(fmt::format("{}: {}", tmp.string(), s.error()));
    if (fs::exists(WithSuffix(tmp, "-wal"), ec)) return MakeError("the new store kept its WAL open");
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
    std::error_code ec;
    fs::path base;
    for (int n = 0;; ++n) {
      base = WithSuffix(path, (".damaged-" + stamp + (n ? fmt::format("-{}", n) : "")).c_str());
      bool taken = false;
      for (const char* c : kCompanions) taken = taken || fs::exists(WithSuffix(base, c), ec);
      if (!taken) break;
    }
    for (const char* c : kCompanions) {
      fs::path from = WithSuffix(path, c);
      if (!fs::exists(from, ec)) continue;
      fs::path to = WithSuffix(base, c);
      fs::rename(from, to, ec);
      if (ec) {
        return MakeError(fmt::format("cannot move {} aside to {}: {}", from.string(), to.string(), ec.message()));
      }
    }
    return base;
  }

  /// Why this process cannot write the store (read-only file, directory or
  /// file system), or empty. Asks the kernel for this process's access, so
  /// it holds for root and for read-only mounts alike.
  static std::string WhyReadOnly(const fs::path& dir, const fs::path& path) {
    auto denied = [](const fs::path& p, const char* what) -> std::string {
      if (::access(p.c_str(), W_OK) == 0) return {};
      return fmt::format("{} {} cannot be written ({})", what, p.string(), std::strerror(errno));
    };
    if (std::string d = denied(dir, "the data directory"); !d.empty()) return d;
    std::error_code ec;
    if (fs::exists(path, ec)) return denied(path, "the store");
    return {};
  }

  /// Side files a read-only run (or a tool on a read-only store) left with
  /// a mode the store no longer has would stop every later write: they take
  /// the store's mode again.
  static Status MatchSideFileModes(const fs::path& path) {
    struct stat db{};
    if (::stat(path.c_str(), &db) != 0) return {};
    for (const char* suffix : kSideFiles) {
      fs::path side = WithSuffix(path, suffix);
      struct stat st{};
      if (::stat(side.c_str(), &st) != 0) continue;
      mode_t want = db.st_mode & 07777;
      if ((st.st_mode & 07777) == want) continue;
      if (::chmod(side.c_str(), want) != 0) {
        return MakeError(fmt::format("{} has mode {:o} and cannot take the store's mode {:o}: {}", side.string(),
                                     st.st_mode & 07777, want, std::strerror(errno)));
      }
    }
    return {};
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

  static std::string BusyMessage(const fs::path& path, int busyTimeoutMs, const std::string& detail) {
    return fmt::format(
        "cannot reach the store {}: another program holds it locked ({}; waited {} ms); close that program "
        "and try again. The file was left as it is",
        path.string(), detail, busyTimeoutMs);
  }

  /// The read-only store of a run that may not write: what is there, read
  /// in place, or an empty in-memory store when there is nothing usable.
  static Status OpenReadOnly(Store& store, const StoreOptions& options, Log& log) {
    std::error_code ec;
    if (fs::exists(store._path, ec)) {
      auto db = OpenReading(store._path, options.busyTimeoutMs);
      if (db) {
        Verdict v = Validate(*db);
        if (v) {
          store._db = *db;
          return {};
        }
        sqlite3_close_v2(*db);
        if (v.busy) return MakeError(BusyMessage(store._path, options.busyTimeoutMs, v.problem));
        log.Error("storage: {} is not a usable store ({}); it cannot be kept aside in a read-only place, so "
                  "play starts from nothing and nothing is saved",
                  store._path.string(), v.problem);
      } else {
        log.Error("storage: cannot read {} ({}); play starts from nothing", store._path.string(), db.error());
      }
    }
    auto mem = OpenRaw(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 0);
    if (!mem) return MakeError(mem.error());
    store._db = *mem;
    return CreateSchema(*mem);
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
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
    return MakeError(fmt::format("the data directory {} is not a directory", dir.string()));
  }
  fs::create_directories(dir, ec);
  if (ec) return MakeError(fmt::format("cannot create data directory {}: {}", dir.string(), ec.message()));

  std::unique_ptr<Store> store(new Store());
  store->_dir = dir;
  store->_path = dir / kStoreFileName;
  const fs::path& path = store->_path;

  if (std::string why = StoreOpener::WhyReadOnly(dir, path); !why.empty()) {
    if (!options.allowReadOnly) {
      return MakeError(fmt::format("cannot save progress: {}; make it writable or choose another data directory",
                                   why));
    }
    store->_readOnlyReason = why;
    if (Status s = StoreOpener::OpenReadOnly(*store, options, log); !s) return MakeError(s.error());
    return store;
  }

  if (Status s = StoreOpener::MatchSideFileModes(path); !s) return MakeError(s.error());
  auto lock = StoreOpener::Lock(dir);
  if (!lock) return MakeError(lock.error());
  store->_lockFd = *lock;

  std::string damage;
  if (fs::exists(path, ec)) {
    auto db = StoreOpener::OpenRaw(path.string(), SQLITE_OPEN_READWRITE, options.busyTimeoutMs);
    if (!db) {
      damage = db.error();
    } else {
      StoreOpener::Verdict v = StoreOpener::Validate(*db);
      if (v) v = StoreOpener::Judge(*db, StoreOpener::Configure(*db, options.busyTimeoutMs));
      if (v) {
        store->_db = *db;
      } else {
        sqlite3_close_v2(*db);
        if (v.busy) return MakeError(StoreOpener::BusyMessage(path, options.busyTimeoutMs, v.problem));
        damage = v.problem;
      }
    }
  } else {
    for (const char* journal : {"-wal", "-journal"}) {
      // A journal without its database would be replayed into the new file.
      if (fs::exists(WithSuffix(path, journal), ec)) damage = "journal files without their database";
    }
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
    auto db = StoreOpener::OpenRaw(path.string(), SQLITE_OPEN_READWRITE, options.busyTimeoutMs);
    if (!db) return MakeError(fmt::format("cannot open the new store {}: {}", path.string(), db.error()));
    store->_db = *db;
    if (Status s = StoreOpener::Configure(*db, options.busyTimeoutMs); !s) {
      return MakeError(fmt::format("{}: {}", path.string(), s.error()));
    }
  }

  auto lastId = StoreOpener::PragmaInt(store->_db, "SELECT COALESCE(MAX(id), 0) FROM analytics_outbox");
  if (!lastId) return MakeError(fmt::format("{}: cannot read the analytics outbox: {}", path.string(), lastId.error()));
  store->_nextOutboxId = *lastId + 1;
  auto checkpointer = WalCheckpointer::Start(path);
  if (!checkpointer) return MakeError(checkpointer.error());
  store->_checkpointer = std::move(*checkpointer);
  auto writer = StoreWriter::Start(path, options.busyTimeoutMs, store->_checkpointer.get());
  if (!writer) return MakeError(writer.error());
  store->_writer = std::move(*writer);
  return store;
}

bool Store::Exists(const fs::path& dataDir) {
  std::error_code ec;
  return fs::exists(dataDir / kStoreFileName, ec);
}

Result<std::unique_ptr<Store>> Store::OpenForInspection(const fs::path& dataDir, int busyTimeoutMs) {
  fs::path path = dataDir / kStoreFileName;
  std::error_code ec;
  if (!fs::exists(path, ec)) return MakeError(fmt::format("no store at {}", path.string()));
  auto db = StoreOpener::OpenReading(path, busyTimeoutMs);
  if (!db) return MakeError(fmt::format("cannot open {}: {}", path.string(), db.error()));
  StoreOpener::Verdict v = StoreOpener::Validate(*db);
  if (!v) {
    sqlite3_close_v2(*db);
    if (v.busy) return MakeError(StoreOpener::BusyMessage(path, busyTimeoutMs, v.problem));
    return MakeError(fmt::format("{} is not a usable store: {}", path.string(), v.problem));
  }
  std::unique_ptr<Store> store(new Store());
  store->_dir = dataDir;
  store->_path = path;
  store->_db = *db;
  store->_readOnlyReason = "opened for reading only";
  return store;
}

}  // namespace wyrm
