#include "engine/core/block_pool.h"

#include <gtest/gtest.h>

#include <thread>

namespace wyrm {
namespace {

// Made before the thread's first pool use, so it is destroyed after the
// pool's lists: the way a library's function-local static outlives them.
struct LateOwner {
  void* block = nullptr;
  ~LateOwner() { block_pool::FreeTagged(block); }
};

TEST(BlockPool, ABlockFreedAfterTheThreadsListsAreGoneIsReleased) {
  // Under the sanitizers a free into the destroyed lists is a use after free.
  std::thread t([] {
    thread_local LateOwner owner;
    owner.block = block_pool::AllocateTagged(100);
    block_pool::Reserve(2, 256);
  });
  t.join();
}

TEST(BlockPool, FreedBlocksAreReusedBySize) {
  void* a = block_pool::Allocate(100);
  block_pool::Free(a, 100);
  void* b = block_pool::Allocate(120);  // same 128-byte class
  EXPECT_EQ(a, b);
  block_pool::Free(b, 120);
  void* big = block_pool::AllocateTagged(1 << 20);  // past the classes: plain heap
  ASSERT_NE(big, nullptr);
  block_pool::FreeTagged(big);
}

}  // namespace
}  // namespace wyrm
