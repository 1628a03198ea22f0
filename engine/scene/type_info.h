// Behaviour types: a TypeInfo per type (name, factory, which update phases it
// overrides, methods callable by name from scenes, clips and buttons) and the
// registry that scene files resolve type names through.
#pragma once

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/scene/fwd.h"

namespace wyrm {

/// Argument of a method called by name: none, or one int, float or string.
struct MethodArg {
  enum class Kind { None, Int, Float, String };
  Kind kind = Kind::None;
  int i = 0;
  float f = 0;
  std::string s;
};

struct MethodInfo {
  std::string name;
  MethodArg::Kind arg = MethodArg::Kind::None;
  std::function<void(Behaviour&, const MethodArg&)> invoke;
};

/// A routine startable by name (Behaviour::StartRoutine(name)).
struct RoutineInfo {
  std::string name;
  std::function<RoutineHandle(Behaviour&)> start;
};

class TypeInfo {
 public:
  std::string name;
  const TypeInfo* base = nullptr;
  /// Constructs the type in `memory` (sizeof/alignof below); null for
  /// abstract types.
  Behaviour* (*create)(void* memory) = nullptr;
  size_t size = 0;
  size_t align = 0;
  bool hasFixedUpdate = false;
  bool hasUpdate = false;
  bool hasLateUpdate = false;
  std::vector<MethodInfo> methods;
  std::vector<RoutineInfo> routines;

  /// Own methods first, then the base's.
  const MethodInfo* FindMethod(std::string_view method) const;
  /// Own routines first, then the base's.
  const RoutineInfo* FindRoutine(std::string_view routine) const;
  bool IsA(const TypeInfo& other) const;
};

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& t) : _t(t) {}
  void Method(std::string name, void (T::*m)()) {
    Add(std::move(name), MethodArg::Kind::None, [m](Behaviour& b, const MethodArg&) { (static_cast<T&>(b).*m)(); });
  }
  void Method(std::string name, void (T::*m)(int)) {
    Add(std::move(name), MethodArg::Kind::Int, [m](Behaviour& b, const MethodArg& a) { (static_cast<T&>(b).*m)(a.i); });
  }
  void Method(std::string name, void (T::*m)(float)) {
    Add(std::move(name), MethodArg::Kind::Float, [m](Behaviour& b, const MethodArg& a) { (static_cast<T&>(b).*m)(a.f); });
  }
  void Method(std::string name, void (T::*m)(const std::string&)) {
    Add(std::move(name), MethodArg::Kind::String, [m](Behaviour& b, const MethodArg& a) { (static_cast<T&>(b).*m)(a.s); });
  }
  void Method(std::string name, void (T::*m)(std::string)) {
    Add(std::move(name), MethodArg::Kind::String, [m](Behaviour& b, const MethodArg& a) { (static_cast<T&>(b).*m)(a.s); });
  }
  /// A routine the behaviour (or a scene) starts by name.
  template <class R>
  void Routine(std::string name, R (T::*m)()) {
    _t.routines.push_back(RoutineInfo{
        std::move(name), [m](Behaviour& b) { return static_cast<T&>(b).StartRoutine((static_cast<T&>(b).*m)()); }});
  }

 private:
  void Add(std::string name, MethodArg::Kind k, std::function<void(Behaviour&, const MethodArg&)> fn) {
    _t.methods.push_back(MethodInfo{std::move(name), k, std::move(fn)});
  }
  TypeInfo& _t;
};

namespace detail {
template <class T>
Behaviour* Create(void* memory) {
  return new (memory) T();
}
template <class T>
TypeInfo MakeTypeInfo(const char* name, const TypeInfo* base, bool fixed, bool update, bool late) {
  TypeInfo t;
  t.name = name;
  t.base = base;
  if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
    static_assert(alignof(T) <= 16, "behaviours are pooled with 16-byte alignment");
    t.create = &Create<T>;
    t.size = sizeof(T);
    t.align = alignof(T);
  }
  // A phase inherited from a base that overrides it is still overridden.
  t.hasFixedUpdate = fixed || (base && base->hasFixedUpdate);
  t.hasUpdate = update || (base && base->hasUpdate);
  t.hasLateUpdate = late || (base && base->hasLateUpdate);
  if constexpr (requires(TypeBuilder<T>& b) { T::Describe(b); }) {
    TypeBuilder<T> b(t);
    T::Describe(b);
  }
  return t;
}
}  // namespace detail

/// Declares a behaviour type inside its class body. Lifecycle methods must be
/// public or protected. Optional `static void Describe(TypeBuilder<T>&)`
/// declares methods callable by name.
#define WYRM_BEHAVIOUR(Class, Base) WYRM_BEHAVIOUR_NAMED(Class, Base, #Class)

/// As WYRM_BEHAVIOUR, with the name scene files use (e.g. a namespaced one).
#define WYRM_BEHAVIOUR_NAMED(Class, Base, Name)                                                         \
 public:                                                                                                \
  static const ::wyrm::TypeInfo& StaticType() {                                                         \
    static const ::wyrm::TypeInfo kType = ::wyrm::detail::MakeTypeInfo<Class>(                          \
        Name, &Base::StaticType(),                                                                    \
        !std::is_same_v<decltype(&Class::FixedUpdate), decltype(&::wyrm::Behaviour::FixedUpdate)>,      \
        !std::is_same_v<decltype(&Class::Update), decltype(&::wyrm::Behaviour::Update)>,                \
        !std::is_same_v<decltype(&Class::LateUpdate), decltype(&::wyrm::Behaviour::LateUpdate)>);       \
    return kType;                                                                                       \
  }                                                                                                     \
  const ::wyrm::TypeInfo& Type() const override { return StaticType(); }                                \
                                                                                                        \
 private:

/// Name -> type, for scene files. Built once by the app (or a test) and then
/// only read; many Worlds may share one.
class TypeRegistry {
 public:
  template <class T>
  void Add() {
    Add(T::StaticType());
  }
  void Add(const TypeInfo& type);
  const TypeInfo* Find(std::string_view name) const;
  const std::vector<const TypeInfo*>& all() const { return _types; }

 private:
  std::vector<const TypeInfo*> _types;
  std::unordered_map<std::string, const TypeInfo*> _byName;
};

}  // namespace wyrm
