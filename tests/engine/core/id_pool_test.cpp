/*
 * Checks ids made of a slot index and a generation. Freeing a slot changes its generation, so old
 * copies stop matching even after the index is handed out again. The tests follow that rule
 * through single frees, a full clear, mass frees and the wrap of the 32-bit counter.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/core/id_pool.h"
#include "tests/support/alloc_counter.h"

namespace wyrm {
namespace {

using TestId = GenerationalId<struct TestIdTag>;

TEST(IdPool, AFreedIdAndEveryCopyOfItGoStale) {
  IdPool<TestId> pool;
  TestId a = pool.Allocate();
  TestId copy = a;
  EXPECT_TRUE(a);
  EXPECT_TRUE(pool.alive(copy));
  EXPECT_TRUE(pool.Free(a));
  EXPECT_FALSE(pool.alive(copy));
  EXPECT_FALSE(pool.Free(copy)) << "a second free of the same id changes nothing";
  TestId b = pool.Allocate();
  EXPECT_EQ(b.index, a.index) << "the freed slot is reused";
  EXPECT_NE(b.generation, a.generation);
  EXPECT_FALSE(pool.alive(a));
  EXPECT_TRUE(pool.alive(b));
  // The refused second free must not have lowered the count.
  EXPECT_EQ(pool.liveCount(), 1u);
}

TEST(IdPool, NullForeignAndOutOfRangeIdsAreNotAlive) {
  IdPool<TestId> pool;
  TestId a = pool.Allocate();
  // The null id, the right slot with a wrong generation, and a slot beyond the end of the pool.
  for (TestId id : {TestId{}, TestId{a.index, a.generation + 1}, TestId{a.index + 5, a.generation}}) {
    EXPECT_FALSE(pool.alive(id));
    EXPECT_FALSE(pool.Free(id));
  }
  EXPECT_FALSE(pool.IdAt(9));
  EXPECT_EQ(pool.IdAt(a.index), a);
}

TEST(IdPool, ClearEndsEveryIdAndTheSlotsStayStaleAfterReuse) {
  IdPool<TestId> pool;
  TestId a = pool.Allocate(), b = pool.Allocate();
  pool.Clear();
  EXPECT_EQ(pool.liveCount(), 0u);
  EXPECT_FALSE(pool.alive(a));
  TestId c = pool.Allocate(), d = pool.Allocate();
  EXPECT_FALSE(pool.alive(a));
  EXPECT_FALSE(pool.alive(b));
  EXPECT_TRUE(pool.alive(c) && pool.alive(d));
  // The two new ids took the cleared slots, so the pool did not grow.
  EXPECT_EQ(pool.capacity(), 2u);
}

// Four billion frees of one slot would take minutes; the wrap is what matters,
// so the test walks one slot's generation to its last value through the pool.
TEST(IdPool, FreeingNeverAllocatesHoweverManyAreFreedAtOnce) {
  IdPool<TestId> pool;
  std::vector<TestId> ids;
  ids.reserve(300);
  for (int round = 0; round < 3; ++round) {
    // Each round makes more than the last, then frees them all in one go.
    while (ids.size() < 100u * static_cast<size_t>(round + 1)) ids.push_back(pool.Allocate());
    EXPECT_EQ(test::CountAllocations([&] {
                for (TestId id : ids) EXPECT_TRUE(pool.Free(id));
              }),
              0u);
    ids.clear();
    // Takes every slot again, so the next round starts with all of them live. If a free had lost a
    // slot, the live count would not match the capacity.
    for (uint32_t i = 0; i < pool.capacity(); ++i) ids.push_back(pool.Allocate());
    EXPECT_EQ(pool.liveCount(), pool.capacity());
  }
}

TEST(IdPool, AWrappedGenerationNeverIssuesTheNullId) {
  IdPool<TestId> pool;
  TestId id = pool.Allocate();
  pool.SetGenerationForTest(id, std::numeric_limits<uint32_t>::max());
  // Changing the generation made the held id stale, so it is fetched again from its slot.
  id = pool.IdAt(id.index);
  EXPECT_TRUE(id);
  ASSERT_TRUE(pool.Free(id));
  TestId next = pool.Allocate();
  EXPECT_EQ(next.index, id.index);
  // One past the largest 32-bit value is 0, which is skipped: the count goes on from 1.
  EXPECT_EQ(next.generation, 1u);
  EXPECT_TRUE(next);
  EXPECT_TRUE(pool.alive(next));
}

}  // namespace
}  // namespace wyrm
