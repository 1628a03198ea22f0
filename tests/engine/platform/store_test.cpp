/*
 * Drives Store against real files in temporary directories, from the schema it writes to what it
 * does with a file it cannot use. A typical test opens a store in a scope, hands it data, lets the
 * scope close it, then reopens the directory or reads the raw bytes to see what reached the disk.
 * That order matters, since the file is complete only after a close or a Flush. The clock is
 * pinned through the options, so the names given to files kept aside can be written out literally.
 * The damage cases share one parameterized test, which differs only in how the file is made and
 * which reason must be logged.
 */
#include "engine/platform/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>

#include "engine/core/log.h"
#include "tests/engine/platform/other_client.h"
#include "tests/engine/platform/temp_dir.h"

namespace wyrm {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Capturing lets a test count reports or require that there were none; echo is off so that
// expected damage reports do not clutter the test output.
Log QuietLog() {
  Log log;
  log.SetEcho(false);
  log.SetCapture(true);
  return log;
}

// The fixed time makes a kept-aside file predictable: wyrm.db becomes
// wyrm.db.damaged-20240102T030405Z, with a suffix when that name is taken.
StoreOptions In(const TempDir& dir) {
  StoreOptions o;
  o.dataDir = dir.path();
  o.utcNow = [] { return std::string("20240102T030405Z"); };
  return o;
}

// Edits the file through a separate SQLite client, around the store's own checks. A failed ASSERT
// returns only from this helper; the calling test goes on.
void Sql(const fs::path& file, const char* sql) {
  test::OtherClient db(file);
  ASSERT_EQ(db.Exec(sql), SQLITE_OK) << sqlite3_errmsg(db.get());
}

TEST(Store, CreatesTheDocumentedSchema) {
  TempDir dir;
  Log log = QuietLog();
  {
    auto store = Store::Open(In(dir), log);
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ((*store)->path(), dir / "wyrm.db");
    EXPECT_FALSE((*store)->keptAside());
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "wyrm.db").c_str(), &db), SQLITE_OK);
  // Joins the first column of the rows with "|", so three tables give three CREATE statements with
  // two bars between them. A NULL reads as empty text. SQLite keeps the CREATE text as it was
  // written, so even a change of spacing in the schema shows up here.
  auto one = [&](const char* sql) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sql;
    std::string out;
    while (sqlite3_step(s) == SQLITE_ROW) {
      if (!out.empty()) out += "|";
      const unsigned char* t = sqlite3_column_text(s, 0);
      out += t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(s);
    return out;
  };
  // Players and tools read this file: its shape is a promise.
  EXPECT_EQ(one("SELECT sql FROM sqlite_master WHERE type='table' ORDER BY name"),
            "CREATE TABLE analytics_outbox(id INTEGER PRIMARY KEY, time TEXT, kind TEXT, name TEXT, payload TEXT, "
            "sent INTEGER DEFAULT 0)|"
            "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL)|"
            "CREATE TABLE saves(slot TEXT, key TEXT, text TEXT NOT NULL, PRIMARY KEY(slot, key))");
  EXPECT_EQ(one("PRAGMA user_version"), "1");
  EXPECT_EQ(one("PRAGMA application_id"), std::to_string(kStoreApplicationId));
  // WAL mode is recorded in the database file, which is why a plain connection that never asked
  // for it still reports it.
  EXPECT_EQ(one("PRAGMA journal_mode"), "wal");
  sqlite3_close(db);
  EXPECT_TRUE(log.captured().empty());
}

TEST(Store, SecondOpenerOfTheSameDataDirIsToldTheGameIsRunning) {
  TempDir dir;
  Log log = QuietLog();
  auto first = Store::Open(In(dir), log);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE((*first)->SetPref("a", 1));

  auto second = Store::Open(In(dir), log);
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().find("already running"), std::string::npos) << second.error();
  EXPECT_NE(second.error().find(dir.path().string()), std::string::npos) << second.error();
  // Both openers live in this process, so the holder's pid named in the error is our own.
  EXPECT_NE(second.error().find(std::to_string(::getpid())), std::string::npos) << second.error();
  // Nothing was moved or reset by the refused opener.
  EXPECT_FALSE(fs::exists(dir / "wyrm.db.damaged-20240102T030405Z"));
  auto rows = (*first)->ReadPrefs();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);

  // Destroys the store inside the result, which gives the directory up. The third open must come
  // after this, and it also shows that the pref set without a flush was written by the close.
  first->reset();
  auto third = Store::Open(In(dir), log);
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ((*third)->ReadPrefs()->size(), 1u);
}

TEST(Store, InspectionReadsAlongsideTheGameWithoutTheLock) {
  TempDir dir;
  Log log = QuietLog();
  EXPECT_FALSE(Store::Exists(dir.path()));
  auto missing = Store::OpenForInspection(dir.path());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("no store"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "wyrm.db")) << "inspection must not create a store";

  auto game = Store::Open(In(dir), log);
  ASSERT_TRUE(game);
  ASSERT_TRUE((*game)->SetPref("levelNumberToDisplay", 4));
  // SetPref only hands the row to the store's writer; without this wait the second connection
  // could read the file before the commit and find no rows.
  ASSERT_TRUE((*game)->Flush()) << "another program reads what is committed";
  auto tool = Store::OpenForInspection(dir.path());
  ASSERT_TRUE(tool) << tool.error();
  auto rows = (*tool)->ReadPrefs();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].value, 4);
  EXPECT_FALSE((*tool)->SetPref("x", 1)) << "an inspecting store never writes";
}

TEST(Store, SavedTextsAreBytesAndSurviveReopen) {
  TempDir dir;
  Log log = QuietLog();
  // The length is given because a plain C string would end at the NUL and leave just "a". The 13
  // bytes also hold 0xff and 0xfe, which are not valid UTF-8, so a text conversion on the way
  // would be noticed.
  const std::string weird("a\0b\xff\xfe{\"x\":1}\n", 13);
  {
    auto store = Store::Open(In(dir), log);
    ASSERT_TRUE(store);
    std::vector<std::pair<std::string, std::string>> texts = {{"board", weird}, {"empty", ""}};
    ASSERT_TRUE((*store)->WriteSaves("default", texts));
    ASSERT_TRUE((*store)->WriteSaves("other", std::vector<std::pair<std::string, std::string>>{{"board", "x"}}));
  }
  auto store = Store::Open(In(dir), log);
  ASSERT_TRUE(store);
  auto board = (*store)->ReadSave("default", "board");
  // The result has two layers: the outer one says whether the read worked, the inner one whether
  // the key exists. An empty text is therefore present and "", while a key never written is a
  // successful read holding nothing.
  ASSERT_TRUE(board);
  ASSERT_TRUE(*board);
  EXPECT_EQ(**board, weird);
  auto empty = (*store)->ReadSave("default", "empty");
  ASSERT_TRUE(empty && *empty);
  EXPECT_EQ(**empty, "");
  auto absent = (*store)->ReadSave("default", "nothing");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
  // Both slots have a "board" key; one row here means the slot is part of the key and "default"
  // does not leak in.
  EXPECT_EQ((*store)->ReadSaves("other")->size(), 1u);
  EXPECT_EQ(*(*store)->ReadSlots(), (std::vector<std::string>{"default", "other"}));
}

// A file that is not a usable store is kept aside byte for byte, reported
// once, and play continues on a fresh store.
struct DamageCase {
  const char* name;
  std::function<void(const fs::path& file)> make;
  const char* reason;  // part of the report
};

// The seed is fixed, so equal sizes give equal bytes on every call. The inspection test relies on
// this when it calls again to get the expected contents.
std::string RandomBytes(size_t n) {
  std::mt19937 rng(1234);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Fills a store with 200 prefs and a 30000-byte text so that cutting the file in half loses real
// content, then leaves the database without its side files.
void MakeRealStoreWithData(const fs::path& file) {
  Log log;
  log.SetEcho(false);
  StoreOptions o;
  o.dataDir = file.parent_path();
  {
    auto store = Store::Open(o, log);
    ASSERT_TRUE(store);
    for (int i = 0; i < 200; ++i) ASSERT_TRUE((*store)->SetPref("key" + std::to_string(i), i));
    std::vector<std::pair<std::string, std::string>> texts = {{"board", std::string(30000, 'x')}};
    ASSERT_TRUE((*store)->WriteSaves("default", texts));
  }  // closing checkpoints the WAL into the file
  // The damage is done to the main file alone, so nothing may still be waiting in a -wal that
  // would escape the cut or the later byte comparison.
  ASSERT_FALSE(fs::exists(fs::path(file.string() + "-wal")));
  fs::remove(file.parent_path() / kStoreLockName);
}

// Each case must be refused for its own reason, from bytes that are no database at all to a valid
// database whose contents do not fit.
const DamageCase kDamage[] = {
    {"random bytes", [](const fs::path& f) { WriteFile(f, RandomBytes(8192)); }, "not a database"},
    {"zero length", [](const fs::path& f) { WriteFile(f, ""); }, "empty"},
    {"truncated to half",
     [](const fs::path& f) {
       MakeRealStoreWithData(f);
       fs::resize_file(f, fs::file_size(f) / 2);
     },
     "malformed"},
    {"foreign schema",
     [](const fs::path& f) { Sql(f, "CREATE TABLE scores(name TEXT, score INT); INSERT INTO scores VALUES('a', 3);"); },
     "another program"},
    {"newer schema version",
     [](const fs::path& f) {
       MakeRealStoreWithData(f);
       Sql(f, "PRAGMA user_version=7");
     },
     "schema version is 7"},
    {"our id but a table reshaped",
     [](const fs::path& f) {
       MakeRealStoreWithData(f);
       // Replacing the table leaves the application id and user_version in the header untouched,
       // so only a look at the columns can tell that this store is unusable.
       Sql(f, "DROP TABLE prefs; CREATE TABLE prefs(k TEXT, v TEXT)");
     },
     "table prefs has columns (k, v)"},
};

class StoreDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(StoreDamage, IsKeptAsideAndAFreshStoreWorks) {
  TempDir dir;
  const fs::path file = dir / "wyrm.db";
  GetParam().make(file);
  // Read before the open, because opening moves this file away and puts a fresh store under the
  // same name.
  const std::string original = ReadFile(file);

  Log log = QuietLog();
  {
    auto store = Store::Open(In(dir), log);
    ASSERT_TRUE(store) << store.error();
    const fs::path aside = dir / "wyrm.db.damaged-20240102T030405Z";
    ASSERT_TRUE((*store)->keptAside());
    EXPECT_EQ(*(*store)->keptAside(), aside);
    EXPECT_EQ(ReadFile(aside), original) << "the damaged file must be kept unchanged";

    // Exactly one: a missing report and a repeated one both fail. The counts are taken before the
    // second open, which writes to the same log.
    ASSERT_EQ(log.CountCaptured("not a usable store"), 1) << testing::PrintToString(log.captured());
    EXPECT_EQ(log.CountCaptured(GetParam().reason), 1) << testing::PrintToString(log.captured());
    EXPECT_EQ(log.CountCaptured(aside.string()), 1);

    EXPECT_TRUE((*store)->ReadPrefs()->empty());
    ASSERT_TRUE((*store)->SetPref("EggsUnlocked", 2));
  }
  auto again = Store::Open(In(dir), log);
  ASSERT_TRUE(again) << again.error();
  EXPECT_FALSE((*again)->keptAside()) << "the fresh store is a good store";
  auto rows = (*again)->ReadPrefs();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].value, 2);
  EXPECT_EQ(*(*again)->IntegrityCheck(), "ok");
}

// Test names may hold only letters, digits and underscores, so "newer schema version" becomes
// "newer_schema_version".
INSTANTIATE_TEST_SUITE_P(Files, StoreDamage, testing::ValuesIn(kDamage), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

TEST(Store, KeepingAsideNeverOverwritesAnEarlierDamagedFile) {
  TempDir dir;
  Log log = QuietLog();
  for (int round = 0; round < 3; ++round) {
    // The previous round's store is already closed here, and its good file is overwritten with new
    // garbage. The round number sits in the ninth byte, so the first nine characters tell which
    // round a kept file came from.
    WriteFile(dir / "wyrm.db", "garbage " + std::to_string(round) + RandomBytes(600));
    auto store = Store::Open(In(dir), log);  // same pinned time every round
    ASSERT_TRUE(store) << store.error();
    ASSERT_TRUE((*store)->keptAside());
  }
  EXPECT_EQ(ReadFile(dir / "wyrm.db.damaged-20240102T030405Z").substr(0, 9), "garbage 0");
  EXPECT_EQ(ReadFile(dir / "wyrm.db.damaged-20240102T030405Z-1").substr(0, 9), "garbage 1");
  EXPECT_EQ(ReadFile(dir / "wyrm.db.damaged-20240102T030405Z-2").substr(0, 9), "garbage 2");
}

TEST(Store, AJournalWithoutItsDatabaseIsKeptAsideNotReplayed) {
  TempDir dir;
  // A complete store's WAL, separated from its database.
  {
    TempDir other;
    Log log = QuietLog();
    auto store = Store::Open(In(other), log);
    ASSERT_TRUE(store);
    ASSERT_TRUE((*store)->SetPref("stray", 9));
    // Copied while the store is still open, since a clean close would checkpoint the -wal and
    // remove it.
    fs::copy_file(other / "wyrm.db-wal", dir / "wyrm.db-wal");
  }
  const std::string wal = ReadFile(dir / "wyrm.db-wal");
  Log log = QuietLog();
  auto store = Store::Open(In(dir), log);
  ASSERT_TRUE(store) << store.error();
  EXPECT_TRUE((*store)->ReadPrefs()->empty());
  EXPECT_EQ(ReadFile(dir / "wyrm.db.damaged-20240102T030405Z-wal"), wal);
  EXPECT_EQ(log.CountCaptured("journal files without their database"), 1);
}

TEST(Store, InspectionOfADamagedFileReportsAndMovesNothing) {
  TempDir dir;
  WriteFile(dir / "wyrm.db", RandomBytes(1000));
  auto tool = Store::OpenForInspection(dir.path());
  ASSERT_FALSE(tool);
  EXPECT_NE(tool.error().find("not a usable store"), std::string::npos) << tool.error();
  EXPECT_TRUE(fs::exists(dir / "wyrm.db"));
  EXPECT_EQ(ReadFile(dir / "wyrm.db"), RandomBytes(1000));
}

TEST(Store, DataDirFollowsXdgThenHome) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  const char* oldHome = std::getenv("HOME");
  // Copied at once because setenv and unsetenv may invalidate what getenv returned. Afterwards the
  // old pointers serve only to tell a variable that was set from one that was not.
  std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;  // nullptr: an error
  } cases[] = {
      {"/x/data", "/home/p", "/x/data/wyrm"},
      {"relative/data", "/home/p", "/home/p/.local/share/wyrm"},  // relative XDG paths are ignored
      {"", "/home/p", "/home/p/.local/share/wyrm"},
      {nullptr, nullptr, nullptr},
  };
  // A null entry unsets the variable, while "" sets it to nothing; the third case shows that an
  // empty XDG_DATA_HOME falls back to HOME just as a relative one does.
  for (const Case& c : cases) {
    if (c.xdg) setenv("XDG_DATA_HOME", c.xdg, 1); else unsetenv("XDG_DATA_HOME");
    if (c.home) setenv("HOME", c.home, 1); else unsetenv("HOME");
    auto dir = DefaultDataDir();
    if (c.expected) {
      ASSERT_TRUE(dir) << dir.error();
      EXPECT_EQ(dir->string(), c.expected);
    } else {
      EXPECT_FALSE(dir);
    }
  }
  // The environment belongs to the whole process, so later tests would otherwise see the last
  // case, with both variables unset.
  if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

}  // namespace
}  // namespace wyrm
