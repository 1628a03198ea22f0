// Per-thread free lists of power-of-two blocks (64 B .. 16 KiB). Memory
// that comes and goes mid-level (coroutine frames, the physics library's
// pair and island buffers) is taken from and given back to these lists, so
// once a level has been played through the heap is left alone. A block may
// be freed on another thread than it was made on: it joins that thread's
// lists. Larger requests go straight to the heap.
#pragma once

#include <cstddef>

namespace wyrm::block_pool {

/// A block of at least `size` bytes, aligned for any type.
void* Allocate(size_t size);
/// Gives back a block from Allocate(size) with the same size.
void Free(void* block, size_t size) noexcept;
/// Keeps `count` free blocks of each class up to `upTo` bytes on this thread.
void Reserve(size_t count, size_t upTo);
/// Reserve, but only for a class down to half of `count` free: a burst that
/// uses a few more blocks than the last one is served from the spare half
/// instead of growing the pool on every busy frame.
void TopUp(size_t count, size_t upTo);

/// The same, for callers that do not know the size when freeing: the block
/// carries its class in a header.
void* AllocateTagged(size_t size);
void FreeTagged(void* block) noexcept;

}  // namespace wyrm::block_pool
