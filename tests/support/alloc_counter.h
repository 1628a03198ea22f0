// Counts heap allocations made on the calling thread: the malloc family
// (calloc, realloc, aligned forms) and so operator new too, whether the
// caller is our code, the C library or a wrapped library. Under ASan its own
// allocator hook does the counting. Link wyrm::alloc_counter (tests and
// benchmarks).
#pragma once

#include <cstddef>

namespace wyrm::test {
namespace detail {
extern thread_local size_t tAllocations;
}
/// Allocations made on this thread so far.
inline size_t Allocations() { return detail::tAllocations; }
/// Allocations `fn` makes on this thread (threads it starts are not counted).
template <class F>
size_t CountAllocations(F&& fn) {
  size_t before = detail::tAllocations;
  fn();
  return detail::tAllocations - before;
}
}  // namespace wyrm::test
