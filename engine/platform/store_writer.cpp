/*
 * Writes queued changes to SQLite on a background thread. A numbered write enters the queue under
 * the mutex; Loop takes the front, runs Commit without the mutex, then records the outcome under
 * it and wakes whoever waits in Settle. The numbers show Settle how far the thread has come and
 * tell Forget which pending texts are done with. Connection and statements are set up before the
 * thread starts and torn down after it is joined, so in between only that thread uses them.
 */
#include "engine/platform/store_writer.h"

#include <chrono>

#include <fmt/format.h>

#include "engine/platform/sqlite_statement.h"
#include "engine/platform/wal_checkpointer.h"

namespace wyrm {

struct StoreWriter::Statements {
  SqlStatement setPref;
  SqlStatement deletePref;
  SqlStatement writeSave;
  SqlStatement appendOutbox;
  SqlStatement markSent;
};

namespace {

Status Prepare(sqlite3* db, SqlStatement& slot, const char* sql) {
  auto st = SqlStatement::Prepare(db, sql, SQLITE_PREPARE_PERSISTENT);
  if (!st) return MakeError(fmt::format("cannot prepare {}: {}", sql, st.error()));
  slot = std::move(*st);
  return {};
}

}  // namespace

StoreWriter::StoreWriter(std::filesystem::path path, sqlite3* db, WalCheckpointer* checkpointer)
    : _path(std::move(path)), _db(db), _checkpointer(checkpointer), _statements(std::make_unique<Statements>()) {}

Result<std::unique_ptr<StoreWriter>> StoreWriter::Start(const std::filesystem::path& dbPath, int busyTimeoutMs,
                                                        WalCheckpointer* checkpointer) {
  auto opened = SqlOpen(dbPath.c_str(), SQLITE_OPEN_READWRITE);
  if (!opened) return MakeError(fmt::format("cannot open {} for writing: {}", dbPath.string(), opened.error()));
  sqlite3* db = *opened;
  // From here the writer owns the connection, so each early return below closes it through the
  // destructor, which skips joining an unstarted thread.
  std::unique_ptr<StoreWriter> w(new StoreWriter(dbPath, db, checkpointer));
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, busyTimeoutMs);
  // As the main connection: commits only write the -wal; the checkpointer
  // syncs and moves them.
  sqlite3_wal_autocheckpoint(db, 0);
  Status s = w->Exec("PRAGMA synchronous=NORMAL");
  // Writes touch a few pages at a table's end; a big cache would only keep
  // the outbox's growing tail in memory for the whole run.
  if (s) s = w->Exec("PRAGMA cache_size=-128");
  Statements& st = *w->_statements;
  if (s)
    s = Prepare(db, st.setPref,
                "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  if (s) s = Prepare(db, st.deletePref, "DELETE FROM prefs WHERE key = ?1");
  if (s)
    s = Prepare(db, st.writeSave,
                "INSERT INTO saves(slot, key, text) VALUES(?1, ?2, ?3) "
                "ON CONFLICT(slot, key) DO UPDATE SET text = excluded.text");
  if (s)
    s = Prepare(db, st.appendOutbox,
                "INSERT INTO analytics_outbox(id, time, kind, name, payload) VALUES(?1, ?2, ?3, ?4, ?5)");
  if (s) s = Prepare(db, st.markSent, "UPDATE analytics_outbox SET sent = 1 WHERE id = ?1");
  if (!s) return MakeError(fmt::format("storage {}: {}", dbPath.string(), s.error()));
  // Started last, because the thread uses the statements without a lock. The raw pointer stays
  // valid when the unique_ptr is returned.
  w->_thread = std::thread([p = w.get()] { p->Loop(); });
  return w;
}

StoreWriter::~StoreWriter() {
  {
    std::lock_guard lock(_mutex);
    _stop = true;
    // Gives a stalled front write its last try; if that stalls again, Loop exits and leaves the
    // rest of the queue uncommitted.
    _stalled = false;
  }
  _wake.notify_all();
  if (_thread.joinable()) _thread.join();
  // Statements go first: sqlite3_close_v2 would otherwise keep the connection alive until the last
  // of them is finalized.
  _statements.reset();
  sqlite3_close_v2(_db);
}

void StoreWriter::Hand(StoreWrite write) {
  {
    std::lock_guard lock(_mutex);
    uint64_t seq = ++_handed;
    // Must run before the write is moved into the queue. A newer text replaces the older entry
    // together with its number.
    if (auto* saves = std::get_if<SavesWrite>(&write))
      for (const auto& [key, text] : saves->texts) _pendingTexts[{saves->slot, key}] = {seq, text};
    _queue.push_back({seq, std::move(write)});
    _stalled = false;
  }
  _wake.notify_one();
}

// The wait releases the caller's lock so that Loop can record progress. With 7 writes handed over
// and 4 done, it ends at 7 done or at the next failed try, so true does not prove that all were
// committed.
bool StoreWriter::Settle(std::unique_lock<std::mutex>& lock, int timeoutMs) {
  const uint64_t target = _handed;
  const uint64_t tries = _failedTries;
  _stalled = false;
  _wake.notify_one();
  return _progress.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return _done >= target || _failedTries > tries; });
}

bool StoreWriter::Settle(int timeoutMs) {
  std::unique_lock lock(_mutex);
  return Settle(lock, timeoutMs);
}

// When Settle ends on a failed try, Loop has already stored the message, so the error still comes
// out through the list.
Status StoreWriter::Flush(int timeoutMs) {
  std::unique_lock lock(_mutex);
  const bool settled = Settle(lock, timeoutMs);
  std::string why;
  for (const std::string& f : _failures) why += (why.empty() ? "" : "; ") + f;
  _failures.clear();
  _hasFailures.store(false, std::memory_order_relaxed);
  if (!settled) {
    why += fmt::format("{}storage {}: {} write(s) still not committed after {} ms", why.empty() ? "" : "; ",
                       _path.string(), _handed - _done, timeoutMs);
  }
  if (why.empty()) return {};
  return MakeError(why);
}

std::vector<std::string> StoreWriter::TakeFailures() {
  std::lock_guard lock(_mutex);
  _hasFailures.store(false, std::memory_order_relaxed);
  return std::exchange(_failures, {});
}

std::optional<std::string> StoreWriter::PendingText(std::string_view slot, std::string_view key) const {
  std::lock_guard lock(_mutex);
  auto it = _pendingTexts.find({std::string(slot), std::string(key)});
  if (it == _pendingTexts.end()) return std::nullopt;
  return it->second.second;
}

std::map<std::string, std::string> StoreWriter::PendingTexts(std::string_view slot) const {
  std::lock_guard lock(_mutex);
  std::map<std::string, std::string> out;
  // The map sorts by slot, then key, so one slot's entries lie side by side and the walk stops at
  // the first other slot.
  for (auto it = _pendingTexts.lower_bound({std::string(slot), std::string()});
       it != _pendingTexts.end() && it->first.first == slot; ++it)
    out.emplace(it->first.second, it->second.second);
  return out;
}

void StoreWriter::Loop() {
  std::unique_lock lock(_mutex);
  for (;;) {
    // A stalled front keeps the thread asleep instead of retrying in a loop, until Hand, Settle or
    // the destructor clears the flag.
    _wake.wait(lock, [&] { return _stop || (!_queue.empty() && !_stalled); });
    if (_queue.empty() || _stalled) return;  // stopping with nothing (left to try)
    // The front stays put while it is written: the main thread only appends,
    // and a deque's elements keep their place when it does.
    Queued& front = _queue.front();
    lock.unlock();
    Status s = Commit(front.write);
    lock.lock();
    if (!s) {
      _failures.push_back(s.error());
      _hasFailures.store(true, std::memory_order_relaxed);
      ++_failedTries;
    }
    if (!s && _lastFailureMayPass) {
      _stalled = true;
    } else {
      // Committed, or refused by the file for good (trying again would
      // hold every later write back): reported either way.
      Forget(front.write, front.seq);
      // Numbers have no gaps and finish in order, so this one value covers every earlier write.
      // The pop comes last because front refers to the element it removes.
      _done = front.seq;
      _queue.pop_front();
    }
    _progress.notify_all();
  }
}

// Needs the mutex held. If writes 5 and 6 set the same text, finishing 5 finds number 6 in the
// entry and leaves it for PendingText to return.
void StoreWriter::Forget(const StoreWrite& write, uint64_t seq) {
  if (const auto* saves = std::get_if<SavesWrite>(&write)) {
    for (const auto& [key, text] : saves->texts) {
      auto it = _pendingTexts.find({saves->slot, key});
      if (it != _pendingTexts.end() && it->second.first == seq) _pendingTexts.erase(it);
    }
  }
}

Status StoreWriter::Exec(const char* sql) {
  if (Status s = SqlExec(_db, sql); !s) return MakeError(fmt::format("storage {}: {}: {}", _path.string(), sql, s.error()));
  return {};
}

void StoreWriter::NoteFailure() {
  // Another program holding the file, or a full disk, may pass.
  const int code = sqlite3_extended_errcode(_db);
  // The low byte of an extended code is the primary code, so the mask matches each variant of it.
  _lastFailureMayPass = IsBusyCode(code) || (code & 0xff) == SQLITE_FULL;
}

Status StoreWriter::Commit(const StoreWrite& write) {
  Statements& st = *_statements;
  _lastFailureMayPass = false;
  // A failed step leaves no half-written transaction behind.
  auto abandon = [&] {
    // The error must be read before ROLLBACK overwrites it. Autocommit is on when no transaction
    // is open, either because none was begun or because SQLite already rolled it back.
    NoteFailure();
    if (!sqlite3_get_autocommit(_db)) sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
  };
  auto fail = [&](std::string what, const Status& why) {
    abandon();
    return MakeError(fmt::format("storage {}: {}: {}", _path.string(), what, why.error()));
  };
  // IMMEDIATE takes the write lock up front, so a busy file fails there and
  // not halfway through; a single statement is its own transaction.
  auto begin = [&] {
    Status b = Exec("BEGIN IMMEDIATE");
    if (!b) NoteFailure();
    return b;
  };
  auto commit = [&]() -> Status {
    Status c = Exec("COMMIT");
    // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail.
    if (!c) abandon();
    return c;
  };
  Status done = std::visit(
      [&](const auto& w) -> Status {
        using W = std::decay_t<decltype(w)>;
        if constexpr (std::is_same_v<W, PrefsWrite>) {
          // A lone change needs no explicit transaction, but clearing plus one write is two
          // statements, which must land together or not at all.
          const bool batch = w.clearFirst || w.writes.size() > 1;
          if (batch)
            if (Status b = begin(); !b) return b;
          if (w.clearFirst)
            if (Status d = Exec("DELETE FROM prefs"); !d) return fail("cannot clear the preferences", d);
          for (const PrefWrite& p : w.writes) {
            SqlStatement& s = p.value ? st.setPref : st.deletePref;
            s.Bind(1, p.key);
            if (p.value) s.Bind(2, int64_t{*p.value});
            if (Status r = s.Run(); !r) return fail(fmt::format("cannot write preference '{}'", p.key), r);
          }
          return batch ? commit() : Status{};
        } else if constexpr (std::is_same_v<W, SavesWrite>) {
          if (Status b = begin(); !b) return b;
          for (const auto& [key, text] : w.texts)
            if (Status r = st.writeSave.Bind(1, w.slot).Bind(2, key).Bind(3, text).Run(); !r)
              return fail(fmt::format("cannot write saved text '{}' of slot '{}'", key, w.slot), r);
          return commit();
        } else if constexpr (std::is_same_v<W, OutboxAppend>) {
          if (Status r = st.appendOutbox.Bind(1, w.id).Bind(2, w.time).Bind(3, w.kind).Bind(4, w.name)
                             .Bind(5, w.payload).Run();
              !r)
            return fail("cannot append to the analytics outbox", r);
          return {};
        } else {
          if (Status r = st.markSent.Bind(1, w.id).Run(); !r)
            return fail(fmt::format("cannot mark outbox event {} sent", w.id), r);
          return {};
        }
      },
      write);
  // A failed write leaves nothing to move, so only success asks; a null checkpointer is allowed.
  if (done && _checkpointer) _checkpointer->Request();
  return done;
}

}  // namespace wyrm
