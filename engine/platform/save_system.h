// The save system: savables register under a key with a "give me your
// text" and a "here is your text" callback. Saving writes every savable's
// text in the active slot as one transaction; reloading hands each savable
// its stored text back; registering hands over the stored text at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"

namespace wyrm {

class Log;
class Store;

struct Savable {
  /// Returns the text to store.
  std::function<std::string()> save;
  /// Takes a stored text. An error means "cannot read this": the stored text
  /// is then left untouched (this savable is not saved over it) until a later
  /// load of that key succeeds.
  std::function<Status(std::string_view text)> load;
  /// Optional; when it returns false the savable is skipped by a save.
  std::function<bool()> condition;
};

/// Ends a registration when destroyed (or on Release). Move-only; safe to
/// outlive the save system.
class SaveRegistration {
 public:
  SaveRegistration() = default;
  SaveRegistration(SaveRegistration&& o) noexcept;
  SaveRegistration& operator=(SaveRegistration&& o) noexcept;
  SaveRegistration(const SaveRegistration&) = delete;
  SaveRegistration& operator=(const SaveRegistration&) = delete;
  ~SaveRegistration() { Release(); }

  void Release();
  /// False once released or replaced by a newer registration of the key.
  bool active() const;

 private:
  friend class SaveSystem;
  struct Registry;
  SaveRegistration(std::weak_ptr<Registry> r, uint64_t id) : _registry(std::move(r)), _id(id) {}
  std::weak_ptr<Registry> _registry;
  uint64_t _id = 0;
};

class SaveSystem {
 public:
  static constexpr const char* kDefaultSlot = "default";

  SaveSystem(Store& store, Log& log);
  ~SaveSystem();

  /// Registers `savable` under `key` and hands it the stored text of the
  /// active slot, if there is one. A newer registration of the same key
  /// replaces the older one (a reloaded scene's object takes over).
  [[nodiscard]] SaveRegistration Register(std::string key, Savable savable);

  const std::string& activeSlot() const { return _slot; }
  /// Selects the slot later saves and loads use; call ReloadNow to load it.
  void SetActiveSlot(std::string slot);

  /// Asks every registered savable for its text and writes them all in one
  /// transaction. A savable that throws is skipped and reported.
  Status SaveNow();
  /// Reads the active slot and hands each registered savable its stored text.
  Status ReloadNow();

  /// The stored text of `key` in the active slot (tools, tests).
  Result<std::optional<std::string>> StoredText(std::string_view key);
  /// True while `key`'s stored text failed to load and is protected.
  bool IsProtected(std::string_view key) const;
  /// Copies `key`'s stored text to "<key>.unreadable-<n>" (the first free n)
  /// and lifts its protection, so a savable that could not read it can start
  /// afresh without losing it.
  Status KeepAside(std::string_view key);

 private:
  /// Hands `text` to the savable with registration `id`; false when it refused.
  bool Deliver(uint64_t id, const std::string& text);

  Store& _store;
  Log& _log;
  std::string _slot = kDefaultSlot;
  std::shared_ptr<SaveRegistration::Registry> _registry;
};

}  // namespace wyrm
