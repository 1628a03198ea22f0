// A writer process killed with SIGKILL at random points never leaves a
// damaged store or loses a committed write.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "engine/core/log.h"
#include "engine/platform/analytics.h"
#include "engine/platform/preferences.h"
#include "engine/platform/store.h"
#include "tests/engine/platform/temp_dir.h"
#include "tests/support/kill_harness.h"

namespace wyrm {
namespace {

// Child: counts up in a preference and logs one analytics event per step,
// reporting each value only after the store's flush says it committed ('P'
// the preference, 'A' the event).
[[noreturn]] void Writer(const std::filesystem::path& dir, const test::KillReporter& report) {
  Log log;
  log.SetEcho(false);
  StoreOptions o;
  o.dataDir = dir;
  auto store = Store::Open(o, log);
  if (!store || (*store)->keptAside()) _exit(3);
  auto prefs = Preferences::Load(**store, log);
  if (!prefs) _exit(4);
  Analytics analytics(**store, log);
  for (;;) {
    int v = (*prefs)->GetInt("counter") + 1;
    if (!(*prefs)->SetInt("counter", v) || !(*store)->Flush()) _exit(5);
    report.Send('P', v);
    if (!analytics.Progression(ProgressionStatus::Start, "Level " + std::to_string(v)) || !(*store)->Flush()) _exit(6);
    report.Send('A', v);
  }
}

TEST(StoreUnderKill, EveryKillLeavesAStoreWithTheCommittedValues) {
  test::TempDir dir;
  std::mt19937 rng(20240102);
  constexpr int kRounds = 220;

  int32_t lastCommitted = 0;  // highest counter value a writer reported
  std::set<int32_t> reportedEvents;
  for (int round = 0; round < kRounds; ++round) {
    // Most rounds kill among the writes, whatever the machine's load; the
    // rest kill at any moment, opening included.
    auto killed = test::RunAndKill([&](const test::KillReporter& r) { Writer(dir.path(), r); }, rng, 6000,
                                   round % 4 != 0);
    ASSERT_TRUE(killed.killedBySignal) << "round " << round << ": writer exited by itself with " << killed.exitCode;
    for (const test::KillReport& r : killed.reports) {
      if (r.kind == 'P') lastCommitted = std::max(lastCommitted, r.value);
      if (r.kind == 'A') reportedEvents.insert(r.value);
    }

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
}

}  // namespace
}  // namespace wyrm
