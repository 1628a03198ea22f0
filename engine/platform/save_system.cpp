/*
 * Moves text between registered savables and the active slot of the store. Register, ReloadNow and
 * SaveNow meet in a shared Registry whose entries are addressed by id, while the caller's
 * SaveRegistration holds a weak reference to it. Stored text reaches a savable through Deliver,
 * which marks the entry protected when loading fails, and SaveNow passes over protected entries.
 * Callbacks may change the registry while they run, so the code looks entries up again by id
 * instead of holding pointers across a call.
 */
#include "engine/platform/save_system.h"

#include <algorithm>
#include <exception>
#include <span>
#include <utility>

#include "engine/core/assert.h"
#include "engine/core/log.h"
#include "engine/platform/store.h"
#include "engine/platform/task_pool.h"

namespace wyrm {

struct SaveRegistration::Registry {
  struct Entry {
    uint64_t id;
    std::string key;
    Savable savable;
    bool protectedText = false;  // its stored text failed to load: never save over it
  };
  std::vector<Entry> entries;
  // Ids start at 1 and are not reused, so 0 in a SaveRegistration matches no entry.
  uint64_t nextId = 1;

  // The pointer is good only until entries changes: adding or erasing an entry can move the
  // others.
  Entry* Find(uint64_t id) {
    for (auto& e : entries)
      if (e.id == id) return &e;
    return nullptr;
  }
  void Erase(uint64_t id) {
    std::erase_if(entries, [id](const Entry& e) { return e.id == id; });
  }
  // A snapshot to loop over while callbacks add or remove entries; an id that has gone is then
  // simply not found.
  std::vector<uint64_t> Ids() const {
    std::vector<uint64_t> ids;
    ids.reserve(entries.size());
    for (auto& e : entries) ids.push_back(e.id);
    return ids;
  }
};

SaveRegistration::SaveRegistration(SaveRegistration&& o) noexcept
    : _registry(std::move(o._registry)), _id(std::exchange(o._id, 0)) {}

SaveRegistration& SaveRegistration::operator=(SaveRegistration&& o) noexcept {
  if (this != &o) {
    // Ends the registration held so far before taking over the other; otherwise its entry would
    // stay with no owner to remove it.
    Release();
    _registry = std::move(o._registry);
    _id = std::exchange(o._id, 0);
  }
  return *this;
}

void SaveRegistration::Release() {
  // The lock fails once the save system is gone, and there is then nothing to erase. A second
  // Release is harmless for the same reason.
  if (auto r = _registry.lock()) r->Erase(_id);
  _registry.reset();
  _id = 0;
}

bool SaveRegistration::active() const {
  auto r = _registry.lock();
  return r && r->Find(_id) != nullptr;
}

SaveSystem::SaveSystem(Store& store, Log& log)
    : _store(store), _log(log), _registry(std::make_shared<SaveRegistration::Registry>()) {}

SaveSystem::~SaveSystem() = default;

namespace {
void CheckMainThread() { WYRM_ASSERT(!IsTaskPoolWorker(), "save system used from a task-pool worker"); }
}  // namespace

SaveRegistration SaveSystem::Register(std::string key, Savable savable) {
  CheckMainThread();
  WYRM_ASSERT(savable.save && savable.load, "a savable needs both a save and a load callback");
  auto& entries = _registry->entries;
  // Drops an older entry of the same key. Its SaveRegistration still holds the old id, so
  // releasing that one later erases nothing and leaves the new entry alone.
  std::erase_if(entries, [&](const auto& e) { return e.key == key; });
  uint64_t id = _registry->nextId++;
  entries.push_back({id, key, std::move(savable), false});
  SaveRegistration reg(_registry, id);

  auto text = _store.ReadSave(_slot, key);
  if (!text) {
    // Unknown contents must not be overwritten either.
    _registry->Find(id)->protectedText = true;
    _log.Error("save: cannot read the saved text '{}' of slot '{}', it will not be saved over: {}", key, _slot,
               text.error());
  } else if (*text) {
    Deliver(id, **text);
  }
  return reg;
}

void SaveSystem::SetActiveSlot(std::string slot) {
  CheckMainThread();
  _slot = std::move(slot);
  // Protection belongs to the text of the slot being left; loading from the new slot sets it again
  // where a text is refused.
  for (auto& e : _registry->entries) e.protectedText = false;
}

// Runs the load callback and turns an exception into an error Status, so a throwing loader is
// treated like one that refuses. An id no longer registered counts as success.
bool SaveSystem::Deliver(uint64_t id, const std::string& text) {
  auto* e = _registry->Find(id);
  if (!e) return true;
  // Copied because the entry may be gone after the callback, and the log message below still needs
  // the key.
  std::string key = e->key;
  Status s;
  try {
    // Copy: the loader may release or replace its own registration.
    auto load = e->savable.load;
    s = load(text);
  } catch (const std::exception& ex) {
    s = MakeError(ex.what());
  } catch (...) {
    s = MakeError("unknown exception");
  }
  // The callback may have changed entries, so the earlier pointer cannot be used again.
  e = _registry->Find(id);
  if (s) {
    if (e) e->protectedText = false;
    return true;
  }
  if (e) e->protectedText = true;
  _log.Once(LogLevel::Error, "save-load-failed:" + _slot + "/" + key,
            fmt::format("save: the saved text '{}' of slot '{}' could not be read ({}); it is kept untouched", key,
                        _slot, s.error()));
  return false;
}

// Collects the texts first, then writes them in one call. A savable that throws is left out while
// the others are still written, and the error returned at the end names it even though the write
// succeeded.
Status SaveSystem::SaveNow() {
  CheckMainThread();
  std::vector<std::pair<std::string, std::string>> texts;
  std::string failures;
  for (uint64_t id : _registry->Ids()) {
    auto* e = _registry->Find(id);
    // Looked up afresh because an earlier callback in this loop may have released this savable.
    if (!e || e->protectedText) continue;
    // Copies: a callback may register or release savables.
    Savable s = e->savable;
    std::string key = e->key;
    try {
      // Inside the try, so a condition that throws is reported like a failing save.
      if (s.condition && !s.condition()) continue;
      texts.emplace_back(key, s.save());
    } catch (const std::exception& ex) {
      failures += fmt::format("{}'{}' threw: {}", failures.empty() ? "" : "; ", key, ex.what());
    } catch (...) {
      failures += fmt::format("{}'{}' threw an unknown exception", failures.empty() ? "" : "; ", key);
    }
  }
  Status written = _store.WriteSaves(_slot, texts);
  if (!written) {
    _store.LogWriteFailure(_log, fmt::format("save: writing slot '{}' failed: {}", _slot, written.error()));
    return written;
  }
  if (!failures.empty()) {
    std::string msg = fmt::format("save: slot '{}' saved without {}", _slot, failures);
    _log.Error("{}", msg);
    return MakeError(msg);
  }
  return {};
}

Status SaveSystem::ReloadNow() {
  CheckMainThread();
  auto rows = _store.ReadSaves(_slot);
  if (!rows) {
    _log.Error("save: reloading slot '{}' failed: {}", _slot, rows.error());
    return MakeError(rows.error());
  }
  for (uint64_t id : _registry->Ids()) {
    auto* e = _registry->Find(id);
    if (!e) continue;
    auto it = std::find_if(rows->begin(), rows->end(), [&](const SaveRow& r) { return r.key == e->key; });
    // A savable with no stored row gets no call and keeps its present state.
    if (it != rows->end()) Deliver(id, it->text);
  }
  return {};
}

Result<std::optional<std::string>> SaveSystem::StoredText(std::string_view key) { return _store.ReadSave(_slot, key); }

Status SaveSystem::KeepAside(std::string_view key) {
  CheckMainThread();
  auto text = _store.ReadSave(_slot, key);
  if (!text) return MakeError(fmt::format("save: cannot keep '{}' aside: {}", key, text.error()));
  // With no stored text there is nothing to copy, and just the protection is lifted.
  if (*text) {
    std::string aside;
    // Finds the first free name: if 'hero.unreadable-1' holds a text, the copy goes to
    // 'hero.unreadable-2', so earlier copies survive. A failed read stops the search, since the
    // name might be taken.
    for (int n = 1;; ++n) {
      aside = fmt::format("{}.unreadable-{}", key, n);
      auto taken = _store.ReadSave(_slot, aside);
      if (!taken) return MakeError(fmt::format("save: cannot keep '{}' aside: {}", key, taken.error()));
      if (!*taken) break;
    }
    const std::pair<std::string, std::string> row{aside, **text};
    if (Status s = _store.WriteSaves(_slot, std::span(&row, 1)); !s)
      return MakeError(fmt::format("save: cannot keep '{}' aside: {}", key, s.error()));
    _log.Warn("save: the unreadable text '{}' of slot '{}' is kept as '{}'", key, _slot, aside);
  }
  // Reached only after the copy was accepted or there was nothing to copy; the error returns above
  // leave the protection in place.
  for (auto& e : _registry->entries)
    if (e.key == key) e.protectedText = false;
  return {};
}

bool SaveSystem::IsProtected(std::string_view key) const {
  for (auto& e : _registry->entries)
    if (e.key == key) return e.protectedText;
  return false;
}

}  // namespace wyrm
