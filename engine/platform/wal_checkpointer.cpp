/*
 * Two counters under _mutex connect the callers to one worker thread. Request raises _requested,
 * Loop notes that count, runs a truncating checkpoint and on success stores the noted count in
 * _done, and Wait blocks until _done reaches the count it saw on entry. The checkpoint runs with
 * the mutex released, so Request and lastError are not held up by the disk.
 */
#include "engine/platform/wal_checkpointer.h"

#include <chrono>

#include <fmt/format.h>

#include "engine/platform/sqlite_statement.h"

namespace wyrm {

namespace {
// A reader (a tool) holding an old snapshot makes a truncating checkpoint
// busy; it is retried rather than waited for, so the game's own writes never
// queue behind it.
constexpr auto kBusyRetry = std::chrono::milliseconds(50);
constexpr auto kErrorRetry = std::chrono::milliseconds(1000);
}  // namespace

Result<std::unique_ptr<WalCheckpointer>> WalCheckpointer::Start(const std::filesystem::path& dbPath) {
  auto opened = SqlOpen(dbPath.c_str(), SQLITE_OPEN_READWRITE);
  if (!opened) return MakeError(fmt::format("cannot open {} for checkpoints: {}", dbPath.string(), opened.error()));
  sqlite3* db = *opened;
  // The backfilled pages must be on disk before the -wal is truncated.
  if (Status s = SqlExec(db, "PRAGMA synchronous=FULL"); !s) {
    sqlite3_close_v2(db);
    return MakeError(fmt::format("cannot set up checkpoints of {}: {}", dbPath.string(), s.error()));
  }
  // From here the object owns db and its destructor closes it.
  std::unique_ptr<WalCheckpointer> c(new WalCheckpointer(db));
  c->_thread = std::thread([p = c.get()] { p->Loop(); });
  return c;
}

WalCheckpointer::~WalCheckpointer() {
  {
    std::lock_guard lock(_mutex);
    _stop = true;
  }
  _wake.notify_all();
  // The join comes before the close because Loop may still be inside a checkpoint on this
  // connection.
  if (_thread.joinable()) _thread.join();
  sqlite3_close_v2(_db);
}

void WalCheckpointer::Request() {
  {
    std::lock_guard lock(_mutex);
    ++_requested;
  }
  _wake.notify_one();
}

bool WalCheckpointer::Wait(int timeoutMs) {
  std::unique_lock lock(_mutex);
  uint64_t target = _requested;
  return _doneChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return _done >= target; });
}

std::string WalCheckpointer::lastError() const {
  std::lock_guard lock(_mutex);
  return _lastError;
}

void WalCheckpointer::Loop() {
  std::unique_lock lock(_mutex);
  for (;;) {
    _wake.wait(lock, [&] { return _stop || _requested > _done; });
    if (_stop) return;
    // Noted before the checkpoint, so a commit requested while it runs is not taken as done: with
    // 5 here and 6 on return, _done becomes 5 and the loop goes round again for the sixth.
    uint64_t target = _requested;
    lock.unlock();
    int rc = sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    std::string err = rc == SQLITE_OK ? std::string() : sqlite3_errmsg(_db);
    lock.lock();
    if (rc == SQLITE_OK) {
      _done = target;
      _lastError.clear();
      _doneChanged.notify_all();
      continue;
    }
    _lastError = err;
    // New requests do not cut this pause short, only _stop does. _done is unchanged, so the wait
    // at the top then passes at once and the checkpoint is retried.
    _wake.wait_for(lock, IsBusyCode(rc) ? kBusyRetry : kErrorRetry, [&] { return _stop; });
    if (_stop) return;
  }
}

}  // namespace wyrm
