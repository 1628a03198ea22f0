/*
 * Runs submitted functions on worker threads and hands their results back on the main thread.
 * Submit normally puts a task both in the locked queue, which workers drain, and in the pending
 * list, which only the main thread touches. A worker sets finished; Pump or Shutdown then sets
 * delivered, which is what a waiting routine sees.
 */
#include "engine/platform/task_pool.h"

#include <algorithm>

#include "engine/core/assert.h"
#include "engine/core/log.h"

namespace wyrm {

namespace {
thread_local bool t_onWorker = false;
}  // namespace

bool IsTaskPoolWorker() { return t_onWorker; }

int TaskPool::DefaultWorkerCount() {
  // hardware_concurrency may return 0 when the count is unknown; min then gives -1 and max lifts
  // it to 1. Four cores give 2 workers.
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(1, std::min(2, cores - 1));
}

TaskPool::TaskPool(Log& log, const TaskPoolDesc& desc) : _log(log), _desc(desc) {
  int n = desc.workers > 0 ? desc.workers : DefaultWorkerCount();
  _threads.reserve(n);
  // Started in the body, once the mutex, queue and condition variables declared after _threads
  // exist, since WorkerLoop uses them at once.
  for (int i = 0; i < n; ++i) _threads.emplace_back([this] { WorkerLoop(); });
}

TaskPool::~TaskPool() { Shutdown(); }

void TaskPool::Submit(std::shared_ptr<detail::TaskStateBase> state) {
  WYRM_ASSERT(!t_onWorker, "TaskPool::Run called from a worker; start tasks from the main thread");
  state->submitFrame = _frame;
  if (_shutDown) {
    state->failed = true;
    state->error = "task: the task pool is shut down";
    state->finished.store(true, std::memory_order_release);
    Deliver(*state);
    return;
  }
  _pending.push_back(state);
  {
    std::lock_guard lock(_mutex);
    _queue.push_back(std::move(state));
  }
  _wake.notify_one();
}

void TaskPool::WorkerLoop() {
  t_onWorker = true;
  for (;;) {
    std::shared_ptr<detail::TaskStateBase> s;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [&] { return _stop || !_queue.empty(); });
      if (_queue.empty()) return;  // stopping
      s = std::move(_queue.front());
      _queue.pop_front();
    }
    try {
      s->work();
    } catch (const std::exception& e) {
      s->failed = true;
      s->error = std::string("task failed: ") + e.what();
    } catch (...) {
      s->failed = true;
      s->error = "task failed: unknown exception";
    }
    s->work = nullptr;  // captured data dies on the worker, not later on the main thread mid-frame
    {
      // Storing under the mutex keeps a lockstep Pump from missing the wake-up between its check
      // and its sleep.
      std::lock_guard lock(_mutex);
      s->finished.store(true, std::memory_order_release);
    }
    _done.notify_all();
  }
}

void TaskPool::Deliver(detail::TaskStateBase& s) {
  if (s.failed) _log.Error("{}", s.error);
  s.delivered->store(true, std::memory_order_release);
}

void TaskPool::Pump(int64_t frame) {
  WYRM_ASSERT(!t_onWorker, "TaskPool::Pump called from a worker");
  _frame = frame;
  if (_pending.empty()) return;
  size_t kept = 0;
  for (size_t i = 0; i < _pending.size(); ++i) {
    auto& s = _pending[i];
    // A task submitted after Pump(10) is delivered by Pump(11) at the earliest, even if it
    // finishes at once.
    bool due = s->submitFrame < frame;
    if (due && _desc.lockstep && !s->finished.load(std::memory_order_acquire)) {
      std::unique_lock lock(_mutex);
      _done.wait(lock, [&] { return s->finished.load(std::memory_order_acquire); });
    }
    if (due && s->finished.load(std::memory_order_acquire)) {
      Deliver(*s);
    } else {
      // Closes the gaps in place and keeps submission order: if only the second of three stays, it
      // moves to index 0 and the list shrinks to 1.
      _pending[kept++] = std::move(s);
    }
  }
  _pending.resize(kept);
}

void TaskPool::Shutdown() {
  if (_shutDown) return;
  _shutDown = true;
  size_t cancelled = 0;
  {
    std::lock_guard lock(_mutex);
    _stop = true;
    for (auto& s : _queue) {
      s->failed = true;
      s->cancelled = true;
      s->error = "task: cancelled, the task pool shut down";
      s->finished.store(true, std::memory_order_release);
      ++cancelled;
    }
    _queue.clear();
  }
  _wake.notify_all();
  // Joined without the mutex, which workers need to finish. Afterwards each pending task is either
  // cancelled or has run, so all can be delivered below.
  for (auto& t : _threads) t.join();
  _threads.clear();
  if (cancelled) _log.Info("task pool: cancelled {} queued task(s) at shutdown", cancelled);
  for (auto& s : _pending) {
    // Cancelled tasks are expected at shutdown: only real failures are logged.
    if (s->cancelled) {
      s->delivered->store(true, std::memory_order_release);
    } else {
      Deliver(*s);
    }
  }
  _pending.clear();
}

}  // namespace wyrm
