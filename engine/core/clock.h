// Clock: the real-time source of a World — what "real time since start-up"
// reads and how the main thread sleeps. The window loop and frame limiters
// ask it, so tests swap in a ManualClock and never wait on the wall.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace wyrm {

class Clock {
 public:
  virtual ~Clock() = default;
  /// Seconds since this clock started; never goes back.
  virtual double Now() = 0;
  /// Blocks the calling thread for about `milliseconds` (at least that long).
  virtual void SleepMilliseconds(int milliseconds) = 0;
};

/// The machine's monotonic clock.
class SteadyClock final : public Clock {
 public:
  double Now() override { return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count(); }
  void SleepMilliseconds(int milliseconds) override {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

 private:
  std::chrono::steady_clock::time_point _start = std::chrono::steady_clock::now();
};

/// A clock that moves only when told: by Advance, by each sleep (its length
/// plus `sleepLateness`), and by `readStep` on every read, so a busy wait
/// on it ends.
class ManualClock final : public Clock {
 public:
  double readStep = 1e-4;
  double sleepLateness = 0;

  double Now() override {
    ++reads;
    _now += readStep;
    return _now;
  }
  void SleepMilliseconds(int milliseconds) override {
    if (milliseconds <= 0) return;
    ++sleeps;
    sleptSeconds += milliseconds / 1000.0;
    _now += milliseconds / 1000.0 + sleepLateness;
  }
  void Advance(double seconds) { _now += seconds; }
  /// The time without counting a read.
  double peek() const { return _now; }
  void ResetCounts() { reads = sleeps = 0, sleptSeconds = 0; }

  int64_t reads = 0;
  int64_t sleeps = 0;
  double sleptSeconds = 0;

 private:
  double _now = 0;
};

}  // namespace wyrm
