// The store beside other programs and in places it cannot write: a lock held
// by another SQLite client is not damage, committed progress does not live
// only in the -wal, and a read-only file or directory is refused (or read)
// without leaving side files behind.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "engine/core/log.h"
#include "engine/platform/preferences.h"
#include "engine/platform/store.h"
#include "tests/engine/platform/other_client.h"
#include "tests/engine/platform/temp_dir.h"

namespace wyrm {
namespace {

namespace fs = std::filesystem;
using test::OtherClient;
using test::ReadFile;
using test::TempDir;

Log QuietLog() {
  Log log;
  log.SetEcho(false);
  log.SetCapture(true);
  return log;
}

StoreOptions In(const fs::path& dir, int busyTimeoutMs = 2000) {
  StoreOptions o;
  o.dataDir = dir;
  o.busyTimeoutMs = busyTimeoutMs;
  o.utcNow = [] { return std::string("20240102T030405Z"); };
  return o;
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// A store holding "levelNumberToDisplay" = value, closed.
void MakeStore(const fs::path& dir, int value) {
  Log log = QuietLog();
  auto store = Store::Open(In(dir), log);
  ASSERT_TRUE(store) << store.error();
  ASSERT_TRUE((*store)->SetPref("levelNumberToDisplay", value));
}

std::optional<int64_t> StoredDisplay(Store& store) {
  auto rows = store.ReadPrefs();
  if (!rows) return std::nullopt;
  for (auto& r : *rows)
    if (r.key == "levelNumberToDisplay") return r.value;
  return std::nullopt;
}

TEST(StoreSharing, AStoreLockedByAnotherClientIsRefusedAndLeftWhereItIs) {
  TempDir dir;
  MakeStore(dir.path(), 10);
  const std::string before = ReadFile(dir / "wyrm.db");
  {
    // The sqlite3 shell's way of keeping a file to itself.
    OtherClient holder(dir / "wyrm.db");
    ASSERT_EQ(holder.Exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;"), SQLITE_OK);

    Log log = QuietLog();
    auto game = Store::Open(In(dir.path(), 200), log);
    ASSERT_FALSE(game) << "a locked store must not open as a fresh one";
    EXPECT_NE(game.error().find("locked"), std::string::npos) << game.error();
    EXPECT_NE(game.error().find((dir / "wyrm.db").string()), std::string::npos) << game.error();
    auto tool = Store::OpenForInspection(dir.path(), 200);
    ASSERT_FALSE(tool);
    EXPECT_NE(tool.error().find("locked"), std::string::npos) << tool.error();
    for (const std::string& name : Names(dir.path())) {
      EXPECT_EQ(name.find("damaged"), std::string::npos) << name << " was kept aside";
    }
    EXPECT_TRUE(log.captured().empty());
  }
  EXPECT_EQ(ReadFile(dir / "wyrm.db"), before);
  Log log = QuietLog();
  auto store = Store::Open(In(dir.path()), log);
  ASSERT_TRUE(store) << store.error();
  EXPECT_FALSE((*store)->keptAside());
  EXPECT_EQ(StoredDisplay(**store), 10) << "the player's progress is still there once the lock is gone";
}

// Flips `count` bytes in the middle of the frames of a -wal (after its
// 32-byte header); false when there is no frame to damage.
bool FlipWalBytes(const fs::path& wal, size_t count) {
  std::string bytes = ReadFile(wal);
  if (bytes.size() < 32 + 24 + count) return false;
  size_t at = 32 + (bytes.size() - 32) / 2;
  for (size_t i = 0; i < count && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<char>(~bytes[at + i]);
  test::WriteFile(wal, bytes);
  return true;
}

TEST(StoreSharing, ADamagedWalAfterAKillCannotTakeCommittedProgressBack) {
  TempDir dir;
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The game wins ten levels, one commit each, and is killed: nothing
    // closes the store, so whatever the -wal holds stays there.
    Log log = QuietLog();
    auto store = Store::Open(In(dir.path()), log);
    if (!store) _exit(2);
    for (int v = 1; v <= 10; ++v)
      if (!(*store)->SetPref("levelNumberToDisplay", v)) _exit(3);
    _exit((*store)->WaitForCheckpoint(20000) ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  FlipWalBytes(dir / "wyrm.db-wal", 64);

  Log log = QuietLog();
  auto store = Store::Open(In(dir.path()), log);
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(StoredDisplay(**store), 10);
}

TEST(StoreSharing, InspectionNeverCheckpointsRewritesOrDeletes) {
  TempDir dir;
  MakeStore(dir.path(), 3);
  // Another client commits into the -wal and dies before any checkpoint.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open((dir / "wyrm.db").c_str(), &db) != SQLITE_OK) _exit(2);
    sqlite3_wal_autocheckpoint(db, 0);
    int rc = sqlite3_exec(db, "UPDATE prefs SET value = 7 WHERE key = 'levelNumberToDisplay'", nullptr, nullptr,
                          nullptr);
    _exit(rc == SQLITE_OK ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string db = ReadFile(dir / "wyrm.db"), wal = ReadFile(dir / "wyrm.db-wal");
  ASSERT_GT(wal.size(), 32u);
  {
    auto tool = Store::OpenForInspection(dir.path());
    ASSERT_TRUE(tool) << tool.error();
    EXPECT_EQ(StoredDisplay(**tool), 7);
    EXPECT_FALSE((*tool)->SetPref("x", 1));
  }
  EXPECT_EQ(ReadFile(dir / "wyrm.db"), db);
  ASSERT_TRUE(fs::exists(dir / "wyrm.db-wal")) << "the reader deleted the -wal";
  EXPECT_EQ(ReadFile(dir / "wyrm.db-wal"), wal);
}

// Runs `fn` in a child process that cannot override file permissions (as
// nobody when the test runs as root, as CI does), so a chmod'ed file is
// really read-only for it. Returns what `fn` returned: empty when it held.
std::string Unprivileged(const std::function<std::string()>& fn) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      out = "cannot drop root";
    } else {
      out = fn();
    }
    [[maybe_unused]] ssize_t n = ::write(fds[1], out.data(), out.size());
    _exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "the child died: " + out;
  return out;
}

TEST(StoreSharing, AReadOnlyStoreOrDirectoryIsRefusedOrReadWithoutSideFiles) {
  struct Case {
    const char* name;
    mode_t dirMode, fileMode;
  } cases[] = {
      {"read-only directory", 0555, 0644},
      {"read-only store", 0755, 0444},
      {"both", 0555, 0444},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir scratch;
    ::chmod(scratch.path().c_str(), 0755);  // the unprivileged child must get in
    const fs::path dir = scratch / "data";
    fs::create_directories(dir);
    MakeStore(dir, 6);
    ASSERT_EQ(::chmod((dir / "wyrm.db").c_str(), c.fileMode), 0);
    ASSERT_EQ(::chmod(dir.c_str(), c.dirMode), 0);
    const std::set<std::string> files = Names(dir);

    std::string held = Unprivileged([&]() -> std::string {
      Log log = QuietLog();
      auto refused = Store::Open(In(dir), log);
      if (refused) return "a store that cannot be written opened for writing";
      if (refused.error().find("cannot save progress") == std::string::npos) return "unclear: " + refused.error();
      StoreOptions o = In(dir);
      o.allowReadOnly = true;
      auto store = Store::Open(o, log);
      if (!store) return "read-only open failed: " + store.error();
      if (!(*store)->readOnly()) return "not marked read-only";
      if (StoredDisplay(**store) != 6) return "the stored progress is not read";
      Status w = (*store)->SetPref("levelNumberToDisplay", 7);
      if (w || w.error().find("not saved") == std::string::npos) return "a write did not say it was not saved";
      return {};
    });
    EXPECT_EQ(held, "");
    EXPECT_EQ(Names(dir), files) << "side files were left behind";

    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir / "wyrm.db").c_str(), 0644), 0);
    Log log = QuietLog();
    auto store = Store::Open(In(dir), log);
    ASSERT_TRUE(store) << store.error();
    EXPECT_TRUE((*store)->SetPref("levelNumberToDisplay", 8));
  }
}

TEST(StoreSharing, SideFilesTakeTheStoresModeAgain) {
  TempDir dir;
  MakeStore(dir.path(), 1);
  // As a read-only run of an earlier build left them.
  for (const char* side : {"wyrm.db-wal", "wyrm.db-shm"}) {
    test::WriteFile(dir / side, "");
    ASSERT_EQ(::chmod((dir / side).c_str(), 0444), 0);
  }
  ASSERT_EQ(::chmod((dir / "wyrm.db").c_str(), 0640), 0);
  Log log = QuietLog();
  auto store = Store::Open(In(dir.path()), log);
  ASSERT_TRUE(store) << store.error();
  ASSERT_TRUE((*store)->SetPref("levelNumberToDisplay", 2));
  for (const char* side : {"wyrm.db-wal", "wyrm.db-shm"}) {
    struct stat st{};
    ASSERT_EQ(::stat((dir / side).c_str(), &st), 0) << side;
    EXPECT_EQ(st.st_mode & 0777, 0640u) << side;
  }
}

}  // namespace
}  // namespace wyrm
