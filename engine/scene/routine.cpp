#include "engine/scene/routine.h"

#include <cmath>

#include <exception>

#include "engine/core/block_pool.h"

#include "engine/scene/world.h"

namespace wyrm {

namespace detail {
void* AllocateRoutineFrame(size_t size) { return block_pool::Allocate(size); }
void FreeRoutineFrame(void* frame, size_t size) noexcept { block_pool::Free(frame, size); }
}  // namespace detail

RoutineScheduler::RoutineScheduler(World& world) : _world(world) {
  // A few frames of each size up front: the first routine of a kind started
  // mid-level finds one.
  block_pool::Reserve(8, 4096);
  _ids.Reserve(64);
  _entries.reserve(64);
  _active.reserve(64);
  _scratch.reserve(64);
}

void Routine::promise_type::unhandled_exception() {
  // A throwing routine ends; the game goes on.
  if (!scheduler) return;
  try {
    throw;
  } catch (const std::exception& e) {
    scheduler->_world.log().Error("routine ended by exception: {}", e.what());
  } catch (...) {
    scheduler->_world.log().Error("routine ended by an unknown exception");
  }
}

bool Routine::SubAwaiter::await_suspend(Handle parent) {
  RoutineScheduler* s = parent.promise().scheduler;
  BehaviourHandle owner;
  uint32_t pi = parent.promise().self.index;
  owner = s->_entries[pi].owner;
  started = s->Start(Routine(child), owner);
  child = {};
  if (!s->IsRunning(started)) return false;  // finished at once: carry on
  parent.promise().wait = WaitKind::Routine;
  parent.promise().waitFor = started;
  return true;
}

bool WaitRoutine::await_suspend(Routine::Handle h) const noexcept {
  RoutineScheduler* s = h.promise().scheduler;
  if (!s || !s->IsRunning(routine)) return false;
  h.promise().wait = WaitKind::Routine;
  h.promise().waitFor = routine;
  return true;
}

RoutineScheduler::~RoutineScheduler() { Clear(); }

RoutineHandle RoutineScheduler::Start(Routine routine, BehaviourHandle owner) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  RoutineHandle self = _ids.Allocate();
  uint32_t index = self.index;
  if (_entries.size() < _ids.capacity()) _entries.resize(_ids.capacity());
  Entry& e = _entries[index];
  e.h = h;
  e.owner = owner;
  e.stopped = false;
  e.running = false;
  h.promise().scheduler = this;
  h.promise().self = self;
  _active.push_back(index);
  Resume(index);
  return self;
}

void RoutineScheduler::Resume(uint32_t index) {
  Entry& e0 = _entries[index];
  if (!e0.h || e0.stopped) return;
  e0.running = true;
  e0.h.promise().wait = WaitKind::None;
  ++_depth;
  e0.h.resume();  // may start routines: _entries can grow, so re-fetch below
  --_depth;
  Entry& e = _entries[index];
  e.running = false;
  if (e.h.done()) {
    e.stopped = true;
    return;
  }
  File(index);
}

void RoutineScheduler::File(uint32_t index) {
  Entry& e = _entries[index];
  auto& p = e.h.promise();
  e.filedFrame = _world.time().frameCount;
  if (p.wait == WaitKind::Seconds) e.wakeTime = _world.time().time + (p.seconds > 0 ? p.seconds : 0);
}

bool RoutineScheduler::Ready(const Entry& e, WaitKind pass) const {
  if (!e.h || e.stopped || e.running) return false;
  const auto& p = e.h.promise();
  const Time& t = _world.time();
  switch (p.wait) {
    case WaitKind::EndOfFrame:
      return pass == WaitKind::EndOfFrame;
    case WaitKind::FixedStep:
      return pass == WaitKind::FixedStep;
    default:
      break;
  }
  if (pass != WaitKind::NextFrame) return false;
  if (e.filedFrame >= t.frameCount) return false;  // never twice in one frame
  // A frame at time scale 0 moves no game time, so it counts as no frame for
  // the game's waits: a paused game's sequences hold exactly where they are.
  // End-of-frame waits belong to drawing and still come.
  if (!(t.timeScale > 0) || !std::isfinite(t.timeScale)) return false;
  switch (p.wait) {
    case WaitKind::NextFrame:
      return true;
    case WaitKind::Seconds:
      return t.time + 1e-9 >= e.wakeTime;
    case WaitKind::Condition:
      return !p.condition || p.condition();
    case WaitKind::Flag:
      return !p.flag || p.flag->load(std::memory_order_acquire);
    case WaitKind::Routine:
      return !IsRunning(p.waitFor);
    default:
      return false;
  }
}

void RoutineScheduler::Resumable(WaitKind pass) {
  // Only routines filed before this pass began; ones started now wait.
  // assign() would size the copy exactly, so every new high of routines
  // would take the heap; it grows as the list it copies does.
  _scratch.reserve(_active.capacity());
  _scratch.assign(_active.begin(), _active.end());
  for (uint32_t index : _scratch) {
    if (Ready(_entries[index], pass)) Resume(index);
  }
  _scratch.clear();
}

void RoutineScheduler::ResumeFrame() { Resumable(WaitKind::NextFrame); }
void RoutineScheduler::ResumeFixedStep() { Resumable(WaitKind::FixedStep); }
void RoutineScheduler::ResumeEndOfFrame() { Resumable(WaitKind::EndOfFrame); }

void RoutineScheduler::Stop(RoutineHandle h) {
  if (_ids.alive(h)) _entries[h.index].stopped = true;
}

void RoutineScheduler::StopOwnedBy(BehaviourHandle owner) {
  if (!owner) return;
  for (uint32_t index : _active) {
    Entry& e = _entries[index];
    if (e.h && e.owner == owner) e.stopped = true;
  }
}

void RoutineScheduler::StopInactive() {
  for (uint32_t index : _active) {
    Entry& e = _entries[index];
    if (!e.h || e.stopped || !e.owner) continue;
    Behaviour* b = _world.ResolveBehaviour(e.owner);
    if (!b || !b->gameObject().activeInHierarchy()) e.stopped = true;
  }
}

bool RoutineScheduler::IsRunning(RoutineHandle h) const {
  return _ids.alive(h) && !_entries[h.index].stopped;
}

void RoutineScheduler::Collect() {
  if (_depth > 0) return;
  size_t w = 0;
  for (size_t r = 0; r < _active.size(); ++r) {
    uint32_t index = _active[r];
    Entry& e = _entries[index];
    if (e.stopped && !e.running) {
      e.h.destroy();
      e.h = {};
      _ids.Free(_ids.IdAt(index));
    } else {
      _active[w++] = index;
    }
  }
  _active.resize(w);
}

void RoutineScheduler::Clear() {
  for (uint32_t index : _active) _entries[index].stopped = true;
  for (uint32_t index : _active) _entries[index].running = false;
  _depth = 0;
  Collect();
}

}  // namespace wyrm
