// Behaviours of one type live side by side in chunks owned by the World, so
// the update lists walk memory in order instead of chasing pointers across
// the heap. Each slot carries a small header naming its pool.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/scene/fwd.h"

namespace wyrm {

class BehaviourPool {
 public:
  explicit BehaviourPool(size_t objectSize);
  BehaviourPool(const BehaviourPool&) = delete;
  BehaviourPool& operator=(const BehaviourPool&) = delete;

  void* Allocate();
  /// Returns a slot from any pool (read from its header).
  static void Free(void* object);
  size_t live() const { return _live; }

 private:
  static constexpr size_t kHeader = 16;  // keeps objects 16-byte aligned
  static constexpr size_t kPerChunk = 64;
  size_t _slotSize;
  std::vector<std::unique_ptr<std::byte[]>> _chunks;
  std::vector<std::byte*> _free;
  size_t _live = 0;
};

/// Deleter of pooled behaviours: destroys, then hands the slot back.
struct BehaviourDeleter {
  void operator()(Behaviour* b) const;
};
using BehaviourPtr = std::unique_ptr<Behaviour, BehaviourDeleter>;

}  // namespace wyrm
