// The task pool: a few worker threads for work that would stall a frame.
// `co_await pool.Run(fn)` in a routine runs fn on a worker and resumes the
// routine on the main thread in a later frame, with fn's result or the error
// it threw. Worker code must not touch scene objects, the World or its
// services: it gets plain data in, returns plain data out.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/result.h"
#include "engine/scene/routine.h"

namespace wyrm {

class Log;

/// True on a task-pool worker thread. Main-thread-only code asserts on it.
bool IsTaskPoolWorker();

struct TaskPoolDesc {
  /// 0: min(2, cores - 1), at least 1.
  int workers = 0;
  /// Each frame's pump waits for the tasks started in earlier frames, so a
  /// continuation always resumes in the frame after its Run: headless runs
  /// and replays repeat exactly. Off, a task resumes in the first frame
  /// after it finishes and the main thread never waits.
  bool lockstep = false;
};

namespace detail {
struct TaskStateBase {
  std::atomic<bool> finished{false};  // worker wrote the result
  // Set on the main thread by the pump; what the awaiting routine waits on.
  std::shared_ptr<std::atomic<bool>> delivered = std::make_shared<std::atomic<bool>>(false);
  int64_t submitFrame = 0;
  bool failed = false;
  bool cancelled = false;  // dropped from the queue at shutdown
  std::string error;
  std::function<void()> work;  // fills the result; may throw
};
template <class T>
struct TaskState : TaskStateBase {
  std::optional<T> value;
};
template <>
struct TaskState<void> : TaskStateBase {};
}  // namespace detail

/// The awaitable handle of one submitted function. co_await it once, in a
/// routine; or poll `ready()` and `Take()` on the main thread.
template <class T>
class Task {
 public:
  using ResultType = std::conditional_t<std::is_void_v<T>, Status, Result<T>>;

  Task() = default;
  explicit Task(std::shared_ptr<detail::TaskState<T>> s) : _s(std::move(s)) {}

  bool valid() const { return _s != nullptr; }
  /// Delivered to the main thread (by the pool's pump).
  bool ready() const { return _s && _s->delivered->load(std::memory_order_acquire); }

  /// The result; call once, after ready().
  ResultType Take() {
    if (!_s) return MakeError("task: empty task handle");
    if (!ready()) return MakeError("task: result taken before it was delivered");
    if (_s->failed) return MakeError(_s->error);
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      if (!_s->value) return MakeError("task: result already taken");
      T v = std::move(*_s->value);
      _s->value.reset();
      return ResultType(std::move(v));
    }
  }

  bool await_ready() const noexcept { return !_s || ready(); }
  void await_suspend(Routine::Handle h) noexcept {
    h.promise().wait = WaitKind::Flag;
    h.promise().flag = _s->delivered;
  }
  ResultType await_resume() { return Take(); }

 private:
  std::shared_ptr<detail::TaskState<T>> _s;
};

class TaskPool {
 public:
  TaskPool(Log& log, const TaskPoolDesc& desc = {});
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  static int DefaultWorkerCount();
  int workerCount() const { return static_cast<int>(_threads.size()); }

  /// Queues fn for a worker. fn runs on another thread: plain data only.
  template <class F>
  auto Run(F fn) -> Task<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    auto state = std::make_shared<detail::TaskState<R>>();
    detail::TaskState<R>* raw = state.get();
    state->work = [raw, fn = std::move(fn)]() mutable {
      if constexpr (std::is_void_v<R>) {
        (void)raw;  // only a value needs somewhere to go
        fn();
      } else {
        raw->value.emplace(fn());
      }
    };
    Submit(state);
    return Task<R>(std::move(state));
  }

  /// Main thread, once per frame: delivers finished tasks started before
  /// `frame` (logging failures) so their routines resume this frame.
  void Pump(int64_t frame);

  /// Cancels queued work (delivered as errors), waits for running work and
  /// joins the workers. Later Runs fail at once. Called by the destructor.
  void Shutdown();

  /// Tasks submitted and not yet delivered.
  size_t pendingCount() const { return _pending.size(); }

 private:
  void Submit(std::shared_ptr<detail::TaskStateBase> state);
  void WorkerLoop();
  void Deliver(detail::TaskStateBase& s);

  Log& _log;
  TaskPoolDesc _desc;
  std::vector<std::thread> _threads;
  std::mutex _mutex;
  std::condition_variable _wake;  // workers: work queued or stop
  std::condition_variable _done;  // main thread: a task finished
  std::deque<std::shared_ptr<detail::TaskStateBase>> _queue;
  bool _stop = false;
  // Main thread only.
  std::vector<std::shared_ptr<detail::TaskStateBase>> _pending;
  int64_t _frame = 0;
  bool _shutDown = false;
};

}  // namespace wyrm
