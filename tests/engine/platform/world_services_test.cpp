/*
 * Runs the platform services inside a test World, with a real store in a temporary directory. One
 * group of tests covers installing: a single set per World, one World at a time on a data
 * directory, and preferences that outlast their World. Another starts routines that await pool
 * tasks and steps frames to see when, where and with what they resume. The last loads a scene
 * twice, so that text saved by the first copy reaches the second.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "engine/platform/analytics.h"
#include "engine/platform/preferences.h"
#include "engine/platform/save_system.h"
#include "engine/platform/services.h"
#include "engine/platform/social.h"
#include "engine/platform/store.h"
#include "engine/platform/task_pool.h"
#include "tests/engine/platform/temp_dir.h"
#include "tests/support/test_world.h"

namespace wyrm {
namespace {

using test::TempDir;
using test::TestWorld;

// A savable behaviour: registers in Awake, its registration ends with it.
class BoardSavable : public Behaviour {
  WYRM_BEHAVIOUR(BoardSavable, Behaviour)
 public:
  std::string cards = "first run";
  bool loaded = false;
  SaveRegistration registration;

  void Awake() override {
    // The service pointer is used unchecked, so the platform services must be installed before a
    // scene with this behaviour wakes. The callbacks capture `this`, which is why the registration
    // is a member and ends with the object.
    registration = world().FindService<SaveSystem>()->Register(
        "leaderboard", {[this] { return cards; },
                        [this](std::string_view t) -> Status {
                          cards = t;
                          loaded = true;
                          return {};
                        },
                        {}});
  }
};

class Waiter : public Behaviour {
  WYRM_BEHAVIOUR(Waiter, Behaviour)
 public:
  // -1 means not resumed yet.
  int64_t resumedFrame = -1;
  std::thread::id resumedOn;
  std::string outcome;
};

void RegisterTypes(TypeRegistry& r) { r.Add<BoardSavable>(); }

struct Fixture {
  TempDir dir;
  // Declared after `dir`, so the World is destroyed, and its store with it, before the directory
  // is removed. It also takes the directory as its root, which is how `board.json` is found by its
  // bare name.
  TestWorld tw{RegisterTypes, dir.path()};
  Fixture() {
    test::WriteFile(dir / "board.json", R"({"objects":[{"name":"Board","behaviours":[{"type":"BoardSavable"}]}]})");
    Status s = InstallPlatformServices(*tw, {.dataDir = dir.path() / "data"});
    EXPECT_TRUE(s) << s.error();
  }
  TaskPool& pool() { return *tw->FindService<TaskPool>(); }
};

TEST(PlatformServices, InstallsEveryServiceOnceAndRefusesASecondGame) {
  Fixture f;
  World& w = *f.tw;
  EXPECT_NE(w.FindService<Store>(), nullptr);
  EXPECT_NE(w.FindService<Preferences>(), nullptr);
  EXPECT_NE(w.FindService<SaveSystem>(), nullptr);
  EXPECT_NE(w.FindService<TaskPool>(), nullptr);
  EXPECT_NE(w.FindService<Analytics>(), nullptr);
  EXPECT_NE(w.FindService<Social>(), nullptr);
  EXPECT_EQ(w.FindService<Store>()->path(), f.dir / "data" / "wyrm.db");
  // A second install into the same World is refused as well.
  EXPECT_FALSE(InstallPlatformServices(w, {.dataDir = f.dir.path() / "data"}));

  TestWorld other;
  Status s = InstallPlatformServices(*other, {.dataDir = f.dir.path() / "data"});
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().find("already running"), std::string::npos) << s.error();
  // A refused install leaves no services behind in the World.
  EXPECT_EQ(other->FindService<Preferences>(), nullptr);
}

TEST(PlatformServices, PreferencesPersistAcrossWorlds) {
  TempDir dir;
  {
    // This World must end before the next one installs, because a data directory serves one game
    // at a time.
    TestWorld tw;
    ASSERT_TRUE(InstallPlatformServices(*tw, {.dataDir = dir.path()}));
    ASSERT_TRUE(tw->FindService<Preferences>()->SetInt("levelNumberToDisplay", 3));
  }
  TestWorld tw;
  ASSERT_TRUE(InstallPlatformServices(*tw, {.dataDir = dir.path()}));
  EXPECT_EQ(tw->FindService<Preferences>()->GetInt("levelNumberToDisplay"), 3);
}

TEST(PlatformServices, ARoutineResumesOnTheMainThreadTheFrameAfterRun) {
  Fixture f;
  Waiter* w = f.tw->CreateObject("w").AddComponent<Waiter>();
  const auto main = std::this_thread::get_id();
  f.tw.Frames(2);
  int64_t startedAt = f.tw->time().frameCount;
  // The routine takes what it needs as parameters, which a coroutine keeps in its own frame.
  // Captures would stay in the lambda object, which would then have to outlive the routine.
  auto body = [](Waiter* self, TaskPool& pool) -> Routine {
    auto r = co_await pool.Run([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // longer than nothing: lockstep must wait
      return std::string("cards");
    });
    self->resumedFrame = self->world().time().frameCount;
    self->resumedOn = std::this_thread::get_id();
    self->outcome = r ? *r : "error: " + r.error();
  };
  w->StartRoutine(body(w, f.pool()));
  EXPECT_EQ(w->resumedFrame, -1);
  f.tw.Frames(1);
  EXPECT_EQ(w->resumedFrame, startedAt + 1);
  EXPECT_EQ(w->resumedOn, main);
  EXPECT_EQ(w->outcome, "cards");
}

TEST(PlatformServices, AWorkerExceptionReachesTheRoutineAsAnError) {
  Fixture f;
  Waiter* w = f.tw->CreateObject("w").AddComponent<Waiter>();
  auto body = [](Waiter* self, TaskPool& pool) -> Routine {
    // The callable returns nothing, so the awaited result is a plain Status, and the exception's
    // text arrives as its error.
    Status r = co_await pool.Run([] { throw std::runtime_error("empty name list"); });
    self->outcome = r ? "ok" : r.error();
    self->resumedFrame = self->world().time().frameCount;
  };
  w->StartRoutine(body(w, f.pool()));
  f.tw.Frames(2);
  EXPECT_NE(w->outcome.find("empty name list"), std::string::npos) << w->outcome;
  EXPECT_EQ(f.tw->log().CountCaptured("empty name list"), 1);
  f.tw.Frames(1);  // the game goes on
}

TEST(PlatformServices, AWaitingRoutineWhoseOwnerIsDestroyedJustEnds) {
  Fixture f;
  Waiter* w = f.tw->CreateObject("w").AddComponent<Waiter>();
  std::atomic<bool> ran{false};
  auto body = [](Waiter* self, TaskPool& pool, std::atomic<bool>& ran) -> Routine {
    auto r = co_await pool.Run([&ran] {
      ran = true;
      return 1;
    });
    self->outcome = "resumed";
  };
  w->StartRoutine(body(w, f.pool(), ran));
  // The owner goes while its routine still waits. The task runs to its end all the same and leaves
  // the pool, but nothing below may read `w`.
  f.tw->Destroy(w->gameObject());
  f.tw.Frames(3);
  EXPECT_TRUE(ran);
  EXPECT_EQ(f.pool().pendingCount(), 0u);
}

TEST(PlatformServices, ASceneUnloadSavesAndTheNextSceneGetsTheText) {
  Fixture f;
  ASSERT_TRUE(f.tw->scenes().LoadSceneFile("board.json"));
  auto* board = f.tw->FindObjectOfType<BoardSavable>();
  ASSERT_NE(board, nullptr);
  EXPECT_FALSE(board->loaded) << "first run: nothing stored";
  // Changed only in memory: the text reaches the store when the unload calls the save callback.
  board->cards = "eight generated cards";
  f.tw.Frames(1);

  ASSERT_TRUE(f.tw->scenes().LoadSceneFile("board.json"));  // the level reload
  f.tw.Frames(1);
  // Looked up afresh, because the reload destroyed the object behind `board`.
  auto* again = f.tw->FindObjectOfType<BoardSavable>();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->loaded);
  EXPECT_EQ(again->cards, "eight generated cards");
  auto stored = f.tw->FindService<SaveSystem>()->StoredText("leaderboard");
  // There are two layers to check: whether the read worked, and whether any text was stored.
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ(**stored, "eight generated cards");
}

}  // namespace
}  // namespace wyrm
