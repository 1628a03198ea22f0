// The preference store: integers by key. Reads come from memory; every
// write is handed to the store at once, as one transaction.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <utility>

#include "engine/core/result.h"

namespace wyrm {

class Log;
class Store;

class Preferences {
 public:
  /// Reads every key of `store` into memory. Rows that do not hold an
  /// integer in the int range (a hand-edited file) are skipped with a
  /// warning naming the key, and read as absent.
  static Result<std::unique_ptr<Preferences>> Load(Store& store, Log& log);

  int GetInt(std::string_view key, int defaultValue = 0) const;
  bool HasKey(std::string_view key) const;

  /// Sets the value in memory and hands it to the store. When the store
  /// refuses it the value still reads back, the failure is logged and
  /// returned, and the write is retried with the next write or Save(); a
  /// commit that fails later is the store's to report and retry.
  Status SetInt(std::string_view key, int value);
  /// Sets every pair as SetInt does, all in one transaction: a kill leaves
  /// either all of them on disk or none.
  Status SetInts(std::span<const std::pair<std::string_view, int>> values);
  Status DeleteKey(std::string_view key);
  Status DeleteAll();
  /// Every write is already handed over; this retries writes refused.
  Status Save();
  /// True while some write has not been handed to the store.
  bool hasPendingWrites() const { return _clearPending || !_pending.empty(); }

  /// All keys in memory, sorted.
  const std::map<std::string, int, std::less<>>& entries() const { return _values; }

 private:
  Preferences(Store& store, Log& log) : _store(store), _log(log) {}
  Status Flush();

  Store& _store;
  Log& _log;
  std::map<std::string, int, std::less<>> _values;
  /// Writes that have not reached the disk: value, or nullopt for a delete.
  std::map<std::string, std::optional<int>, std::less<>> _pending;
  bool _clearPending = false;
};

}  // namespace wyrm
