// Writes commit on the store's writer thread: what the game handed over
// reads back at once, survives the store's close without a flush, and a
// commit the disk refuses is reported and tried again, never lost.
#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "engine/core/log.h"
#include "engine/platform/save_system.h"
#include "engine/platform/store.h"
#include "tests/engine/platform/other_client.h"
#include "tests/engine/platform/temp_dir.h"

namespace wyrm {
namespace {

using test::OtherClient;
using test::TempDir;

StoreOptions In(const std::filesystem::path& dir, int busyTimeoutMs = 2000) {
  StoreOptions o;
  o.dataDir = dir;
  o.busyTimeoutMs = busyTimeoutMs;
  return o;
}

Status Save(Store& store, const std::string& key, const std::string& text) {
  const std::pair<std::string, std::string> row{key, text};
  return store.WriteSaves("default", std::span(&row, 1));
}

std::optional<std::string> Stored(Store& store, const std::string& key) {
  auto text = store.ReadSave("default", key);
  return text ? *text : std::optional<std::string>("<read failed: " + text.error() + ">");
}

TEST(StoreWriter, EverythingHandedOverIsInTheFileAfterTheCloseInOrder) {
  TempDir dir;
  {
    Log log;
    log.SetEcho(false);
    auto store = Store::Open(In(dir.path()), log);
    ASSERT_TRUE(store) << store.error();
    for (int i = 1; i <= 200; ++i) {
      ASSERT_TRUE(Save(**store, "level", std::to_string(i)));
      ASSERT_TRUE((*store)->SetPref("counter", i));
      auto id = (*store)->AppendOutbox("t", "progression", "Level " + std::to_string(i), "{}");
      ASSERT_TRUE(id) << id.error();
      EXPECT_EQ(*id, i);
      ASSERT_EQ(Stored(**store, "level"), std::to_string(i)) << "a read sees the text just handed over";
    }
    // No flush: closing the store is a quit.
  }
  Log log;
  log.SetEcho(false);
  auto store = Store::Open(In(dir.path()), log);
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(Stored(**store, "level"), "200");
  auto prefs = (*store)->ReadPrefs();
  ASSERT_TRUE(prefs);
  ASSERT_EQ(prefs->size(), 1u);
  EXPECT_EQ((*prefs)[0].value, 200);
  auto outbox = (*store)->ReadOutbox();
  ASSERT_TRUE(outbox);
  ASSERT_EQ(outbox->size(), 200u);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ((*outbox)[i].id, i + 1);
    EXPECT_EQ((*outbox)[i].name, "Level " + std::to_string(i + 1));
  }
  auto next = (*store)->AppendOutbox("t", "progression", "after", "{}");
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, 201) << "ids go on from the file's";
}

TEST(StoreWriter, ACommitTheFileRefusesIsReportedTriedAgainAndNotLost) {
  TempDir dir;
  Log log;
  log.SetEcho(false);
  log.SetCapture(true);
  auto opened = Store::Open(In(dir.path(), 100), log);
  ASSERT_TRUE(opened) << opened.error();
  Store& store = **opened;
  SaveSystem saves(store, log);
  std::string progress = "old";
  SaveRegistration reg =
      saves.Register("progress", {[&] { return progress; }, [&](std::string_view t) -> Status {
                                    progress = std::string(t);
                                    return {};
                                  },
                                  {}});
  ASSERT_TRUE(saves.SaveNow());
  ASSERT_TRUE(store.Flush());
  {
    // Another program takes the write lock and keeps it past the writer's
    // busy timeout.
    OtherClient holder(dir / "wyrm.db");
    ASSERT_EQ(holder.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    progress = "won level 3";
    ASSERT_TRUE(saves.SaveNow()) << "the frame only hands the save over";
    ASSERT_TRUE(store.SetPref("levelNumberToDisplay", 3));
    // The game reads what it saved at once, whatever the disk is doing.
    progress = "changed since";
    ASSERT_TRUE(saves.ReloadNow());
    EXPECT_EQ(progress, "won level 3");
    EXPECT_EQ(Stored(store, "progress"), "won level 3");

    Status flushed = store.Flush(5000);
    ASSERT_FALSE(flushed) << "a refused commit must not read as saved";
    EXPECT_NE(flushed.error().find("locked"), std::string::npos) << flushed.error();
    auto onDisk = Store::OpenForInspection(dir.path(), 100);
    ASSERT_TRUE(onDisk) << onDisk.error();
    EXPECT_EQ(Stored(**onDisk, "progress"), "old");
    ASSERT_TRUE(holder.Exec("COMMIT") == SQLITE_OK);
  }
  // Once the file is free again the kept writes land, in their order.
  ASSERT_TRUE(store.Flush()) << "the refused save was tried again";
  auto onDisk = Store::OpenForInspection(dir.path());
  ASSERT_TRUE(onDisk) << onDisk.error();
  EXPECT_EQ(Stored(**onDisk, "progress"), "won level 3");
  auto prefs = (*onDisk)->ReadPrefs();
  ASSERT_TRUE(prefs);
  ASSERT_EQ(prefs->size(), 1u);
  EXPECT_EQ((*prefs)[0].value, 3);
}

TEST(StoreWriter, AFailureFoundBetweenFlushesIsLoggedOnce) {
  TempDir dir;
  Log log;
  log.SetEcho(false);
  log.SetCapture(true);
  auto opened = Store::Open(In(dir.path(), 50), log);
  ASSERT_TRUE(opened) << opened.error();
  Store& store = **opened;
  OtherClient holder(dir / "wyrm.db");
  ASSERT_EQ(holder.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  ASSERT_TRUE(Save(store, "k", "v"));
  // Wait for the writer to give up on the lock, as frames would.
  for (int i = 0; i < 400 && log.captured().empty(); ++i) {
    store.ReportWriteFailures(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(log.captured().size(), 1u);
  EXPECT_NE(log.captured()[0].find("not saved"), std::string::npos) << log.captured()[0];
  store.ReportWriteFailures(log);
  EXPECT_EQ(log.captured().size(), 1u) << "each failure is reported once";
  ASSERT_EQ(holder.Exec("COMMIT"), SQLITE_OK);
  EXPECT_TRUE(store.Flush());
}

}  // namespace
}  // namespace wyrm
