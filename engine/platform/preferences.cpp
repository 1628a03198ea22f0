/*
 * Keeps integer preferences in a map and mirrors changes to the store. The writing methods change
 * _values first, note the same change in _pending or _clearPending, then go through Flush, which
 * hands over the whole backlog in one call. The backlog is emptied only once the store accepts it,
 * so memory may run ahead of the store after a failure.
 */
#include "engine/platform/preferences.h"

#include <fmt/format.h>

#include <limits>
#include <vector>

#include "engine/core/assert.h"
#include "engine/core/log.h"
#include "engine/platform/store.h"
#include "engine/platform/task_pool.h"

namespace wyrm {

namespace {
void CheckMainThread() { WYRM_ASSERT(!IsTaskPoolWorker(), "preferences used from a task-pool worker"); }
}  // namespace

Result<std::unique_ptr<Preferences>> Preferences::Load(Store& store, Log& log) {
  auto rows = store.ReadPrefs();
  if (!rows) return MakeError(rows.error());
  std::unique_ptr<Preferences> p(new Preferences(store, log));
  for (const PrefRow& r : *rows) {
    if (!r.isInteger || r.value < std::numeric_limits<int>::min() || r.value > std::numeric_limits<int>::max()) {
      log.Warn("storage: preference '{}' holds '{}', not an integer in the int range; it reads as absent", r.key,
               r.raw);
      continue;
    }
    p->_values.emplace(r.key, static_cast<int>(r.value));
  }
  return p;
}

int Preferences::GetInt(std::string_view key, int defaultValue) const {
  auto it = _values.find(key);
  return it == _values.end() ? defaultValue : it->second;
}

bool Preferences::HasKey(std::string_view key) const { return _values.find(key) != _values.end(); }

Status Preferences::SetInt(std::string_view key, int value) {
  std::pair<std::string_view, int> one{key, value};
  return SetInts(std::span(&one, 1));
}

Status Preferences::SetInts(std::span<const std::pair<std::string_view, int>> values) {
  CheckMainThread();
  for (const auto& [key, value] : values) {
    auto it = _values.find(key);
    if (it != _values.end() && it->second == value) continue;
    if (it == _values.end()) {
      _values.emplace(std::string(key), value);
    } else {
      it->second = value;
    }
    // A later write to the same key replaces the waiting one, so a retry carries just the final
    // value.
    _pending.insert_or_assign(std::string(key), value);
  }
  // Checks the backlog, not whether this call changed anything: setting an unchanged value still
  // retries writes refused earlier.
  if (!hasPendingWrites()) return {};
  return Flush();
}

Status Preferences::DeleteKey(std::string_view key) {
  CheckMainThread();
  auto it = _values.find(key);
  // A key absent from memory may still be in the store when an earlier delete was refused, so the
  // early return also needs an empty backlog.
  if (it == _values.end() && !hasPendingWrites()) return {};
  if (it != _values.end()) _values.erase(it);
  _pending.insert_or_assign(std::string(key), std::nullopt);
  return Flush();
}

Status Preferences::DeleteAll() {
  CheckMainThread();
  _values.clear();
  // Older waiting writes are dropped because the clear supersedes them; left in, they would bring
  // deleted keys back.
  _pending.clear();
  _clearPending = true;
  return Flush();
}

Status Preferences::Save() {
  CheckMainThread();
  if (!hasPendingWrites()) return {};
  return Flush();
}

Status Preferences::Flush() {
  std::vector<PrefWrite> writes;
  writes.reserve(_pending.size());
  for (auto& [k, v] : _pending) writes.push_back({k, v});
  Status s = _store.WritePrefs(writes, _clearPending);
  // Returning before the clears below is what keeps the backlog for the next attempt.
  if (!s) {
    _store.LogWriteFailure(
        _log, fmt::format("storage: preference write failed, kept in memory and retried on the next write: {}",
                          s.error()));
    return s;
  }
  _pending.clear();
  _clearPending = false;
  return {};
}

}  // namespace wyrm
