/*
 * Replaces the global heap operators for the whole program: the plain and nothrow forms of new add
 * one to a shared atomic counter and then call malloc, while the delete forms call free. The array
 * forms of new forward to the single-object forms, so one request counts once.
 */
#include "tests/engine/scene/alloc_counter.h"

#include <cstdlib>
#include <new>

namespace wyrm::test {
std::atomic<size_t> gAllocations{0};
}

// The replaced global operators pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  wyrm::test::gAllocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failed allocation here, so a zero size asks
  // for one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms too, so every allocation pairs with the delete above.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  wyrm::test::gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
