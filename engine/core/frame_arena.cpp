/*
 * Allocation moves _used forward through the current block and goes on to the next when a request
 * does not fit. Blocks stay in the list after a Scope rewinds the position, so they are tried
 * again before another is borrowed. Reset merges them into one block of their total size.
 */
#include "engine/core/frame_arena.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/assert.h"

namespace wyrm {

FrameArena::FrameArena(size_t bytes) {
  _blocks.push_back(Block{std::make_unique<std::byte[]>(bytes), bytes});
}

FrameArena::~FrameArena() { WYRM_ASSERT(_scopes == 0, "frame arena destroyed inside a scope"); }

void* FrameArena::do_allocate(size_t bytes, size_t align) {
  for (;;) {
    Block& b = _blocks[_block];
    auto base = reinterpret_cast<uintptr_t>(b.data.get());
    // Rounds up to a power-of-two alignment: 5 bytes past an aligned base with align 8 gives
    // offset 8.
    uintptr_t at = (base + _used + align - 1) & ~(uintptr_t(align) - 1);
    if (at + bytes <= base + b.size) {
      _used = at + bytes - base;
      return reinterpret_cast<void*>(at);
    }
    if (_block + 1 == _blocks.size()) {
      // Borrowed until the next Reset folds it into the arena.
      size_t size = std::max(bytes + align, _blocks.back().size);
      // The extra align bytes guarantee that the request fits here even after rounding up.
      _blocks.push_back(Block{std::make_unique<std::byte[]>(size), size});
    }
    ++_block;
    _used = 0;
  }
}

void FrameArena::Reset() {
  WYRM_ASSERT(_scopes == 0, "frame arena reset inside a scope");
  if (_blocks.size() > 1) {
    size_t total = 0;
    for (const Block& b : _blocks) total += b.size;
    _blocks.clear();
    _blocks.push_back(Block{std::make_unique<std::byte[]>(total), total});
  }
  _block = 0;
  _used = 0;
}

size_t FrameArena::used() const {
  size_t n = _used;
  // Earlier blocks count in full, including tails too short for the request that moved on.
  for (size_t i = 0; i < _block; ++i) n += _blocks[i].size;
  return n;
}

}  // namespace wyrm
