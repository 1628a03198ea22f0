// Manager singletons: each kind has one registered instance per World, kept
// in the World's persistent area so it outlives scene loads. A registered
// manager whose object has been destroyed counts as absent.
#pragma once

#include <string>
#include <string_view>

#include "engine/scene/world.h"

namespace wyrm::game {

template <class T>
struct SingletonSlot {
  Ref<T> instance;
};

/// The registered T, or null when none is registered or its object is gone.
template <class T>
T* Instance(World& world) {
  return world.Persistent<SingletonSlot<T>>().instance.get();
}

/// The managers' rule at creation: if another live T is registered, destroy
/// this object and return false; otherwise register `self` and return true.
template <class T>
bool RegisterSingleton(T& self) {
  auto& slot = self.world().template Persistent<SingletonSlot<T>>();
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
  self.world().template Persistent<SingletonSlot<T>>().instance = Ref<T>(&self);
}

/// For calls through a singleton that may be missing: the registered T, or
/// null after logging once per World and call site that `call` on `kind`
/// was skipped. Never dereference Instance<T>() unchecked.
template <class T>
T* InstanceFor(World& world, std::string_view kind, std::string_view call) {
  T* t = Instance<T>(world);
  if (!t) {
    std::string key = "missing:";
    key.append(kind).append(".").append(call);
    std::string line(kind);
    line.append(" is missing: ").append(call).append(" skipped");
    world.log().Once(LogLevel::Warning, key, line);
  }
  return t;
}

}  // namespace wyrm::game
