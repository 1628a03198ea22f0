// Designer fields: each behaviour declares its fields once, in Fields(), and
// the same declaration sets defaults, loads, saves, validates and hashes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/fwd.h"
#include "engine/scene/ref.h"
#include "engine/scene/shared_list.h"
#include "engine/scene/type_info.h"

namespace wyrm {

/// A list of Refs seen without its element type.
class RefListAccess {
 public:
  virtual ~RefListAccess() = default;
  virtual size_t size() const = 0;
  virtual void resize(size_t n) = 0;
  virtual RefBase& at(size_t i) = 0;
};

/// A nested struct (or list of them) with its own Fields(FieldVisitor&).
class StructAccess {
 public:
  virtual ~StructAccess() = default;
  virtual size_t size() const = 0;  ///< 1 for a single struct
  virtual bool isList() const = 0;
  virtual void resize(size_t n) = 0;
  virtual void Visit(size_t i, FieldVisitor& v) = 0;
  /// A list's declared default: empty unless the field gave one.
  virtual void SetDefault() { resize(0); }
  /// A copy of the whole value, which `CopyFrom` puts back (builds repeat a
  /// struct list read from a file this way); null when it cannot be copied.
  virtual std::shared_ptr<const void> Copy() const { return nullptr; }
  /// The type `Copy` holds, so a copy is only put back where it came from.
  virtual const std::type_info& valueType() const { return typeid(void); }
  virtual void CopyFrom(const void*) {}
  /// Puts back what `Copy` made; a shared list keeps the block itself.
  virtual void ShareFrom(const std::shared_ptr<const void>& c) { CopyFrom(c.get()); }
  /// Whether `Copy` hands out the value's own block, which equal values
  /// may then share.
  virtual bool sharesBlock() const { return false; }
};

class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;
  /// True for visitors that never write a field: a shared list lets them
  /// see its block instead of copying it for them.
  virtual bool readsOnly() const { return false; }

  virtual void Int(std::string_view name, int& v, int def) = 0;
  virtual void Float(std::string_view name, float& v, float def) = 0;
  virtual void Bool(std::string_view name, bool& v, bool def) = 0;
  virtual void String(std::string_view name, std::string& v, std::string_view def) = 0;
  virtual void Vector(std::string_view name, float* v, int n, const float* def) = 0;
  virtual void IntList(std::string_view name, std::vector<int>& v) = 0;
  virtual void FloatList(std::string_view name, std::vector<float>& v) = 0;
  virtual void StringList(std::string_view name, std::vector<std::string>& v) = 0;
  virtual void Vec3List(std::string_view name, std::vector<Vec3>& v) = 0;
  /// `type` null means the Ref names a GameObject.
  virtual void Reference(std::string_view name, RefBase& r, const TypeInfo* type) = 0;
  virtual void ReferenceList(std::string_view name, RefListAccess& list, const TypeInfo* type) = 0;
  virtual void Struct(std::string_view name, StructAccess& s) = 0;
  /// A shared list of texts, seen as a plain one unless a visitor knows
  /// better: a writing visitor gets this holder's own copy.
  virtual void SharedStringList(std::string_view name, SharedList<std::string>& v) {
    if (readsOnly()) StringList(name, const_cast<std::vector<std::string>&>(v.get()));
    else StringList(name, v.edit());
  }

  // Typed front doors; behaviours call these.
  void Field(std::string_view n, int& v, int def = 0) { Int(n, v, def); }
  void Field(std::string_view n, float& v, float def = 0) { Float(n, v, def); }
  void Field(std::string_view n, bool& v, bool def = false) { Bool(n, v, def); }
  void Field(std::string_view n, std::string& v, std::string_view def = {}) { String(n, v, def); }
  void Field(std::string_view n, std::string& v, const char* def) { String(n, v, def); }
  void Field(std::string_view n, Vec2& v, Vec2 def = Vec2(0)) { Vector(n, &v.x, 2, &def.x); }
  void Field(std::string_view n, Vec3& v, Vec3 def = Vec3(0)) { Vector(n, &v.x, 3, &def.x); }
  void Field(std::string_view n, Vec4& v, Vec4 def = Vec4(0)) { Vector(n, &v.x, 4, &def.x); }
  void Field(std::string_view n, std::vector<int>& v) { IntList(n, v); }
  void Field(std::string_view n, std::vector<float>& v) { FloatList(n, v); }
  void Field(std::string_view n, std::vector<std::string>& v) { StringList(n, v); }
  void Field(std::string_view n, std::vector<Vec3>& v) { Vec3List(n, v); }
  void Field(std::string_view n, SharedList<std::string>& v) { SharedStringList(n, v); }

  template <class E>
    requires std::is_enum_v<E>
  void Field(std::string_view n, E& v, E def = E{}) {
    int tmp = static_cast<int>(v);
    Int(n, tmp, static_cast<int>(def));
    v = static_cast<E>(tmp);
  }
  template <class E>
    requires std::is_enum_v<E>
  void Field(std::string_view n, std::vector<E>& v) {
    std::vector<int> tmp;
    tmp.reserve(v.size());
    for (E e : v) tmp.push_back(static_cast<int>(e));
    IntList(n, tmp);
    v.clear();
    for (int i : tmp) v.push_back(static_cast<E>(i));
  }

  void Field(std::string_view n, Ref<GameObject>& r) { Reference(n, r, nullptr); }
  template <class T>
    requires std::is_base_of_v<Behaviour, T>
  void Field(std::string_view n, Ref<T>& r) {
    Reference(n, r, &T::StaticType());
  }
  void Field(std::string_view n, std::vector<Ref<GameObject>>& v) {
    ListOf<GameObject> a(v);
    ReferenceList(n, a, nullptr);
  }
  template <class T>
    requires std::is_base_of_v<Behaviour, T>
  void Field(std::string_view n, std::vector<Ref<T>>& v) {
    ListOf<T> a(v);
    ReferenceList(n, a, &T::StaticType());
  }

  template <class S>
    requires requires(S s, FieldVisitor& fv) { s.Fields(fv); }
  void Field(std::string_view n, S& s) {
    struct One : StructAccess {
      S& s;
      explicit One(S& x) : s(x) {}
      size_t size() const override { return 1; }
      bool isList() const override { return false; }
      void resize(size_t) override {}
      void Visit(size_t, FieldVisitor& v) override { s.Fields(v); }
      std::shared_ptr<const void> Copy() const override { return CopyOf(s); }
      const std::type_info& valueType() const override { return typeid(S); }
      void CopyFrom(const void* c) override { AssignFrom(s, c); }
    } a(s);
    Struct(n, a);
  }
  /// A list of structs; empty by default unless `def` is given.
  template <class S>
    requires requires(S s, FieldVisitor& fv) { s.Fields(fv); }
  void Field(std::string_view n, std::vector<S>& list, const std::vector<S>* def = nullptr) {
    struct Many : StructAccess {
      std::vector<S>& l;
      const std::vector<S>* d;
      Many(std::vector<S>& x, const std::vector<S>* dd) : l(x), d(dd) {}
      size_t size() const override { return l.size(); }
      bool isList() const override { return true; }
      void resize(size_t k) override { l.resize(k); }
      void Visit(size_t i, FieldVisitor& v) override { l[i].Fields(v); }
      void SetDefault() override {
        if (d) l = *d;
        else l.clear();
      }
      std::shared_ptr<const void> Copy() const override { return CopyOf(l); }
      const std::type_info& valueType() const override { return typeid(std::vector<S>); }
      void CopyFrom(const void* c) override { AssignFrom(l, c); }
    } a(list, def);
    Struct(n, a);
  }

  /// A shared list of structs: visitors that write get this holder's own
  /// copy; a build's repeated copy shares the block.
  template <class S>
    requires requires(S s, FieldVisitor& fv) { s.Fields(fv); }
  void Field(std::string_view n, SharedList<S>& list) {
    struct Shared : StructAccess {
      SharedList<S>& l;
      explicit Shared(SharedList<S>& x) : l(x) {}
      size_t size() const override { return l.size(); }
      bool isList() const override { return true; }
      void resize(size_t k) override {
        if (k != l.size()) l.edit().resize(k);
      }
      void Visit(size_t i, FieldVisitor& v) override {
        // A reading visitor leaves the element as it is.
        if (v.readsOnly()) const_cast<S&>(l[i]).Fields(v);
        else l.edit()[i].Fields(v);
      }
      void SetDefault() override { l = SharedList<S>(); }
      std::shared_ptr<const void> Copy() const override { return l.block(); }
      const std::type_info& valueType() const override { return typeid(SharedList<S>); }
      void CopyFrom(const void* c) override { l = SharedList<S>(SharedList<S>::ItemsOf(c)); }
      void ShareFrom(const std::shared_ptr<const void>& c) override { l.Share(c); }
      bool sharesBlock() const override { return true; }
    } a(list);
    Struct(n, a);
  }

 private:
  template <class V>
  static std::shared_ptr<const void> CopyOf(const V& v) {
    if constexpr (std::is_copy_assignable_v<V>) return std::make_shared<const V>(v);
    else return nullptr;
  }
  template <class V>
  static void AssignFrom(V& v, const void* c) {
    if constexpr (std::is_copy_assignable_v<V>) v = *static_cast<const V*>(c);
  }
  template <class T>
  struct ListOf : RefListAccess {
    std::vector<Ref<T>>& v;
    explicit ListOf(std::vector<Ref<T>>& x) : v(x) {}
    size_t size() const override { return v.size(); }
    void resize(size_t n) override { v.resize(n); }
    RefBase& at(size_t i) override { return v[i]; }
  };
};

/// Sets every field to its declared default.
class DefaultsVisitor final : public FieldVisitor {
 public:
  void Int(std::string_view, int& v, int d) override { v = d; }
  void Float(std::string_view, float& v, float d) override { v = d; }
  void Bool(std::string_view, bool& v, bool d) override { v = d; }
  void String(std::string_view, std::string& v, std::string_view d) override { v = d; }
  void Vector(std::string_view, float* v, int n, const float* d) override {
    for (int i = 0; i < n; ++i) v[i] = d[i];
  }
  void IntList(std::string_view, std::vector<int>& v) override { v.clear(); }
  void FloatList(std::string_view, std::vector<float>& v) override { v.clear(); }
  void StringList(std::string_view, std::vector<std::string>& v) override { v.clear(); }
  void Vec3List(std::string_view, std::vector<Vec3>& v) override { v.clear(); }
  void SharedStringList(std::string_view, SharedList<std::string>& v) override { v = SharedList<std::string>(); }
  void Reference(std::string_view, RefBase& r, const TypeInfo*) override { r.Reset(); }
  void ReferenceList(std::string_view, RefListAccess& l, const TypeInfo*) override { l.resize(0); }
  void Struct(std::string_view, StructAccess& s) override {
    if (s.isList()) {
      s.SetDefault();
    } else {
      s.Visit(0, *this);
    }
  }
};

/// Names of the declared fields, in order (tools and validation).
class FieldNamesVisitor final : public FieldVisitor {
 public:
  std::vector<std::string> names;
  bool readsOnly() const override { return true; }
  void Int(std::string_view n, int&, int) override { names.emplace_back(n); }
  void Float(std::string_view n, float&, float) override { names.emplace_back(n); }
  void Bool(std::string_view n, bool&, bool) override { names.emplace_back(n); }
  void String(std::string_view n, std::string&, std::string_view) override { names.emplace_back(n); }
  void Vector(std::string_view n, float*, int, const float*) override { names.emplace_back(n); }
  void IntList(std::string_view n, std::vector<int>&) override { names.emplace_back(n); }
  void FloatList(std::string_view n, std::vector<float>&) override { names.emplace_back(n); }
  void StringList(std::string_view n, std::vector<std::string>&) override { names.emplace_back(n); }
  void Vec3List(std::string_view n, std::vector<Vec3>&) override { names.emplace_back(n); }
  void Reference(std::string_view n, RefBase&, const TypeInfo*) override { names.emplace_back(n); }
  void ReferenceList(std::string_view n, RefListAccess&, const TypeInfo*) override { names.emplace_back(n); }
  void Struct(std::string_view n, StructAccess&) override { names.emplace_back(n); }
};

}  // namespace wyrm
