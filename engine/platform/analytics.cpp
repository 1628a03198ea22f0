/*
 * Turns game events into outbox rows and passes them on in order. Initialize and Progression both
 * go through Record, which stores the row, logs it and then calls Flush, so one new event also
 * retries those still waiting.
 */
#include "engine/platform/analytics.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/assert.h"
#include "engine/core/log.h"
#include "engine/platform/task_pool.h"

namespace wyrm {

std::string_view ProgressionStatusName(ProgressionStatus s) {
  switch (s) {
    case ProgressionStatus::Start: return "start";
    case ProgressionStatus::Complete: return "complete";
    case ProgressionStatus::Fail: return "fail";
  }
  return "unknown";
}

// An empty `utcNow` falls back to the default clock, so Record can call it unchecked.
Analytics::Analytics(Store& store, Log& log, std::function<std::string()> utcNow)
    : _store(store), _log(log), _utcNow(utcNow ? std::move(utcNow) : UtcTimestampIso) {}

Status Analytics::Record(std::string_view kind, std::string_view name, const std::string& payload) {
  WYRM_ASSERT(!IsTaskPoolWorker(), "analytics used from a task-pool worker");
  auto id = _store.AppendOutbox(_utcNow(), kind, name, payload);
  if (!id) {
    _store.LogWriteFailure(_log, fmt::format("analytics: {} '{}' not recorded: {}", kind, name, id.error()));
    return MakeError(id.error());
  }
  _log.Info("analytics: {} {} {}", kind, name, payload);
  // An error from here can concern an older row; this event is already stored.
  return Flush();
}

Status Analytics::Initialize() {
  if (_initialized) return {};
  // Set before Record, whose Flush would otherwise return early and leave this event waiting. If
  // Record fails, the flag stays set and a second call does not try again.
  _initialized = true;
  return Record("initialize", "", "{}");
}

Status Analytics::Progression(ProgressionStatus status, std::string_view name, std::string_view name2, int value) {
  nlohmann::json p = {{"status", ProgressionStatusName(status)},
                      {"name", std::string(name)},
                      {"name2", std::string(name2)},
                      {"value", value}};
  // Names come from game code; bytes that are not UTF-8 must not throw.
  return Record("progression", name, p.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Analytics::SetSink(std::unique_ptr<AnalyticsSink> sink) { _sink = std::move(sink); }

Status Analytics::Flush() {
  if (!_sink || !_initialized) return {};
  auto rows = _store.ReadOutbox(true);
  if (!rows) return MakeError(rows.error());
  for (const OutboxRow& r : *rows) {
    // A refusal still returns success: with rows 1, 2, 3 and 2 refused, 1 is marked and 3 is not
    // offered.
    if (!_sink->Send(r)) break;  // keep order: later events wait for this one
    if (Status s = _store.MarkSent(r.id); !s) return s;
  }
  return {};
}

}  // namespace wyrm
