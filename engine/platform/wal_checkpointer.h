// Moves committed transactions from the store's -wal into its main file on a
// thread of its own, so the extra synced write stays off the game's frame.
// Until a commit is checkpointed it lives only in the -wal; afterwards a
// damaged -wal cannot take it back, because the -wal is truncated to nothing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/result.h"

struct sqlite3;

namespace wyrm {

class WalCheckpointer {
 public:
  /// Opens a second connection to `dbPath` (already a WAL store) and starts
  /// the thread.
  static Result<std::unique_ptr<WalCheckpointer>> Start(const std::filesystem::path& dbPath);
  /// Stops the thread; commits not yet checkpointed are left to the main
  /// connection's close (or to the next open after a kill).
  ~WalCheckpointer();
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  /// Called after each commit; cheap, never blocks on the disk.
  void Request();
  /// True once every commit requested so far is in the main file.
  bool Wait(int timeoutMs);
  /// The last failure of a checkpoint that is being retried, or empty.
  std::string lastError() const;

 private:
  explicit WalCheckpointer(sqlite3* db) : _db(db) {}
  void Loop();

  sqlite3* _db;
  mutable std::mutex _mutex;
  std::condition_variable _wake;
  std::condition_variable _doneChanged;
  uint64_t _requested = 0;
  uint64_t _done = 0;
  bool _stop = false;
  std::string _lastError;
  std::thread _thread;
};

}  // namespace wyrm
