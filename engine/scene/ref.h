// Ref<T>: a weak, generational reference to a GameObject or a behaviour. It
// tests false from the moment its target is destroyed; keep Refs, never raw
// pointers, across frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/core/assert.h"
#include "engine/scene/fwd.h"
#include "engine/scene/handle.h"

namespace wyrm {

namespace detail {
GameObject* ResolveObject(const World* world, ObjectHandle h);
Behaviour* ResolveBehaviour(const World* world, BehaviourHandle h);
GameObject* OwnerOf(Behaviour* b);
}  // namespace detail

/// Untyped part of a Ref, so designer-field readers can fill any Ref. Its
/// kind (object or behaviour) is fixed by the Ref's type.
class RefBase {
 public:
  World* world() const { return _world; }
  bool namesBehaviour() const { return _namesBehaviour; }
  /// True when never assigned (as opposed to assigned and then destroyed).
  bool IsNull() const { return _generation == 0; }
  void Reset() {
    _world = nullptr;
    _index = _generation = 0;
  }
  /// Points an object Ref at `o`.
  void Assign(World* w, ObjectHandle o) {
    WYRM_ASSERT(!_namesBehaviour, "assigning an object to a behaviour Ref");
    Set(w, o.index, o.generation);
  }
  /// Points a behaviour Ref at `b`.
  void Assign(World* w, BehaviourHandle b) {
    WYRM_ASSERT(_namesBehaviour, "assigning a behaviour to an object Ref");
    Set(w, b.index, b.generation);
  }
  /// Null unless this Ref names an object.
  ObjectHandle objectHandle() const { return _namesBehaviour ? ObjectHandle{} : ObjectHandle{_index, _generation}; }
  /// Null unless this Ref names a behaviour.
  BehaviourHandle behaviourHandle() const {
    return _namesBehaviour ? BehaviourHandle{_index, _generation} : BehaviourHandle{};
  }
  /// The live target when it is a behaviour; null otherwise.
  Behaviour* behaviour() const { return detail::ResolveBehaviour(_world, behaviourHandle()); }
  /// The live object named: the target itself, or the behaviour's object.
  GameObject* object() const {
    return _namesBehaviour ? detail::OwnerOf(behaviour()) : detail::ResolveObject(_world, objectHandle());
  }

 protected:
  explicit RefBase(bool namesBehaviour) : _namesBehaviour(namesBehaviour) {}
  void Set(World* w, uint32_t index, uint32_t generation) {
    _world = w;
    _index = index;
    _generation = generation;
  }

  World* _world = nullptr;
  uint32_t _index = 0;
  uint32_t _generation = 0;
  bool _namesBehaviour;  // fixed by the Ref's type
};

template <class T>
class Ref : public RefBase {
  static constexpr bool kObject = std::is_same_v<std::remove_const_t<T>, GameObject>;

 public:
  Ref() : RefBase(!kObject) {}
  Ref(std::nullptr_t) : Ref() {}
  Ref(T* p) : Ref() {
    if (p) Assign(&p->world(), p->handle());
  }
  Ref(T& p) : Ref(&p) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
  Ref(const Ref<U>& o) : Ref() {
    Assign(o.world(), o.behaviourHandle());
  }
  Ref(const Ref&) = default;
  Ref& operator=(const Ref&) = default;

  T* get() const {
    if (!_generation) return nullptr;
    if constexpr (kObject) {
      return detail::ResolveObject(_world, objectHandle());
    } else {
      return static_cast<T*>(detail::ResolveBehaviour(_world, behaviourHandle()));
    }
  }
  T* operator->() const {
    T* p = get();
    WYRM_ASSERT(p, "dereferencing a Ref whose target is gone");
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const {
    return _index == o._index && _generation == o._generation && _world == o._world;
  }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
};

/// Checked downcast of a behaviour Ref; null when the target is not a T.
template <class T, class U>
Ref<T> RefCast(const Ref<U>& r) {
  return Ref<T>(dynamic_cast<T*>(r.get()));
}

}  // namespace wyrm
