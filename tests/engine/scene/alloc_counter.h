// Counts heap allocations made by this test binary (global operator new is
// replaced in alloc_counter.cpp), so tests can prove a path allocates nothing.
#pragma once

#include <atomic>
#include <cstddef>

namespace wyrm::test {
extern std::atomic<size_t> gAllocations;
/// Allocations made while `fn` runs (on any thread; tests run it alone).
template <class F>
size_t CountAllocations(F&& fn) {
  size_t before = gAllocations.load();
  fn();
  return gAllocations.load() - before;
}
}  // namespace wyrm::test
