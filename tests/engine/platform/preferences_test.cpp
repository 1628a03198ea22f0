/*
 * Tests integer preferences kept in the store's prefs table. Reads are answered from what
 * Preferences loaded and was set since, while writes are handed to the store and may fail later,
 * which Flush reports. Open closes whatever was open and loads again, so a value read after it
 * came from the disk. The failure tests use a second SQLite connection that holds the write lock,
 * then release it and check that the refused change is written after all.
 */
#include "engine/platform/preferences.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/core/log.h"
#include "engine/platform/store.h"
#include "tests/engine/platform/other_client.h"
#include "tests/engine/platform/temp_dir.h"

namespace wyrm {
namespace {

using test::TempDir;

class PreferencesTest : public testing::Test {
 protected:
  PreferencesTest() {
    _log.SetEcho(false);
    _log.SetCapture(true);
  }
  // Opens (or reopens) the store and loads the preferences from it.
  Preferences& Open() {
    // The preferences were built on the store, so they go first. The reference returned by an
    // earlier Open is dead after this, which is why tests use _prefs or the new reference after
    // reopening.
    _prefs.reset();
    _store.reset();
    StoreOptions o;
    o.dataDir = _dir.path();
    auto s = Store::Open(o, _log);
    EXPECT_TRUE(s) << s.error();
    _store = std::move(*s);
    auto p = Preferences::Load(*_store, _log);
    EXPECT_TRUE(p) << p.error();
    _prefs = std::move(*p);
    return *_prefs;
  }
  void Close() {
    _prefs.reset();
    _store.reset();
  }

  TempDir _dir;
  Log _log;
  std::unique_ptr<Store> _store;
  std::unique_ptr<Preferences> _prefs;
};

TEST_F(PreferencesTest, EmptyStoreGivesTheCallersDefaults) {
  Preferences& p = Open();
  struct Case {
    const char* key;
    int def;
  } cases[] = {{"levelNumberToDisplay", 0}, {"EggsUnlocked", 1}, {"ElementsUnlocked", 1}, {"LastIndex", -1}};
  for (auto c : cases) {
    EXPECT_FALSE(p.HasKey(c.key)) << c.key;
    EXPECT_EQ(p.GetInt(c.key, c.def), c.def) << c.key;
  }
  // Without a default from the caller, a missing key reads as 0.
  EXPECT_EQ(p.GetInt("anything"), 0);
}

TEST_F(PreferencesTest, ValuesRoundTripAcrossAReopen) {
  // Besides ordinary values, the table covers both ends of the int range, an empty key and a key
  // with non-ASCII letters and spaces.
  struct Case {
    const char* key;
    int value;
  } cases[] = {
      {"levelNumberToDisplay", 27}, {"levelNumberToBuildLevel", 8}, {"loopCount", 3},
      {"EggsUnlocked", 4},          {"ElementsUnlocked", 1},        {"UnlockProgression", 0},
      {"SpriteUnlockProgression", 12}, {"LastIndex", -1},           {"min", INT32_MIN},
      {"max", INT32_MAX},           {"", 5},                        {"ключ with spaces", 6},
  };
  {
    Preferences& p = Open();
    for (auto c : cases) ASSERT_TRUE(p.SetInt(c.key, c.value)) << c.key;
    ASSERT_TRUE(p.SetInt("loopCount", 4));  // overwrite
  }
  Close();
  Preferences& p = Open();
  for (auto c : cases) {
    int expected = std::string(c.key) == "loopCount" ? 4 : c.value;
    EXPECT_TRUE(p.HasKey(c.key)) << c.key;
    EXPECT_EQ(p.GetInt(c.key, 99), expected) << c.key;
  }
  // Setting loopCount twice replaced its row, so there are as many entries as cases.
  EXPECT_EQ(p.entries().size(), std::size(cases));
}

TEST_F(PreferencesTest, DeletesReachTheDisk) {
  {
    Preferences& p = Open();
    ASSERT_TRUE(p.SetInt("a", 1));
    ASSERT_TRUE(p.SetInt("b", 2));
    ASSERT_TRUE(p.SetInt("c", 3));
    ASSERT_TRUE(p.DeleteKey("b"));
    EXPECT_FALSE(p.HasKey("b"));
    // Deleting a key that does not exist counts as success.
    EXPECT_TRUE(p.DeleteKey("never-set"));
  }
  EXPECT_EQ(Open().entries().size(), 2u);
  EXPECT_FALSE(_prefs->HasKey("b"));
  ASSERT_TRUE(_prefs->DeleteAll());
  EXPECT_TRUE(_prefs->entries().empty());
  EXPECT_TRUE(Open().entries().empty());
  ASSERT_TRUE(_prefs->SetInt("after", 1));
  EXPECT_EQ(Open().GetInt("after"), 1);
}

TEST_F(PreferencesTest, HandEditedRowsThatAreNotIntsReadAsAbsent) {
  // Opening once creates the file and its prefs table, which the INSERT below needs. It is closed
  // again so that the rows are in place before the next load.
  Open();
  Close();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((_dir / "wyrm.db").c_str(), &db), SQLITE_OK);
  // 1099511627776 is 2 to the power of 40, beyond the int limit of 2147483647. An integer column
  // keeps 'abc' as text and 2.5 as a real, so these three rows hold no usable int.
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO prefs VALUES('text', 'abc'), ('huge', 1099511627776), ('real', 2.5),"
                         " ('numeric text', '12'), ('ok', 7)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  Preferences& p = Open();
  EXPECT_EQ(p.GetInt("ok"), 7);
  EXPECT_EQ(p.GetInt("numeric text"), 12);  // the column's integer affinity stored it as 12
  for (const char* key : {"text", "huge", "real"}) {
    EXPECT_FALSE(p.HasKey(key)) << key;
    EXPECT_EQ(p.GetInt(key, -3), -3) << key;
    EXPECT_EQ(_log.CountCaptured(std::string("preference '") + key + "'"), 1) << key;
  }
}

TEST_F(PreferencesTest, AFailedWriteKeepsTheValueAndIsRetried) {
  Preferences& p = Open();
  ASSERT_TRUE(p.SetInt("levelNumberToDisplay", 1));

  // Another program holding a write transaction makes our writes fail.
  auto other = std::make_unique<test::OtherClient>(_dir / "wyrm.db");
  // IMMEDIATE takes the write lock at once, without waiting for a first write.
  ASSERT_EQ(other->Exec("BEGIN IMMEDIATE"), SQLITE_OK);

  ASSERT_TRUE(p.SetInt("levelNumberToDisplay", 2)) << "the frame only hands the write over";
  EXPECT_EQ(p.GetInt("levelNumberToDisplay"), 2) << "the game keeps playing with the value it set";
  Status s = _store->Flush();
  EXPECT_FALSE(s) << "a write the file refused must not read as saved";
  // The error names the key, so the log of a failed save tells which value is at risk.
  EXPECT_NE(s.error().find("levelNumberToDisplay"), std::string::npos) << s.error();

  ASSERT_EQ(other->Exec("ROLLBACK"), SQLITE_OK);
  other.reset();

  // The refused write is tried again before the next one.
  ASSERT_TRUE(p.SetInt("loopCount", 1));
  EXPECT_TRUE(_store->Flush());
  Close();
  Preferences& again = Open();
  EXPECT_EQ(again.GetInt("levelNumberToDisplay"), 2);
  EXPECT_EQ(again.GetInt("loopCount"), 1);
}

TEST_F(PreferencesTest, SaveRetriesAFailedDeleteAll) {
  Preferences& p = Open();
  ASSERT_TRUE(p.SetInt("a", 1));
  auto other = std::make_unique<test::OtherClient>(_dir / "wyrm.db");
  ASSERT_EQ(other->Exec("BEGIN IMMEDIATE"), SQLITE_OK);
  ASSERT_TRUE(p.DeleteAll());
  EXPECT_FALSE(p.HasKey("a"));
  EXPECT_FALSE(_store->Flush());
  other->Exec("ROLLBACK");
  other.reset();
  // Nothing new is set here: Save alone must bring the refused deletion back, and the Flush after
  // it shows that it reached the file.
  ASSERT_TRUE(p.Save());
  ASSERT_TRUE(_store->Flush());
  EXPECT_TRUE(Open().entries().empty());
}

}  // namespace
}  // namespace wyrm
