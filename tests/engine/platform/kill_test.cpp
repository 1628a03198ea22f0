// A writer process killed with SIGKILL at random points never leaves a
// damaged store or loses a committed write.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <set>

#include "engine/core/log.h"
#include "engine/platform/analytics.h"
#include "engine/platform/preferences.h"
#include "engine/platform/store.h"
#include "tests/engine/platform/temp_dir.h"

namespace wyrm {
namespace {

struct Report {
  char kind;  // 'P' preference committed, 'A' outbox event committed, 'O' store open
  int32_t value;
};

void Send(int fd, char kind, int32_t value) {
  Report r{kind, value};
  [[maybe_unused]] ssize_t n = ::write(fd, &r, sizeof r);  // atomic: smaller than PIPE_BUF
}

// Child: counts up in a preference and logs one analytics event per step,
// reporting each value only after its transaction committed.
[[noreturn]] void Writer(const std::filesystem::path& dir, int fd) {
  Log log;
  log.SetEcho(false);
  StoreOptions o;
  o.dataDir = dir;
  auto store = Store::Open(o, log);
  if (!store || (*store)->keptAside()) _exit(3);
  auto prefs = Preferences::Load(**store, log);
  if (!prefs) _exit(4);
  Analytics analytics(**store, log);
  Send(fd, 'O', 0);
  for (;;) {
    int v = (*prefs)->GetInt("counter") + 1;
    if (!(*prefs)->SetInt("counter", v)) _exit(5);
    Send(fd, 'P', v);
    if (!analytics.Progression(ProgressionStatus::Start, "Level " + std::to_string(v))) _exit(6);
    Send(fd, 'A', v);
  }
}

TEST(StoreUnderKill, EveryKillLeavesAStoreWithTheCommittedValues) {
  test::TempDir dir;
  std::mt19937 rng(20240102);
  std::uniform_int_distribution<int> delayUs(0, 6000);
  constexpr int kRounds = 220;

  int32_t lastCommitted = 0;  // highest counter value a writer reported
  int roundsWithWrites = 0;
  std::set<int32_t> reportedEvents;
  for (int round = 0; round < kRounds; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      Writer(dir.path(), fds[1]);
    }
    ::close(fds[1]);
    // Most rounds wait for the store to open first, so on a loaded machine
    // the kills still land among the writes; the rest kill at any moment.
    if (round % 4 != 0) {
      pollfd p{fds[0], POLLIN, 0};
      ::poll(&p, 1, 5000);
    }
    ::usleep(static_cast<useconds_t>(delayUs(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": writer exited by itself with "
                                     << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);

    Report r;
    bool wrote = false;
    while (::read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) {
      if (r.kind == 'P') {
        lastCommitted = std::max(lastCommitted, r.value);
        wrote = true;
      }
      if (r.kind == 'A') reportedEvents.insert(r.value);
    }
    ::close(fds[0]);
    roundsWithWrites += wrote;

    Log log;
    log.SetEcho(false);
    StoreOptions o;
    o.dataDir = dir.path();
    auto store = Store::Open(o, log);
    ASSERT_TRUE(store) << "round " << round << ": " << store.error();
    ASSERT_FALSE((*store)->keptAside()) << "round " << round << ": a kill damaged the store";
    auto check = (*store)->IntegrityCheck();
    ASSERT_TRUE(check);
    ASSERT_EQ(*check, "ok") << "round " << round;

    auto prefs = Preferences::Load(**store, log);
    ASSERT_TRUE(prefs);
    int stored = (*prefs)->GetInt("counter");
    // The value reported last, or the one whose commit the kill interrupted
    // after it reached the disk but before it was reported.
    ASSERT_GE(stored, lastCommitted) << "round " << round << ": a committed write was lost";
    ASSERT_LE(stored, lastCommitted + 1) << "round " << round;
    lastCommitted = stored;

    auto outbox = (*store)->ReadOutbox();
    ASSERT_TRUE(outbox);
    std::set<std::string> names;
    for (auto& e : *outbox) names.insert(e.name);
    for (int32_t v : reportedEvents) {
      ASSERT_TRUE(names.count("Level " + std::to_string(v))) << "round " << round << ": event " << v << " lost";
    }
  }
  // The kills must land among the writes, not only before the first one.
  EXPECT_GE(roundsWithWrites, kRounds / 4);
  EXPECT_GT(lastCommitted, kRounds);
}

}  // namespace
}  // namespace wyrm
