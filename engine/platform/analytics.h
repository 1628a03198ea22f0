// The analytics layer: initialisation and progression events. Every event is
// handed at once to the store's outbox (committed by its writer, it survives
// a crash) and written to the log; an optional uploader sink receives unsent
// events after Initialize. There is no network code here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/result.h"
#include "engine/platform/store.h"

namespace wyrm {

class Log;

enum class ProgressionStatus { Start = 1, Complete = 2, Fail = 3 };

std::string_view ProgressionStatusName(ProgressionStatus s);

/// Delivers outbox events somewhere (an uploader). Runs on the main thread.
class AnalyticsSink {
 public:
  virtual ~AnalyticsSink() = default;
  /// True once the event is accepted; it is then marked sent. False keeps it
  /// for the next flush.
  virtual bool Send(const OutboxRow& event) = 0;
};

class Analytics {
 public:
  Analytics(Store& store, Log& log, std::function<std::string()> utcNow = UtcTimestampIso);

  /// Records the initialisation and starts delivery to the sink. A second
  /// call does nothing.
  Status Initialize();
  bool initialized() const { return _initialized; }

  /// One progression event: kind "progression", name `name`, payload
  /// {"status":"start|complete|fail","name":...,"name2":...,"value":...}.
  /// Before Initialize it is stored and logged at once and held for delivery.
  Status Progression(ProgressionStatus status, std::string_view name, std::string_view name2 = {}, int value = -1);

  /// Sets (or clears) the uploader; unsent events go to it from Initialize on.
  void SetSink(std::unique_ptr<AnalyticsSink> sink);
  /// Offers every unsent event to the sink (no-op without one or before
  /// Initialize).
  Status Flush();

 private:
  Status Record(std::string_view kind, std::string_view name, const std::string& payload);

  Store& _store;
  Log& _log;
  std::function<std::string()> _utcNow;
  std::unique_ptr<AnalyticsSink> _sink;
  bool _initialized = false;
};

}  // namespace wyrm
