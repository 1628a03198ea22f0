// The physics library's heap use (pair algorithms, manifolds, island
// arrays) goes through the block pool: pairs come and go as soldiers fall,
// and a warm level then frees and reuses blocks instead of calling malloc.
// Set before main, so no block of the default allocator is ever freed here.
#include <LinearMath/btAlignedAllocator.h>

#include "engine/core/block_pool.h"

namespace wyrm::detail {
namespace {
void* BulletAllocate(size_t size) { return block_pool::AllocateTagged(size); }
void BulletFree(void* p) { block_pool::FreeTagged(p); }
bool Install() {
  btAlignedAllocSetCustom(&BulletAllocate, &BulletFree);
  return true;
}
}  // namespace
// PhysicsScene reads this, so the linker keeps this file with it.
extern const bool kBulletMemoryPooled;
const bool kBulletMemoryPooled = Install();
}  // namespace wyrm::detail
