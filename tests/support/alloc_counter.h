// Counts heap allocations made on the calling thread: the malloc family
// (calloc, realloc, aligned forms) and so operator new too, whether the
// caller is our code, the C library or a wrapped library. Under ASan its own
// allocator hook does the counting. Link wyrm::alloc_counter (tests and
// benchmarks).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace wyrm::test {
namespace detail {
extern thread_local size_t tAllocations;
extern std::atomic<size_t> gAllocations;
}
/// Allocations made on this thread so far.
inline size_t Allocations() {
  // The optimiser takes malloc for a call that writes no memory of ours and
  // would keep the count from before an inlined one.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return detail::tAllocations;
}
/// Allocations made on every thread of the process so far (work handed to
/// workers counts too; so does anything else running meanwhile).
inline size_t AllocationsOfEveryThread() { return detail::gAllocations.load(std::memory_order_relaxed); }
/// Allocations `fn` makes on this thread (threads it starts are not counted).
template <class F>
size_t CountAllocations(F&& fn) {
  size_t before = Allocations();
  fn();
  return Allocations() - before;
}

/// Bytes the heap holds for live allocations of every thread now.
size_t HeapBytesInUse();

/// Remembers the call stack of the next allocation on this thread, so a
/// test that finds one can say who made it. Re-arming forgets the last one.
void TraceNextAllocation();
/// Stops a pending trace (the one captured, if any, is kept).
void StopAllocationTrace();
/// The captured stack, one symbolised frame per line from the allocator's
/// caller outwards (at most `frames`); empty when nothing was captured.
std::string TracedAllocation(int frames = 12);
}  // namespace wyrm::test
