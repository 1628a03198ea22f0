/*
 * Checks an arena that hands out scratch memory for one frame through vectors built on it. The
 * tests cover alignment, scopes that give memory back, and demands larger than the arena. An
 * overflowing frame is still served, and the following Reset raises the capacity so that later
 * frames fit.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/frame_arena.h"
#include "tests/support/alloc_counter.h"

namespace wyrm {
namespace {

TEST(FrameArena, AllocationsAreAlignedAndDoNotOverlap) {
  FrameArena arena(256);
  ScratchVector<uint8_t> bytes(&arena);
  bytes.assign(3, 7);
  ScratchVector<double> doubles(&arena);
  doubles.assign(5, 1.5);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(doubles.data()) % alignof(double), 0u);
  // Writes all the doubles before looking at the bytes again, so an overlap would show up as
  // changed bytes.
  for (int i = 0; i < 5; ++i) doubles[static_cast<size_t>(i)] = i;
  EXPECT_EQ(bytes, (ScratchVector<uint8_t>{{7, 7, 7}, &arena}));
  EXPECT_EQ(doubles.back(), 4.0);
}

TEST(FrameArena, AScopeHandsBackWhatWasTakenInsideIt) {
  FrameArena arena(1024);
  ScratchVector<int> outer(&arena);
  outer.reserve(8);
  size_t before = arena.used();
  {
    // Declared before the inner vector, so it is destroyed after it: the memory goes back only
    // once nothing uses it.
    FrameArena::Scope scope(arena);
    ScratchVector<int> inner(&arena);
    inner.assign(50, 1);
    EXPECT_GT(arena.used(), before);
  }
  EXPECT_EQ(arena.used(), before);
  outer.assign(8, 2);  // within its reserve: untouched by the scope
  EXPECT_EQ(outer[7], 2);
}

TEST(FrameArena, AFrameThatOverflowsGrowsTheArenaSoTheNextDoesNotAllocate) {
  FrameArena arena(128);
  auto frame = [&] {
    ScratchVector<int> v(&arena);
    // The ints alone need 4000 bytes, far beyond the arena's 128.
    for (int i = 0; i < 1000; ++i) v.push_back(i);
    EXPECT_EQ(v[999], 999);
    ScratchVector<float> w(&arena);
    w.assign(300, 1.f);
  };
  frame();  // borrows from the heap
  arena.Reset();
  EXPECT_GT(arena.capacity(), 128u);
  size_t allocations = test::CountAllocations([&] {
    for (int i = 0; i < 5; ++i) {
      frame();
      arena.Reset();
    }
  });
  EXPECT_EQ(allocations, 0u);
}

TEST(FrameArena, ABlockLargerThanTheArenaIsServed) {
  FrameArena arena(64);
  ScratchVector<uint64_t> big(&arena);
  big.assign(10000, 3);
  EXPECT_EQ(big[9999], 3u);
  arena.Reset();
  EXPECT_GE(arena.capacity(), 10000 * sizeof(uint64_t));
}

}  // namespace
}  // namespace wyrm
