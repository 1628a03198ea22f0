// Event<Args...>: a multicast handler list. Handlers run in the order they
// were added; duplicates are allowed; Remove takes out the most recent equal
// handler (same owner and method). A raise runs the list as it was when the
// raise began (copy on write, but only when a raise is running: otherwise
// the list changes in place; a copy reuses the list an earlier raise held).
// Member handlers need no std::function, so once the lists have grown to
// size, adding and removing them allocates nothing.
// A handler whose owning behaviour is destroyed is never called.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/scene/handle.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/ref.h"

namespace wyrm {

template <class... Args>
class Event {
 public:
  /// Member handler. When T is a behaviour, the handler is weak: it is
  /// skipped (and later dropped) once the behaviour is destroyed.
  template <class T>
  void Add(T* owner, void (T::*method)(Args...)) {
    Handler h;
    h.ownerPtr = owner;
    h.key = KeyOf(method);
    if constexpr (std::is_base_of_v<Behaviour, T>) {
      h.world = &owner->world();
      h.owner = owner->handle();
    }
    static_assert(sizeof method <= sizeof h.key, "a member pointer fits the key");
    h.call = &CallMember<T>;
    Modify([&](std::vector<Handler>& v) { v.push_back(std::move(h)); });
  }
  template <class T>
  void Remove(T* owner, void (T::*method)(Args...)) {
    Key k = KeyOf(method);
    BehaviourHandle oh;
    if constexpr (std::is_base_of_v<Behaviour, T>) oh = owner->handle();
    RemoveKey(owner, k, oh);
  }
  template <class T>
  bool Contains(T* owner, void (T::*method)(Args...)) const {
    Key k = KeyOf(method);
    if (!_list) return false;
    BehaviourHandle oh;
    if constexpr (std::is_base_of_v<Behaviour, T>) oh = owner->handle();
    for (auto& h : *_list)
      if (h.ownerPtr == owner && h.key == k && h.owner == oh && Alive(h)) return true;
    return false;
  }

  /// Free handler identified by `key` (any stable address).
  void Add(const void* key, std::function<void(Args...)> fn) {
    Handler h;
    h.ownerPtr = key;
    h.fn = std::move(fn);
    Modify([&](std::vector<Handler>& v) { v.push_back(std::move(h)); });
  }
  void Remove(const void* key) { RemoveKey(key, Key{}); }

  void Raise(Args... args) const {
    std::shared_ptr<const std::vector<Handler>> list = _list;  // the list as it was
    if (!list) return;
    for (const Handler& h : *list)
      if (Alive(h)) h.call ? h.call(h, args...) : h.fn(args...);
  }
  void operator()(Args... args) const { Raise(args...); }

  /// Live handlers.
  size_t size() const {
    size_t n = 0;
    if (_list)
      for (auto& h : *_list) n += Alive(h) ? 1 : 0;
    return n;
  }
  bool empty() const { return size() == 0; }
  void Clear() {
    _list.reset();
    _spare.reset();
  }

 private:
  using Key = std::array<unsigned char, 16>;
  // A member pointer's bytes identify the method (with the owner, the handler).
  template <class M>
  static Key KeyOf(M method) {
    Key k{};
    std::memcpy(k.data(), &method, sizeof method < k.size() ? sizeof method : k.size());
    return k;
  }
  struct Handler {
    const void* ownerPtr = nullptr;
    Key key{};
    World* world = nullptr;
    BehaviourHandle owner;
    void (*call)(const Handler&, Args...) = nullptr;  // member handlers
    std::function<void(Args...)> fn;                  // free handlers
  };
  template <class T>
  static void CallMember(const Handler& h, Args... a) {
    void (T::*method)(Args...);
    std::memcpy(&method, h.key.data(), sizeof method);
    (static_cast<T*>(const_cast<void*>(h.ownerPtr))->*method)(a...);
  }
  static bool Alive(const Handler& h) { return !h.owner || detail::ResolveBehaviour(h.world, h.owner) != nullptr; }

  // The list to change: the current one when no raise holds it, else a
  // copy (the raise keeps the old). Dead owners are dropped either way.
  std::vector<Handler>& Writable() {
    if (_list && _list.use_count() == 1) {
      auto& v = const_cast<std::vector<Handler>&>(*_list);
      std::erase_if(v, [](const Handler& h) { return !Alive(h); });
      return v;
    }
    // A raise holds the list: the copy goes into the list an earlier change
    // during a raise left behind, once no raise holds that one, so a handler
    // that takes itself off in every level's first raise allocates only once.
    std::shared_ptr<std::vector<Handler>> next;
    if (_spare && _spare.use_count() == 1) {
      next = std::move(_spare);
      next->clear();
    } else {
      next = std::make_shared<std::vector<Handler>>();
    }
    if (_list) {
      next->reserve(_list->size() + 1);
      bool members = true;
      for (auto& h : *_list) {
        members = members && !h.fn;
        if (Alive(h)) next->push_back(h);
      }
      // Free handlers may hold what their captures own: that list goes.
      if (members) _spare = std::const_pointer_cast<std::vector<Handler>>(std::move(_list));
    }
    _list = next;
    return *next;
  }
  template <class F>
  void Modify(F&& f) {
    f(Writable());
  }
  void RemoveKey(const void* owner, const Key& k, BehaviourHandle ownerHandle = {}) {
    if (!_list) return;
    const std::vector<Handler>& old = *_list;
    for (size_t i = old.size(); i-- > 0;) {
      const Handler& h = old[i];
      if (h.ownerPtr == owner && h.key == k && h.owner == ownerHandle) {
        if (!Alive(h)) {  // already gone: dropping the dead is all there is
          Writable();
          return;
        }
        // Alive handlers before this one keep their places in the new list.
        size_t at = 0;
        for (size_t j = 0; j < i; ++j) at += Alive(old[j]) ? 1 : 0;
        std::vector<Handler>& v = Writable();
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
        return;
      }
    }
  }

  // Shared with running raises; the mutable list lives behind const so a
  // raise can never change it.
  std::shared_ptr<const std::vector<Handler>> _list;
  // The list a raise held when it was replaced (member handlers only, which
  // own nothing); written again only once nothing else holds it.
  std::shared_ptr<std::vector<Handler>> _spare;
};

}  // namespace wyrm
