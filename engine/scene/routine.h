// Routines: C++20 coroutines that run across frames. Starting one runs it at
// once to its first wait; it can wait seconds of game time (0 s = next
// frame), one frame, the end of the frame, a fixed step, another routine, a
// condition or a flag set by another thread. Its owner's deactivation or
// destruction ends it. While the time scale is 0 only end-of-frame waits
// come (a paused game holds its sequences).
#pragma once

#include <atomic>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/id.h"
#include "engine/core/id_pool.h"
#include "engine/core/inline_function.h"
#include "engine/scene/fwd.h"
#include "engine/scene/handle.h"

namespace wyrm {

enum class WaitKind : uint8_t { None, Seconds, NextFrame, EndOfFrame, FixedStep, Condition, Flag, Routine };

namespace detail {
// Coroutine frames come from the block pool, so a routine started
// mid-level reuses a frame instead of allocating one.
void* AllocateRoutineFrame(size_t size);
void FreeRoutineFrame(void* frame, size_t size) noexcept;
}  // namespace detail

class Routine {
 public:
  struct promise_type {
    RoutineScheduler* scheduler = nullptr;
    RoutineHandle self;
    WaitKind wait = WaitKind::None;
    float seconds = 0;
    InlineFunction<bool()> condition;
    std::shared_ptr<const std::atomic<bool>> flag;
    RoutineHandle waitFor;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
    // Sized pair, so the frame goes back to the list it came from.
    static void* operator new(size_t size) { return detail::AllocateRoutineFrame(size); }
    static void operator delete(void* frame, size_t size) noexcept { detail::FreeRoutineFrame(frame, size); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : _h(h) {}
  Routine(Routine&& o) noexcept : _h(std::exchange(o._h, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      _h = std::exchange(o._h, {});
    }
    return *this;
  }
  ~Routine() { Reset(); }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;

  /// Hands the coroutine over (to the scheduler).
  Handle Release() { return std::exchange(_h, {}); }
  bool valid() const { return bool(_h); }

  /// `co_await Child();` runs the child as a routine of the same owner and
  /// waits for it to finish.
  struct SubAwaiter {
    Handle child;
    RoutineHandle started;
    bool await_ready() const noexcept { return !child; }
    bool await_suspend(Handle parent);
    void await_resume() const noexcept {}
  };
  SubAwaiter operator co_await() && { return SubAwaiter{Release(), {}}; }

 private:
  void Reset() {
    if (_h) _h.destroy();
    _h = {};
  }
  Handle _h;
};

namespace detail {
struct WaitBase {
  bool await_ready() const noexcept { return false; }
  void await_resume() const noexcept {}
};
}  // namespace detail

/// Waits `seconds` of game time; 0 (or less) resumes on the next frame.
struct WaitSeconds : detail::WaitBase {
  float seconds;
  explicit WaitSeconds(float s) : seconds(s) {}
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = WaitKind::Seconds;
    h.promise().seconds = seconds;
  }
};
struct NextFrame : detail::WaitBase {
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = WaitKind::NextFrame; }
};
/// Resumes after rendering, before destroys settle, in this frame.
struct EndOfFrame : detail::WaitBase {
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = WaitKind::EndOfFrame; }
};
/// Resumes after the next physics step.
struct NextFixedStep : detail::WaitBase {
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = WaitKind::FixedStep; }
};
/// Resumes in the first frame (after this one) where the predicate is true.
struct WaitUntil : detail::WaitBase {
  InlineFunction<bool()> predicate;
  explicit WaitUntil(InlineFunction<bool()> p) : predicate(std::move(p)) {}
  void await_suspend(Routine::Handle h) noexcept {
    h.promise().wait = WaitKind::Condition;
    h.promise().condition = std::move(predicate);
  }
};
/// Resumes in the first routine pass after another thread sets the flag.
struct WaitFlag : detail::WaitBase {
  std::shared_ptr<const std::atomic<bool>> flag;
  explicit WaitFlag(std::shared_ptr<const std::atomic<bool>> f) : flag(std::move(f)) {}
  bool await_ready() const noexcept { return !flag || flag->load(std::memory_order_acquire); }
  void await_suspend(Routine::Handle h) noexcept {
    h.promise().wait = WaitKind::Flag;
    h.promise().flag = std::move(flag);
  }
};
/// Waits until another routine has finished or been stopped.
struct WaitRoutine : detail::WaitBase {
  RoutineHandle routine;
  explicit WaitRoutine(RoutineHandle r) : routine(r) {}
  bool await_suspend(Routine::Handle h) const noexcept;
};

/// Runs the World's routines. Owners are behaviours (by handle) or none.
class RoutineScheduler {
 public:
  explicit RoutineScheduler(World& world);
  ~RoutineScheduler();

  RoutineHandle Start(Routine routine, BehaviourHandle owner);
  void Stop(RoutineHandle h);
  void StopOwnedBy(BehaviourHandle owner);
  /// Ends every routine whose owner is gone or no longer active in hierarchy.
  void StopInactive();
  bool IsRunning(RoutineHandle h) const;
  size_t count() const { return _active.size(); }

  void ResumeFrame();
  void ResumeFixedStep();
  void ResumeEndOfFrame();
  /// Frees frames of stopped routines; safe only outside any routine.
  void Collect();
  /// Destroys everything (World shutdown).
  void Clear();

 private:
  friend struct Routine::SubAwaiter;
  friend struct Routine::promise_type;
  struct Entry {
    Routine::Handle h;  // null once the slot is free
    BehaviourHandle owner;
    int64_t filedFrame = 0;
    double wakeTime = 0;
    bool stopped = false;
    bool running = false;
  };
  void Resume(uint32_t index);
  void File(uint32_t index);
  void Resumable(WaitKind kind);
  bool Ready(const Entry& e, WaitKind pass) const;

  World& _world;
  IdPool<RoutineHandle> _ids;
  std::vector<Entry> _entries;  // by id index
  std::vector<uint32_t> _active;  // in start order
  std::vector<uint32_t> _scratch;
  int _depth = 0;
};

}  // namespace wyrm
