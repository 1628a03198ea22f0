#include "engine/scene/behaviour_pool.h"

#include <cstring>

#include "engine/scene/behaviour.h"

namespace wyrm {

BehaviourPool::BehaviourPool(size_t objectSize) : _slotSize(kHeader + ((objectSize + 15) & ~size_t(15))) {}

void* BehaviourPool::Allocate() {
  if (_free.empty()) {
    // operator new aligns to __STDCPP_DEFAULT_NEW_ALIGNMENT__ (16 here), which
    // with 16-byte slots keeps every object 16-byte aligned.
    static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16);
    auto chunk = std::unique_ptr<std::byte[]>(new std::byte[_slotSize * kPerChunk]);
    // Hand out the chunk's slots in address order.
    for (size_t i = kPerChunk; i-- > 0;) _free.push_back(chunk.get() + i * _slotSize);
    _chunks.push_back(std::move(chunk));
  }
  std::byte* slot = _free.back();
  _free.pop_back();
  BehaviourPool* self = this;
  std::memcpy(slot, &self, sizeof self);
  ++_live;
  return slot + kHeader;
}

void BehaviourPool::Free(void* object) {
  std::byte* slot = static_cast<std::byte*>(object) - kHeader;
  BehaviourPool* pool;
  std::memcpy(&pool, slot, sizeof pool);
  pool->_free.push_back(slot);
  --pool->_live;
}

void BehaviourDeleter::operator()(Behaviour* b) const {
  if (!b) return;
  void* object = dynamic_cast<void*>(b);  // the most-derived object's start
  b->~Behaviour();
  BehaviourPool::Free(object);
}

}  // namespace wyrm
