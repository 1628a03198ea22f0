// Commits the store's writes on a thread and connection of its own, so a
// frame only hands a write over and never waits for the disk (a commit that
// restarts the -wal syncs its header). Writes commit in the order they were
// handed over. Every failure is reported; one that may pass (another
// program holds the file, the disk is full) keeps its write, tried again
// before anything later, so a later write never lands without an earlier
// one; a write the file refuses for good is dropped.
// Saved texts not yet committed are kept here for the main thread's reads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/result.h"
#include "engine/platform/store.h"

struct sqlite3;

namespace wyrm {

class WalCheckpointer;

struct PrefsWrite {
  std::vector<PrefWrite> writes;
  bool clearFirst = false;
};
struct SavesWrite {
  std::string slot;
  std::vector<std::pair<std::string, std::string>> texts;
};
struct OutboxAppend {
  int64_t id = 0;
  std::string time, kind, name, payload;
};
struct OutboxMarkSent {
  int64_t id = 0;
};
using StoreWrite = std::variant<PrefsWrite, SavesWrite, OutboxAppend, OutboxMarkSent>;

class StoreWriter {
 public:
  /// Opens the writer's connection to `dbPath` (already a configured WAL
  /// store) and starts its thread; each commit asks `checkpointer` (which
  /// outlives the writer) to move it into the main file.
  static Result<std::unique_ptr<StoreWriter>> Start(const std::filesystem::path& dbPath, int busyTimeoutMs,
                                                    WalCheckpointer* checkpointer);
  /// Commits everything handed over (a failing write gets one more try),
  /// then stops.
  ~StoreWriter();
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  void Hand(StoreWrite write);
  /// Waits until every write handed over so far is committed, or the one
  /// in the way failed once more; false when `timeoutMs` passed first.
  bool Settle(int timeoutMs);
  /// Settles; the failures not yet taken (and a timeout), as one error.
  Status Flush(int timeoutMs);
  /// The failures since the last take (each reported once).
  std::vector<std::string> TakeFailures();
  bool hasFailures() const { return _hasFailures.load(std::memory_order_relaxed); }

  /// The newest handed-over text of (slot, key) not yet committed.
  std::optional<std::string> PendingText(std::string_view slot, std::string_view key) const;
  /// Every such text of `slot`, by key.
  std::map<std::string, std::string> PendingTexts(std::string_view slot) const;

 private:
  struct Statements;
  StoreWriter(std::filesystem::path path, sqlite3* db, WalCheckpointer* checkpointer);
  bool Settle(std::unique_lock<std::mutex>& lock, int timeoutMs);
  void Loop();
  Status Commit(const StoreWrite& write);
  Status Exec(const char* sql);
  /// Drops the write's texts from the pending ones (it is done with).
  void Forget(const StoreWrite& write, uint64_t seq);
  /// Judges the connection's last error: worth another try or not.
  void NoteFailure();

  std::filesystem::path _path;
  sqlite3* _db;
  WalCheckpointer* _checkpointer;
  std::unique_ptr<Statements> _statements;
  bool _lastFailureMayPass = false;  ///< the writer thread's own

  mutable std::mutex _mutex;
  std::condition_variable _wake;
  std::condition_variable _progress;
  struct Queued {
    uint64_t seq;
    StoreWrite write;
  };
  std::deque<Queued> _queue;
  uint64_t _handed = 0;
  uint64_t _done = 0;  ///< the last write committed or given up
  uint64_t _failedTries = 0;
  bool _stalled = false;  ///< the front write failed: tried again on the next hand-over or flush
  bool _stop = false;
  std::vector<std::string> _failures;
  std::atomic<bool> _hasFailures{false};  ///< read every frame without the lock
  /// (slot, key) -> (seq of the write that set it, text).
  std::map<std::pair<std::string, std::string>, std::pair<uint64_t, std::string>> _pendingTexts;
  std::thread _thread;
};

}  // namespace wyrm
