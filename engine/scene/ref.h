// Ref<T>: a weak, generational reference to a GameObject or a behaviour. It
// tests false from the moment its target is destroyed; keep Refs, never raw
// pointers, across frames.
#pragma once

#include <cstddef>
#include <type_traits>

#include "engine/core/assert.h"
#include "engine/scene/fwd.h"
#include "engine/scene/handle.h"

namespace wyrm {

namespace detail {
GameObject* ResolveObject(const World* world, Handle h);
Behaviour* ResolveBehaviour(const World* world, Handle h);
}  // namespace detail

/// Untyped part of a Ref, so designer-field readers can fill any Ref.
class RefBase {
 public:
  World* world() const { return _world; }
  Handle handle() const { return _handle; }
  /// True when never assigned (as opposed to assigned and then destroyed).
  bool IsNull() const { return !_handle; }
  void Reset() {
    _world = nullptr;
    _handle = {};
  }
  void Assign(World* w, Handle h) {
    _world = w;
    _handle = h;
  }

 protected:
  World* _world = nullptr;
  Handle _handle;
};

template <class T>
class Ref : public RefBase {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) {
    if (p) Assign(&p->world(), p->handle());
  }
  Ref(T& p) : Ref(&p) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
  Ref(const Ref<U>& o) {
    Assign(o.world(), o.handle());
  }

  T* get() const {
    if (!_handle) return nullptr;
    if constexpr (std::is_same_v<T, GameObject>) {
      return detail::ResolveObject(_world, _handle);
    } else {
      return static_cast<T*>(detail::ResolveBehaviour(_world, _handle));
    }
  }
  T* operator->() const {
    T* p = get();
    WYRM_ASSERT(p, "dereferencing a Ref whose target is gone");
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return _handle == o._handle && _world == o._world; }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
};

/// Checked downcast of a behaviour Ref; null when the target is not a T.
template <class T, class U>
Ref<T> RefCast(const Ref<U>& r) {
  return Ref<T>(dynamic_cast<T*>(r.get()));
}

}  // namespace wyrm
