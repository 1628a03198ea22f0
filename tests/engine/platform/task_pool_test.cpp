/*
 * Exercises the task pool from the thread that owns it. Run hands a callable to a worker and
 * returns a handle, Pump announces a frame by its number, and Take yields the value or an error.
 * The tests that switch lockstep on can pump the next frame and take results straight away, while
 * the one that switches it off has to keep pumping until the result appears. Each pool is declared
 * after its log, so the log outlives it.
 */
#include "engine/platform/task_pool.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "engine/core/log.h"

namespace wyrm {
namespace {

// Capture keeps the lines in memory, which is what lets a test count them with CountCaptured.
Log QuietLog() {
  Log log;
  log.SetEcho(false);
  log.SetCapture(true);
  return log;
}

TEST(TaskPool, WorkerCountIsTwoAtMostAndOneAtLeast) {
  int n = TaskPool::DefaultWorkerCount();
  EXPECT_GE(n, 1);
  EXPECT_LE(n, 2);
  Log log = QuietLog();
  TaskPool pool(log);
  EXPECT_EQ(pool.workerCount(), n);
}

TEST(TaskPool, ResultIsDeliveredOnTheMainThreadInALaterFrame) {
  Log log = QuietLog();
  TaskPool pool(log, {.workers = 2, .lockstep = true});
  const auto main = std::this_thread::get_id();
  pool.Pump(10);
  // The pair is built on the worker, so it carries that thread's id and its own answer to
  // IsTaskPoolWorker back for comparison.
  auto task = pool.Run([] { return std::make_pair(std::this_thread::get_id(), IsTaskPoolWorker()); });
  EXPECT_FALSE(task.ready()) << "never inside the frame that started it";
  EXPECT_FALSE(IsTaskPoolWorker());
  pool.Pump(10);  // same frame again: still not due
  EXPECT_FALSE(task.ready());
  pool.Pump(11);
  ASSERT_TRUE(task.ready());
  auto r = task.Take();
  ASSERT_TRUE(r) << r.error();
  EXPECT_NE(r->first, main);
  EXPECT_TRUE(r->second);
  EXPECT_FALSE(task.Take()) << "a result is taken once";
  EXPECT_EQ(pool.pendingCount(), 0u);
}

TEST(TaskPool, AThrowingTaskBecomesAnErrorValueAndIsLogged) {
  Log log = QuietLog();
  TaskPool pool(log, {.workers = 1, .lockstep = true});
  auto bad = pool.Run([]() -> int { throw std::runtime_error("no names in region"); });
  // An int has no what() text to pass on, so only the failure itself is checked below.
  auto weird = pool.Run([]() -> int { throw 42; });
  auto good = pool.Run([] { return 7; });
  auto voidTask = pool.Run([] {});
  pool.Pump(1);
  auto r = bad.Take();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("no names in region"), std::string::npos) << r.error();
  EXPECT_FALSE(weird.Take());
  EXPECT_EQ(*good.Take(), 7) << "one failure does not stop the pool";
  EXPECT_TRUE(voidTask.Take());
  // Two of the four tasks throw, hence two lines.
  EXPECT_EQ(log.CountCaptured("task failed"), 2);
}

TEST(TaskPool, WithoutLockstepTheMainThreadNeverWaits) {
  Log log = QuietLog();
  TaskPool pool(log, {.workers = 1, .lockstep = false});
  std::promise<void> release;
  auto gate = release.get_future().share();
  auto task = pool.Run([gate] {
    gate.wait();
    return 5;
  });
  pool.Pump(1);
  // A pool in lockstep would hang here: the gate is opened further down by this same thread.
  pool.Pump(2);
  EXPECT_FALSE(task.ready());
  release.set_value();
  for (int64_t frame = 3; !task.ready(); ++frame) {
    std::this_thread::yield();
    pool.Pump(frame);
  }
  EXPECT_EQ(*task.Take(), 5);
}

TEST(TaskPool, ShutdownCancelsQueuedWorkAndJoins) {
  Log log = QuietLog();
  TaskPool pool(log, {.workers = 1});
  std::promise<void> started, release;
  auto gate = release.get_future().share();
  auto running = pool.Run([&started, gate] {
    started.set_value();
    gate.wait();
    return 1;
  });
  // Once the only worker is known to be busy, the tasks added next must stay queued. Without this
  // wait the first task might itself still be queued and be cancelled.
  started.get_future().wait();
  std::atomic<int> ran{0};
  std::vector<Task<void>> queued;
  for (int i = 0; i < 3; ++i) queued.push_back(pool.Run([&ran] { ++ran; }));

  // Let the running task finish a while after Shutdown has emptied the queue.
  std::thread releaser([&release] {
    // Opening the gate before Shutdown has cleared the queue would let the worker pick up queued
    // tasks, and `ran` would not stay 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.set_value();
  });
  pool.Shutdown();
  releaser.join();

  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(*running.Take(), 1) << "running work finishes";
  for (auto& t : queued) {
    ASSERT_TRUE(t.ready());
    auto r = t.Take();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("cancelled"), std::string::npos);
  }
  EXPECT_EQ(pool.workerCount(), 0);

  // After Shutdown a task is ready without a Pump, and holds an error.
  auto late = pool.Run([] { return 3; });
  ASSERT_TRUE(late.ready());
  EXPECT_FALSE(late.Take());
}

TEST(TaskPool, ManyTasksEachGetTheirOwnResult) {
  Log log = QuietLog();
  TaskPool pool(log, {.workers = 2, .lockstep = true});
  std::vector<Task<std::vector<int>>> tasks;
  for (int i = 0; i < 64; ++i) {
    tasks.push_back(pool.Run([i] { return std::vector<int>(static_cast<size_t>(i), i); }));
  }
  pool.Pump(1);
  for (int i = 0; i < 64; ++i) {
    auto r = tasks[static_cast<size_t>(i)].Take();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), static_cast<size_t>(i));
  }
}

}  // namespace
}  // namespace wyrm
