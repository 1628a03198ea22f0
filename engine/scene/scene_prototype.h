// A scene or template tree compiled for building: its objects flattened in
// creation order, and each behaviour's field values as a program recorded
// while the first build read the JSON (values checked and converted, names
// matched, references resolved to object indices). Later builds replay the
// programs through the behaviours' Fields(), with no JSON, no lookups by
// name and no error texts made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/built_handles.h"
#include "engine/scene/fields.h"
#include "engine/scene/fwd.h"
#include "engine/scene/handle.h"

namespace wyrm {

struct ObjectDesc;
struct BehaviourDesc;

/// A reference resolved within one build: `object` indexes the built
/// objects (-1: null), `slot` the behaviour on it (-1: the object itself).
struct ProtoRef {
  int32_t object = -1;
  int32_t slot = -1;
};

struct FieldProgram;

/// One field value the file gave, at the `visit`-th Fields() call. Kept
/// small: a scene has tens of thousands, most holding one number.
struct FieldOp {
  enum class Kind : uint8_t { Int, Float, Bool, String, Vector, IntList, FloatList, StringList, Vec3List, Reference, ReferenceList, Struct };
  uint32_t visit = 0;
  Kind kind = Kind::Int;
  bool list = false;  // a list of structs
  int32_t wholeAt = -1;
  int i = 0;  // Int and Bool; Vector's width; a struct's element count
  float f[4] = {0, 0, 0, 0};
  std::string name;
  /// A value more than numbers, by kind; a struct's fields are its
  /// elements' programs (one, or one per list element). Read through the
  /// accessors below: the const ones give an empty value for another kind.
  std::variant<std::monostate, std::string, std::vector<int>, std::vector<float>, std::vector<std::string>,
               std::vector<Vec3>, std::vector<ProtoRef>, std::vector<FieldProgram>>
      value;
  std::string& text() { return As<std::string>(); }
  const std::string& text() const { return As<std::string>(); }
  std::vector<int>& ints() { return As<std::vector<int>>(); }
  const std::vector<int>& ints() const { return As<std::vector<int>>(); }
  std::vector<float>& floats() { return As<std::vector<float>>(); }
  const std::vector<float>& floats() const { return As<std::vector<float>>(); }
  std::vector<std::string>& strings() { return As<std::vector<std::string>>(); }
  const std::vector<std::string>& strings() const { return As<std::vector<std::string>>(); }
  std::vector<Vec3>& vecs() { return As<std::vector<Vec3>>(); }
  const std::vector<Vec3>& vecs() const { return As<std::vector<Vec3>>(); }
  std::vector<ProtoRef>& refs() { return As<std::vector<ProtoRef>>(); }
  const std::vector<ProtoRef>& refs() const { return As<std::vector<ProtoRef>>(); }
  std::vector<FieldProgram>& elems() { return As<std::vector<FieldProgram>>(); }
  const std::vector<FieldProgram>& elems() const { return As<std::vector<FieldProgram>>(); }
  /// A reference, a list of them, or a struct whose fields hold one.
  bool holdsReferences() const;
  /// A struct (list) read whole and holding no references, or a shared
  /// list of texts: put back as a copy (or the shared block) instead of
  /// visiting its fields. A prototype read from a compiled file makes it at
  /// its first build, from `ScenePrototype::wholes[wholeAt]`: only a build
  /// knows the struct's type.
  mutable std::shared_ptr<const void> whole;
  mutable const std::type_info* wholeType = nullptr;

 private:
  template <class T>
  T& As() {
    if (!std::holds_alternative<T>(value)) value.emplace<T>();
    return std::get<T>(value);
  }
  template <class T>
  const T& As() const {
    static const T kNone{};
    const T* v = std::get_if<T>(&value);
    return v ? *v : kNone;
  }
};

struct FieldProgram {
  std::vector<FieldOp> ops;
};

/// A struct (list) kept whole, as its fields' programs until a build makes
/// the value; the ops sharing one share the value.
struct ProtoWhole {
  bool list = false;
  std::vector<FieldProgram> elems;
  std::shared_ptr<const void> made;
  const std::type_info* type = nullptr;
};

struct ProtoBehaviour {
  const BehaviourDesc* desc = nullptr;
  // What a build needs of the desc, kept here so a replay reads one array
  // in order instead of the parsed tree spread over the heap.
  const TypeInfo* type = nullptr;
  bool enabled = true;
  bool hasOverrides = false;
  bool hasReferences = false;  // in either program (set when compiled)
  FieldProgram fields;     // fields absent from the file take their defaults
  FieldProgram overrides;  // a template instance's values, applied after
};

struct ProtoObject {
  const ObjectDesc* desc = nullptr;
  int32_t parent = -1;  // index of the parent object; -1 for a root
  uint32_t firstBehaviour = 0;
  uint32_t behaviourCount = 0;
  uint32_t childCount = 0;
  // The desc's name and tag, in the prototype's `text`.
  uint32_t nameAt = 0, nameSize = 0;
  uint32_t tagAt = 0, tagSize = 0;
  uint32_t tagId = 0;
  int layer = 0;
  bool active = true;
  Vec3 position{0};
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1};
};

class ScenePrototype {
 public:
  /// The trees stay owned by the caller and must outlive the prototype.
  explicit ScenePrototype(const std::vector<ObjectDesc>& roots);

  std::vector<ProtoObject> objects;  // parents before children, as built
  std::vector<ProtoBehaviour> behaviours;
  std::vector<uint32_t> roots;
  /// Per object, the index past its last descendant: its subtree is
  /// [i, ends[i]).
  std::vector<uint32_t> ends;
  /// Per object, whether every reference its subtree's files give stays
  /// inside the subtree (set when compiled), so the subtree can outlive a
  /// rebuild of the rest.
  std::vector<uint8_t> closed;
  /// Every object's name and tag, end to end.
  std::string text;
  std::string_view NameOf(const ProtoObject& o) const { return std::string_view(text).substr(o.nameAt, o.nameSize); }
  std::string_view TagOf(const ProtoObject& o) const { return std::string_view(text).substr(o.tagAt, o.tagSize); }
  /// Set by the first build that succeeds; until then builds read the JSON.
  bool compiled = false;
  /// Read from a compiled file: no parsed trees behind it (every `desc` is
  /// null), so a build that cannot replay it fails instead of reading JSON.
  bool fromFile = false;
  std::string file;  // the scene's, for errors of a prototype read from a file
  /// The first build records the fields of structs kept whole too, so the
  /// prototype can be written out (the tool's compile step).
  bool keepElements = false;
  std::vector<ProtoWhole> wholes;

  /// The behaviours whose programs hold a reference, as (object, its slot
  /// there), in creation order, each with just the ops of its programs that
  /// hold one (`referenceOps`): all a kept subtree replays, so it reads a
  /// few ops, not every op of every program.
  struct Referring {
    uint32_t object = 0;
    uint32_t slot = 0;
    uint32_t fieldsAt = 0, fieldsCount = 0;
    uint32_t overridesAt = 0, overridesCount = 0;
  };
  const std::vector<Referring>& referring();
  const std::vector<const FieldOp*>& referenceOps() const { return _referenceOps; }
  /// One past object `i`'s subtree's last behaviour.
  uint32_t BehavioursEnd(uint32_t i) const {
    return ends[i] < objects.size() ? objects[ends[i]].firstBehaviour : static_cast<uint32_t>(behaviours.size());
  }

  void ForgetFields();
  void FindClosedSubtrees();

 private:
  std::vector<Referring> _referring;
  std::vector<const FieldOp*> _referenceOps;  // into `behaviours`' programs
  bool _referringFound = false;
};

/// Replays a program into a behaviour's Fields(). A Fields() that declares
/// other fields than when the program was recorded leaves `diverged()` set;
/// the builder then reads that behaviour's JSON instead. `referencesOnly`
/// points the references at this build's objects and writes nothing else
/// (a behaviour kept from the last build, whose handles changed).
class FieldProgramWriter final : public FieldVisitor {
 public:
  FieldProgramWriter(World& world, const FieldProgram& program, bool defaults, const BuiltHandles& built,
                     bool referencesOnly = false, std::vector<ProtoWhole>* wholes = nullptr)
      : _world(world), _p(&program), _count(program.ops.size()), _defaults(defaults && !referencesOnly),
        _built(built), _referencesOnly(referencesOnly), _wholes(wholes) {}
  /// Only the references, from `count` ops picked out of a program in its
  /// order (ScenePrototype::referenceOps).
  FieldProgramWriter(World& world, const FieldOp* const* picked, size_t count, const BuiltHandles& built)
      : _world(world), _picked(picked), _count(count), _defaults(false), _built(built), _referencesOnly(true) {}

  bool diverged() const { return _diverged || _cursor != _count; }

  void Int(std::string_view n, int& v, int d) override;
  void Float(std::string_view n, float& v, float d) override;
  void Bool(std::string_view n, bool& v, bool d) override;
  void String(std::string_view n, std::string& v, std::string_view d) override;
  void Vector(std::string_view n, float* v, int k, const float* d) override;
  void IntList(std::string_view n, std::vector<int>& v) override;
  void FloatList(std::string_view n, std::vector<float>& v) override;
  void StringList(std::string_view n, std::vector<std::string>& v) override;
  void Vec3List(std::string_view n, std::vector<Vec3>& v) override;
  void Reference(std::string_view n, RefBase& r, const TypeInfo* type) override;
  void ReferenceList(std::string_view n, RefListAccess& l, const TypeInfo* type) override;
  void Struct(std::string_view n, StructAccess& s) override;
  void SharedStringList(std::string_view n, SharedList<std::string>& v) override;

 private:
  const FieldOp* Next(std::string_view n, FieldOp::Kind k);
  /// Next, for a value that is not a reference: none while only the
  /// references are written (the defaults are off then too).
  const FieldOp* NextValue(std::string_view n, FieldOp::Kind k);
  void Assign(RefBase& r, ProtoRef p, const TypeInfo* type);
  bool MakeWhole(const FieldOp& op, StructAccess& s);

  World& _world;
  const FieldProgram* _p = nullptr;
  const FieldOp* const* _picked = nullptr;  // instead of _p's ops
  size_t _count;
  bool _defaults;
  const BuiltHandles& _built;
  bool _referencesOnly;
  std::vector<ProtoWhole>* _wholes;
  size_t _cursor = 0;
  uint32_t _visit = 0;
  bool _diverged = false;
};

}  // namespace wyrm
