// Manager singletons: each kind has one registered instance per World, kept
// in the World's persistent area so it outlives scene loads. A registered
// manager whose object has been destroyed counts as absent.
#pragma once

#include "engine/scene/world.h"

namespace wyrm::game {

template <class T>
struct SingletonSlot {
  Ref<T> instance;
};

/// The registered T, or null when none is registered or its object is gone.
template <class T>
T* Instance(World& world) {
  return world.Static<SingletonSlot<T>>().instance.get();
}

/// The managers' rule at creation: if another live T is registered, destroy
/// this object and return false; otherwise register `self` and return true.
template <class T>
bool RegisterSingleton(T& self) {
  auto& slot = self.world().template Static<SingletonSlot<T>>();
  T* current = slot.instance.get();
  if (current && current != &self) {
    self.world().Destroy(self.gameObject());
    return false;
  }
  slot.instance = Ref<T>(&self);
  return true;
}

/// For the managers that register without the test: the newest wins.
template <class T>
void RegisterAlways(T& self) {
  self.world().template Static<SingletonSlot<T>>().instance = Ref<T>(&self);
}

}  // namespace wyrm::game
