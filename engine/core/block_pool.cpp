#include "engine/core/block_pool.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace wyrm::block_pool {
namespace {
constexpr size_t kClasses = 9;  // 64 B << 0..8
constexpr size_t kSmallest = 64;
constexpr size_t kHeader = alignof(std::max_align_t);  // a tagged block's class, keeping the payload aligned

size_t ClassOf(size_t size) {
  size_t c = 0;
  for (size_t cap = kSmallest; cap < size; cap <<= 1) ++c;
  return c;
}

// Set when this thread's lists are gone: a static that outlives them (the
// physics library keeps one fixed body for one-sided joints) still frees its
// blocks at exit. A plain bool needs no destructor, so it is readable then.
thread_local bool tListsGone = false;

struct Lists {
  std::vector<void*> free[kClasses];
  ~Lists() {
    tListsGone = true;
    for (auto& list : free)
      for (void* p : list) ::operator delete(p);
  }
};
Lists* Mine() {
  if (tListsGone) return nullptr;
  thread_local Lists lists;
  return &lists;
}

void* Take(size_t c) {
  Lists* lists = Mine();
  if (!lists) return ::operator new(kSmallest << c);
  auto& list = lists->free[c];
  if (list.empty()) return ::operator new(kSmallest << c);
  void* p = list.back();
  list.pop_back();
  return p;
}

void Give(void* p, size_t c) noexcept {
  Lists* lists = Mine();
  if (!lists) {
    ::operator delete(p);
    return;
  }
  auto& list = lists->free[c];
  // Grows only past the most blocks of its class ever free at once.
  try {
    list.push_back(p);
  } catch (...) {
    ::operator delete(p);
  }
}
}  // namespace

void* Allocate(size_t size) {
  size_t c = ClassOf(size);
  return c < kClasses ? Take(c) : ::operator new(size);
}

void Free(void* block, size_t size) noexcept {
  if (!block) return;
  size_t c = ClassOf(size);
  if (c < kClasses) Give(block, c);
  else ::operator delete(block);
}

namespace {
void Fill(std::vector<void*>& list, size_t c, size_t count) {
  list.reserve(std::max(list.capacity(), 4 * count));
  while (list.size() < count) list.push_back(::operator new(kSmallest << c));
}
}  // namespace

void Reserve(size_t count, size_t upTo) {
  Lists* lists = Mine();
  if (!lists) return;
  for (size_t c = 0; c < kClasses && (kSmallest << c) <= upTo; ++c) Fill(lists->free[c], c, count);
}

void TopUp(size_t count, size_t upTo) {
  Lists* lists = Mine();
  if (!lists) return;
  for (size_t c = 0; c < kClasses && (kSmallest << c) <= upTo; ++c)
    if (lists->free[c].size() < count / 2) Fill(lists->free[c], c, count);
}

void* AllocateTagged(size_t size) {
  auto* p = static_cast<unsigned char*>(Allocate(size + kHeader));
  *reinterpret_cast<size_t*>(p) = size + kHeader;
  return p + kHeader;
}

void FreeTagged(void* block) noexcept {
  if (!block) return;
  auto* p = static_cast<unsigned char*>(block) - kHeader;
  Free(p, *reinterpret_cast<size_t*>(p));
}

}  // namespace wyrm::block_pool
