// IdPool<Id>: hands out generational ids (index + generation) for slots kept
// by the owner in its own arrays, indexed by `Id::index`. Freeing a slot moves
// its generation on, so every copy of the old id tests stale; the generation
// skips 0 when it wraps, so a reused slot never issues the null id.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/id.h"

namespace wyrm {

template <class Id>
class IdPool {
 public:
  /// Room for `n` ids and as many freed ones, so a pool that stays within
  /// it never allocates (a mixer's voices).
  void Reserve(size_t n) {
    _slots.reserve(n);
    _free.reserve(n);
  }
  /// A fresh id; reuses the most recently freed slot first.
  Id Allocate() {
    uint32_t index;
    if (!_free.empty()) {
      index = _free.back();
      _free.pop_back();
    } else {
      index = static_cast<uint32_t>(_slots.size());
      _slots.push_back(Slot{});
      // Room to free every slot, taken while slots are being made: freeing
      // (a group's bodies and joints put away mid-fight) never allocates.
      if (_free.capacity() < _slots.capacity()) _free.reserve(_slots.capacity());
    }
    _slots[index].live = true;
    ++_live;
    return Id{index, _slots[index].generation};
  }
  /// Ends `id`; false (and nothing changes) when it is null or stale.
  bool Free(Id id) {
    if (!alive(id)) return false;
    Slot& s = _slots[id.index];
    s.live = false;
    if (++s.generation == 0) s.generation = 1;
    _free.push_back(id.index);
    --_live;
    return true;
  }
  /// Ends `id` and gives its slot a fresh id at once: what Free then
  /// Allocate would give, without the free list. Null when `id` is stale.
  Id Renew(Id id) {
    if (!alive(id)) return Id{};
    Slot& s = _slots[id.index];
    if (++s.generation == 0) s.generation = 1;
    return Id{id.index, s.generation};
  }
  bool alive(Id id) const {
    return id.index < _slots.size() && _slots[id.index].live && _slots[id.index].generation == id.generation;
  }
  /// The live id of slot `index`, or null.
  Id IdAt(uint32_t index) const {
    return index < _slots.size() && _slots[index].live ? Id{index, _slots[index].generation} : Id{};
  }
  /// Slots ever made; owners size their arrays to this.
  uint32_t capacity() const { return static_cast<uint32_t>(_slots.size()); }
  uint32_t liveCount() const { return _live; }
  /// Moves a live slot's generation on to `generation` (tests of the wrap).
  void SetGenerationForTest(Id id, uint32_t generation) {
    if (alive(id) && generation != 0) _slots[id.index].generation = generation;
  }
  /// Frees every id; slots keep their generations, so old ids stay stale.
  void Clear() {
    for (uint32_t i = 0; i < _slots.size(); ++i)
      if (_slots[i].live) Free(Id{i, _slots[i].generation});
  }

 private:
  struct Slot {
    uint32_t generation = 1;
    bool live = false;
  };
  std::vector<Slot> _slots;
  std::vector<uint32_t> _free;
  uint32_t _live = 0;
};

}  // namespace wyrm
