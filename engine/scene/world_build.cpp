// Building objects from parsed scene and template trees: create the tree,
// read every behaviour's fields (resolving references within the file),
// then wake it. Nothing is woken when any field is bad.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

#include "engine/core/prefetch.h"
#include "engine/scene/world.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/scene_prototype.h"

namespace wyrm {

using nlohmann::json;

namespace {

// Paths and ids of the objects being built, keyed in the namespace
// (scope) they were written in; the texts belong to the parsed trees.
struct BuildContext {
  using Key = std::pair<int, std::string_view>;
  std::map<Key, uint32_t> paths;
  std::map<Key, uint32_t> ids;
  std::vector<std::string> errors;
  bool keepElements = false;  // see ScenePrototype::keepElements
  // One block per distinct shared list of texts, so the copies of a
  // template placed many times read the same memory.
  std::map<std::vector<std::string>, std::shared_ptr<const void>> textLists;
  // Likewise for shared lists of structs, which the same text of the same
  // field type gives.
  struct SameText {
    const std::type_info* type;
    const json* text;
    bool operator==(const SameText& o) const { return *type == *o.type && *text == *o.text; }
  };
  // The length and the first element tell most lists apart; equality then
  // reads the rest once, so a first load walks each list once, not twice.
  struct HashText {
    size_t operator()(const SameText& k) const {
      size_t h = k.type->hash_code() ^ (k.text->size() * 0x9e3779b97f4a7c15ull);
      return k.text->empty() ? h : h ^ (std::hash<json>()(k.text->front()) << 1);
    }
  };
  std::unordered_map<SameText, std::shared_ptr<const void>, HashText> structLists;

  void Add(const ObjectDesc& d, uint32_t index) {
    paths.emplace(Key(d.scope, d.scopePath), index);
    if (!d.id.empty()) ids.emplace(Key(d.scope, d.id), index);
    if (d.outerScope >= 0) {
      paths.emplace(Key(d.outerScope, d.outerPath), index);
      if (!d.outerId.empty()) ids.emplace(Key(d.outerScope, d.outerId), index);
    }
  }
};

bool ParseHexColor(const std::string& s, float* out, int n) {
  if (s.size() != 7 && s.size() != 9) return false;
  if (s[0] != '#') return false;
  auto hex = [&](size_t i) -> int {
    auto d = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    int hi = d(s[i]), lo = d(s[i + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
  };
  float c[4] = {0, 0, 0, 1};
  for (size_t k = 0; k < (s.size() - 1) / 2; ++k) {
    int v = hex(1 + k * 2);
    if (v < 0) return false;
    c[k] = v / 255.f;
  }
  for (int i = 0; i < n; ++i) out[i] = c[i];
  return n >= 3;
}

// An int field's value: an integer (or a whole float) within int's range.
std::optional<int> ReadInt(const json& j) {
  double d;
  if (j.is_number_unsigned())
    d = static_cast<double>(j.get<uint64_t>());
  else if (j.is_number_integer())
    d = static_cast<double>(j.get<int64_t>());
  else if (j.is_number_float() && std::trunc(j.get<double>()) == j.get<double>())
    d = j.get<double>();
  else
    return std::nullopt;
  if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(d);
}

std::string IntError(const json& j) {
  if (j.is_number_integer() || (j.is_number_float() && std::trunc(j.get<double>()) == j.get<double>()))
    return fmt::format("{} is out of range for an integer ({}..{})", j.dump(), std::numeric_limits<int>::min(),
                       std::numeric_limits<int>::max());
  return "expected an integer";
}

// Why a checked list element is unusable, or empty.
std::string Range(const json& e, bool integer) {
  if (integer) return ReadInt(e) ? "" : IntError(e);
  if (e.is_number()) return WithinWorldBound(e.get<double>()) ? "" : BeyondWorldBound(e.get<double>());
  return "";
}

class JsonFieldReader final : public FieldVisitor {
 public:
  /// `record`, when given, receives every value read, for later builds.
  JsonFieldReader(World& world, const json& j, bool defaults, BuildContext& ctx, const std::vector<GameObject*>& built,
                  int scope, std::string where, FieldProgram* record)
      : _world(world), _j(j), _defaults(defaults), _ctx(ctx), _built(built), _scope(scope), _where(std::move(where)),
        _record(record) {}

  void Finish() {
    if (!_j.is_object() || _matched.size() == _j.size()) return;
    for (auto it = _j.begin(); it != _j.end(); ++it)
      if (std::find(_matched.begin(), _matched.end(), &it.value()) == _matched.end())
        Err(it.key(), "unknown field (the behaviour declares no such field)");
  }

  void Int(std::string_view n, int& v, int d) override {
    if (const json* j = Get(n, [&] { v = d; })) {
      if (auto i = ReadInt(*j)) {
        v = *i;
        if (FieldOp* op = Record(n, FieldOp::Kind::Int)) op->i = v;
      } else
        Err(n, IntError(*j));
    }
  }
  void Float(std::string_view n, float& v, float d) override {
    if (const json* j = Get(n, [&] { v = d; })) {
      if (!j->is_number())
        Err(n, "expected a number");
      else if (!WithinWorldBound(j->get<double>()))
        Err(n, BeyondWorldBound(j->get<double>()));
      else
        SetFloat(n, v, j->get<float>());
    }
  }
  void Bool(std::string_view n, bool& v, bool d) override {
    if (const json* j = Get(n, [&] { v = d; })) {
      if (j->is_boolean()) {
        v = j->get<bool>();
        if (FieldOp* op = Record(n, FieldOp::Kind::Bool)) op->i = v;
      } else
        Err(n, "expected true or false");
    }
  }
  void String(std::string_view n, std::string& v, std::string_view d) override {
    if (const json* j = Get(n, [&] { v = d; })) {
      if (j->is_string()) {
        v = j->get<std::string>();
        if (FieldOp* op = Record(n, FieldOp::Kind::String)) op->text() = v;
      } else {
        Err(n, "expected a text");
      }
    }
  }
  void Vector(std::string_view n, float* v, int k, const float* d) override {
    if (const json* j = Get(n, [&] {
          for (int i = 0; i < k; ++i) v[i] = d[i];
        })) {
      if (j->is_string() && k >= 3) {
        if (!ParseHexColor(j->get<std::string>(), v, k)) return Err(n, "expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
        return RecordVector(n, v, k);
      }
      if (!j->is_array() || static_cast<int>(j->size()) != k) return Err(n, fmt::format("expected a list of {} numbers", k));
      for (int i = 0; i < k; ++i) {
        const json& e = (*j)[static_cast<size_t>(i)];
        if (!e.is_number()) return Err(n, fmt::format("expected a list of {} numbers", k));
        if (!WithinWorldBound(e.get<double>())) return Err(n, BeyondWorldBound(e.get<double>()));
        v[i] = e.get<float>();
      }
      RecordVector(n, v, k);
    }
  }
  template <class T, class Check>
  void List(std::string_view n, std::vector<T>& v, Check ok, const char* what, FieldOp::Kind kind,
            std::vector<T>& (FieldOp::*slot)()) {
    if (const json* j = Get(n, [&] { v.clear(); })) {
      if (!j->is_array()) return Err(n, std::string("expected a list of ") + what);
      std::vector<T> out;
      for (auto& e : *j) {
        if (!ok(e)) return Err(n, std::string("expected a list of ") + what);
        if (std::string bad = Range(e, std::is_same_v<T, int>); !bad.empty()) return Err(fmt::format("{}[{}]", n, out.size()), bad);
        out.push_back(e.template get<T>());
      }
      v = std::move(out);
      if (FieldOp* op = Record(n, kind)) (op->*slot)() = v;
    }
  }
  void IntList(std::string_view n, std::vector<int>& v) override {
    List(n, v, [](const json& e) { return e.is_number_integer(); }, "integers", FieldOp::Kind::IntList, &FieldOp::ints);
  }
  void FloatList(std::string_view n, std::vector<float>& v) override {
    List(n, v, [](const json& e) { return e.is_number(); }, "numbers", FieldOp::Kind::FloatList, &FieldOp::floats);
  }
  void StringList(std::string_view n, std::vector<std::string>& v) override {
    List(n, v, [](const json& e) { return e.is_string(); }, "texts", FieldOp::Kind::StringList, &FieldOp::strings);
  }
  void SharedStringList(std::string_view n, SharedList<std::string>& v) override {
    if (!_j.is_object() || !_j.contains(n)) {
      std::vector<std::string> none;
      StringList(n, none);  // counts the visit
      if (_defaults) v = SharedList<std::string>();
      return;
    }
    const size_t recorded = _record ? _record->ops.size() : 0;
    const size_t errors = _ctx.errors.size();
    StringList(n, v.edit());
    if (_ctx.errors.size() != errors) return;
    auto [same, added] = _ctx.textLists.try_emplace(v.get(), v.block());
    if (!added) v.Share(same->second);
    // Later builds share this block instead of copying the texts.
    if (_record && _record->ops.size() > recorded) {
      FieldOp& op = _record->ops.back();
      op.value = std::monostate{};
      op.whole = same->second;
      op.wholeType = &typeid(SharedList<std::string>);
    }
  }
  void Vec3List(std::string_view n, std::vector<Vec3>& v) override {
    if (const json* j = Get(n, [&] { v.clear(); })) {
      if (!j->is_array()) return Err(n, "expected a list of [x, y, z]");
      std::vector<Vec3> out;
      for (auto& e : *j) {
        if (!e.is_array() || e.size() != 3 || !e[0].is_number() || !e[1].is_number() || !e[2].is_number())
          return Err(n, "expected a list of [x, y, z]");
        for (auto& c : e)
          if (!WithinWorldBound(c.get<double>())) return Err(fmt::format("{}[{}]", n, out.size()), BeyondWorldBound(c.get<double>()));
        out.emplace_back(e[0].get<float>(), e[1].get<float>(), e[2].get<float>());
      }
      v = std::move(out);
      if (FieldOp* op = Record(n, FieldOp::Kind::Vec3List)) op->vecs() = v;
    }
  }
  void Reference(std::string_view n, RefBase& r, const TypeInfo* type) override {
    if (const json* j = Get(n, [&] { r.Reset(); })) {
      ProtoRef to;
      if (Resolve(n, *j, r, type, to))
        if (FieldOp* op = Record(n, FieldOp::Kind::Reference)) op->refs().push_back(to);
    }
  }
  void ReferenceList(std::string_view n, RefListAccess& l, const TypeInfo* type) override {
    if (const json* j = Get(n, [&] { l.resize(0); })) {
      if (!j->is_array()) return Err(n, "expected a list of object paths");
      l.resize(j->size());
      FieldOp* op = Record(n, FieldOp::Kind::ReferenceList);
      for (size_t i = 0; i < j->size(); ++i) {
        ProtoRef to;
        Resolve(fmt::format("{}[{}]", n, i), (*j)[i], l.at(i), type, to);
        if (op) op->refs().push_back(to);
      }
    }
  }
  void Struct(std::string_view n, StructAccess& s) override {
    const json* j = Get(n, [&] {
      DefaultsVisitor dv;
      dv.Struct(n, s);
    });
    if (!j) return;
    if (s.isList()) {
      if (!j->is_array()) return Err(n, "expected a list of objects");
      s.resize(j->size());
      FieldOp* op = Record(n, FieldOp::Kind::Struct);
      // A struct that cannot hold a reference is kept whole: no programs.
      const bool whole = op && s.size() > 0 && !MayHoldReferences(s);
      if (op) op->list = true, op->i = static_cast<int>(j->size());
      const bool elems = op && (!whole || _ctx.keepElements);
      if (elems) op->elems().resize(j->size());
      for (size_t i = 0; i < j->size(); ++i) {
        if (!(*j)[i].is_object()) {
          Err(fmt::format("{}[{}]", n, i), "expected an object");
          continue;
        }
        JsonFieldReader sub(_world, (*j)[i], true, _ctx, _built, _scope, fmt::format("{}: field '{}[{}]'", _where, n, i),
                            elems ? &op->elems()[i] : nullptr);
        s.Visit(i, sub);
        sub.Finish();
      }
      if (op) KeepWhole(*op, s);
      if (op && op->whole && s.sharesBlock()) {
        auto [same, added] = _ctx.structLists.try_emplace(BuildContext::SameText{op->wholeType, j}, op->whole);
        if (!added) {
          op->whole = same->second;
          s.ShareFrom(same->second);
        }
      }
    } else {
      if (!j->is_object()) return Err(n, "expected an object");
      FieldOp* op = Record(n, FieldOp::Kind::Struct);
      const bool whole = op && _defaults && !MayHoldReferences(s);
      if (op) op->i = 1;
      const bool elems = op && (!whole || _ctx.keepElements);
      if (elems) op->elems().resize(1);
      JsonFieldReader sub(_world, *j, _defaults, _ctx, _built, _scope, fmt::format("{}: field '{}'", _where, n),
                          elems ? &op->elems()[0] : nullptr);
      s.Visit(0, sub);
      sub.Finish();
      if (op && _defaults) KeepWhole(*op, s);
    }
  }

 private:
  // The op for the value just read at this Fields() call, or null when not
  // recording.
  FieldOp* Record(std::string_view n, FieldOp::Kind kind) {
    if (!_record) return nullptr;
    FieldOp& op = _record->ops.emplace_back();
    op.visit = _at;
    op.kind = kind;
    op.name = n;
    return &op;
  }
  // A struct fully given by the file (every field read or defaulted) is
  // repeated as a copy; references differ per build, so they are replayed.
  void KeepWhole(FieldOp& op, const StructAccess& s) {
    if (op.holdsReferences()) return;
    op.whole = s.Copy();
    op.wholeType = &s.valueType();
  }
  // Whether the first element's declaration has a reference in it (a list
  // of structs inside counts, as its elements are not seen here).
  static bool MayHoldReferences(StructAccess& s) {
    struct Probe final : FieldVisitor {
      bool found = false;
      bool readsOnly() const override { return true; }
      void Int(std::string_view, int&, int) override {}
      void Float(std::string_view, float&, float) override {}
      void Bool(std::string_view, bool&, bool) override {}
      void String(std::string_view, std::string&, std::string_view) override {}
      void Vector(std::string_view, float*, int, const float*) override {}
      void IntList(std::string_view, std::vector<int>&) override {}
      void FloatList(std::string_view, std::vector<float>&) override {}
      void StringList(std::string_view, std::vector<std::string>&) override {}
      void Vec3List(std::string_view, std::vector<Vec3>&) override {}
      void Reference(std::string_view, RefBase&, const TypeInfo*) override { found = true; }
      void ReferenceList(std::string_view, RefListAccess&, const TypeInfo*) override { found = true; }
      void Struct(std::string_view, StructAccess& inner) override {
        if (inner.isList()) found = true;
        else inner.Visit(0, *this);
      }
    } probe;
    s.Visit(0, probe);
    return probe.found;
  }
  void SetFloat(std::string_view n, float& v, float value) {
    v = value;
    if (FieldOp* op = Record(n, FieldOp::Kind::Float)) op->f[0] = v;
  }
  void RecordVector(std::string_view n, const float* v, int k) {
    if (FieldOp* op = Record(n, FieldOp::Kind::Vector)) {
      op->i = k;
      for (int i = 0; i < k && i < 4; ++i) op->f[i] = v[i];
    }
  }

  template <class F>
  const json* Get(std::string_view n, F&& setDefault) {
    _at = _visits++;
    if (_j.is_object()) {
      auto it = _j.find(n);
      if (it != _j.end()) {
        // Remembered by address, so Finish can name the keys nobody read.
        if (std::find(_matched.begin(), _matched.end(), &*it) == _matched.end()) _matched.push_back(&*it);
        return &*it;
      }
    }
    if (_defaults) setDefault();
    return nullptr;
  }
  void Err(std::string_view field, const std::string& what) {
    _ctx.errors.push_back(fmt::format("{}: field '{}': {}", _where, field, what));
  }
  // Points `r` at the object or behaviour `j` names and says which in `to`;
  // false (with the error) when it names nothing usable.
  bool Resolve(std::string_view n, const json& j, RefBase& r, const TypeInfo* type, ProtoRef& to) {
    if (j.is_null()) {
      r.Reset();
      return true;
    }
    if (!j.is_string()) return Err(n, "expected an object path (or \"#id\", or null)"), false;
    const std::string& s = j.get_ref<const std::string&>();
    const auto& map = !s.empty() && s[0] == '#' ? _ctx.ids : _ctx.paths;
    auto it = map.find({_scope, !s.empty() && s[0] == '#' ? std::string_view(s).substr(1) : std::string_view(s)});
    if (it == map.end()) return Err(n, "refers to a missing object \"" + s + "\""), false;
    GameObject* o = _built[it->second];
    to.object = static_cast<int32_t>(it->second);
    if (!r.namesBehaviour()) {
      r.Assign(&_world, o->handle());
      return true;
    }
    if (!type) return Err(n, "a behaviour reference declared without its type"), false;
    Behaviour* b = o->GetComponent(*type);
    if (!b) return Err(n, "object \"" + s + "\" has no " + type->name), false;
    for (size_t i = 0; i < o->behaviours().size(); ++i)
      if (o->behaviours()[i].get() == b) to.slot = static_cast<int32_t>(i);
    r.Assign(&_world, b->handle());
    return true;
  }

  World& _world;
  const json& _j;
  bool _defaults;
  BuildContext& _ctx;
  const std::vector<GameObject*>& _built;
  int _scope;
  std::string _where;
  FieldProgram* _record;
  uint32_t _visits = 0;
  uint32_t _at = 0;
  std::vector<const json*> _matched;
};

}  // namespace

Result<std::vector<GameObject*>> World::Build(const std::vector<ObjectDesc>& roots, Transform* parent,
                                              uint32_t sceneId) {
  ScenePrototype once(roots);
  return Build(once, parent, sceneId);
}

Result<std::vector<GameObject*>> World::Build(ScenePrototype& proto, Transform* parent, uint32_t sceneId,
                                              const RootPose* pose, SceneRebuild* rebuild) {
  if (proto.fromFile && !proto.compiled)
    return MakeError(proto.file + ": its compiled form failed once; it is built from its JSON");
  BuildContext ctx;
  ctx.keepElements = proto.keepElements;
  std::vector<GameObject*> built;
  built.reserve(proto.objects.size());
  const bool replay = proto.compiled;
  // Filled for replayed references, and for the next build to keep from.
  BuiltHandles handles;
  if (replay || rebuild) {
    handles.proto = &proto;
    handles.objects.resize(proto.objects.size());
    handles.behaviours.resize(proto.behaviours.size());
  }
  // What a replayed reference needs of object `i`, just made.
  auto noteHandles = [&](size_t i, const GameObject& o) {
    if (!handles.proto) return;
    const ProtoObject& p = proto.objects[i];
    handles.objects[i] = o._handle;
    for (size_t k = 0; k < o._behaviours.size() && k < p.behaviourCount; ++k)
      handles.behaviours[p.firstBehaviour + k] = {o._behaviours[k]->_handle, &o._behaviours[k]->Type()};
  };
  static const std::vector<std::pair<uint32_t, GameObject*>> kNone;
  const auto& kept = rebuild && replay ? rebuild->kept : kNone;
  // The kept subtree starting at object `i`, if any (`at` walks `kept`).
  auto keptAt = [&kept](size_t i, size_t& at) -> GameObject* {
    return at < kept.size() && kept[at].first == i ? kept[at++].second : nullptr;
  };

  // 1. The tree, with behaviours constructed but not woken.
  if (rebuild) rebuild->keptObjects = 0;
  for (size_t i = 0, at = 0; i < proto.objects.size(); ++i) {
    const ProtoObject& p = proto.objects[i];
    if (GameObject* k = keptAt(i, at)) {
      // As the last build left it: back under its new parent, in place.
      GameObject& under = *built[static_cast<size_t>(p.parent)];
      k->_transform._parent = &under;
      under._transform._children.push_back(k);
      k->_transform.MarkDirty();
      RenewKept(proto, static_cast<uint32_t>(i), sceneId, *rebuild, handles, built);
      rebuild->keptObjects += proto.ends[i] - i;
      i = proto.ends[i] - 1;
      continue;
    }
    Transform* under = p.parent < 0 ? parent : &built[static_cast<size_t>(p.parent)]->_transform;
    GameObject& o = NewObject(proto.NameOf(p), under, sceneId, true);
    o._activeSelf = p.active;
    o._tag.assign(proto.TagOf(p));
    o._tagId = p.tagId;
    o._layer = p.layer;
    o._transform._localPosition = p.position;
    o._transform._localRotation = p.rotation;
    o._transform._localScale = p.scale;
    if (pose && p.parent < 0) {
      o._transform._localPosition = pose->position;
      o._transform._localRotation = pose->rotation;
    }
    o._transform.MarkDirty();
    o._transform.ReserveChildren(p.childCount);
    o._behaviours.reserve(p.behaviourCount);
    built.push_back(&o);
    if (!replay) ctx.Add(*p.desc, static_cast<uint32_t>(i));
    for (uint32_t k = 0; k < p.behaviourCount; ++k) {
      const ProtoBehaviour& b = proto.behaviours[p.firstBehaviour + k];
      if (Behaviour* made = o.AddComponent(*b.type)) made->SetEnabled(b.enabled);  // only the flag while constructing
    }
    noteHandles(i, o);
  }

  // 2. Fields, now that every object of the file exists: replayed from the
  // prototype, or read from the JSON (and recorded) the first time.
  bool haveNames = !replay;
  bool diverged = false;
  for (size_t i = 0, at = 0; i < proto.objects.size(); ++i) {
    const ProtoObject& p = proto.objects[i];
    if (keptAt(i, at)) {
      // Only the references, to the objects' new handles.
      const auto& referring = proto.referring();
      auto r = std::lower_bound(referring.begin(), referring.end(), static_cast<uint32_t>(i),
                                [](const ScenePrototype::Referring& x, uint32_t at) { return x.object < at; });
      for (; r != referring.end() && r->object < proto.ends[i]; ++r) {
        const ProtoBehaviour& pb = proto.behaviours[proto.objects[r->object].firstBehaviour + r->slot];
        Behaviour& b = *built[r->object]->_behaviours[r->slot];
        const FieldOp* const* ops = proto.referenceOps().data();
        FieldProgramWriter fields(*this, ops + r->fieldsAt, r->fieldsCount, handles);
        b.Fields(fields);
        FieldProgramWriter over(*this, ops + r->overridesAt, r->overridesCount, handles);
        if (pb.hasOverrides) b.Fields(over);
        if (fields.diverged() || (pb.hasOverrides && over.diverged())) diverged = true;
      }
      i = proto.ends[i] - 1;
      continue;
    }
    GameObject& o = *built[i];
    for (uint32_t k = 0; k < p.behaviourCount; ++k) {
      ProtoBehaviour& pb = proto.behaviours[p.firstBehaviour + k];
      Behaviour& b = *o._behaviours[k];
      if (replay) {
        FieldProgramWriter fields(*this, pb.fields, true, handles, false, &proto.wholes);
        b.Fields(fields);
        bool differs = fields.diverged();
        if (!differs && pb.hasOverrides) {
          FieldProgramWriter over(*this, pb.overrides, false, handles, false, &proto.wholes);
          b.Fields(over);
          differs = over.diverged();
        }
        if (!differs) continue;
        diverged = true;
        if (proto.fromFile) {
          // No file behind it to read instead: the caller reads the JSON.
          ctx.errors.push_back(fmt::format("{}: object {}: behaviour '{}' declares other fields than when compiled",
                                           proto.file, proto.NameOf(p), b.Type().name));
          continue;
        }
        // Fields() declared other fields than when recorded: read the file.
        if (!haveNames)
          for (size_t j = 0; j < proto.objects.size(); ++j) ctx.Add(*proto.objects[j].desc, static_cast<uint32_t>(j));
        haveNames = true;
      }
      const ObjectDesc& d = *p.desc;
      const BehaviourDesc& bd = *pb.desc;
      std::string where = fmt::format("{}: object '{}': behaviour '{}'", d.file, d.outerScope >= 0 ? d.outerPath : d.scopePath, bd.type->name);
      if (!replay) pb.fields.ops.clear(), pb.overrides.ops.clear();
      JsonFieldReader reader(*this, bd.fields, true, ctx, built, bd.fieldScope, where, replay ? nullptr : &pb.fields);
      b.Fields(reader);
      reader.Finish();
      if (bd.overrideScope >= 0) {
        JsonFieldReader over(*this, bd.overrides, false, ctx, built, bd.overrideScope, where,
                             replay ? nullptr : &pb.overrides);
        b.Fields(over);
        over.Finish();
      }
    }
  }

  std::vector<GameObject*> made;
  made.reserve(proto.roots.size());
  for (uint32_t r : proto.roots) made.push_back(built[r]);
  if (!ctx.errors.empty()) {
    proto.ForgetFields();
    for (GameObject* o : made) {
      MarkDestroyed(*o);
      FreeObject(*o);
    }
    std::string all;
    for (auto& e : ctx.errors) all += (all.empty() ? "" : "\n") + e;
    return MakeError(all);
  }
  if (!replay) proto.FindClosedSubtrees();
  proto.compiled = true;
  if (rebuild) {
    // What a build that read the file again made may not be what the
    // prototype says: nothing of it is kept next time.
    if (diverged) rebuild->built = {};
    else std::swap(rebuild->built, handles);
  }

  // 3. Preload everything built (a kept subtree was preloaded when first
  // built, and is done constructing), then wake, parents before children.
  auto eachMade = [&](auto&& fn) {
    for (size_t j = 0, at = 0; j < built.size(); ++j) {
      if (keptAt(j, at)) j = proto.ends[j] - 1;
      else fn(*built[j]);
    }
  };
  eachMade([](GameObject& o) {
    o._constructing = false;
    o._edited = false;  // its behaviours and texts are the file's
  });
  ++_preloading;
  eachMade([](GameObject& o) {
    for (size_t i = 0; i < o._behaviours.size() && !o._destroyed; ++i)
      if (!o._behaviours[i]->_destroyed) o._behaviours[i]->Preload();
  });
  --_preloading;
  // A build inside a Preload finishes what was handed on before it too:
  // done early, it harms nothing.
  while (!_afterPreloads.empty()) {
    std::vector<std::function<void()>> finish;
    finish.swap(_afterPreloads);
    for (auto& f : finish) f();
  }
  for (GameObject* o : made)
    if (!o->_destroyed) Activate(*o);
  if (rebuild) {
    if (rebuild->built.objects.empty()) rebuild->objects.clear();
    else rebuild->objects.swap(built);
  }
  return made;
}

void World::RenewKept(const ScenePrototype& proto, uint32_t root, uint32_t sceneId, const SceneRebuild& rebuild,
                      BuiltHandles& now, std::vector<GameObject*>& built) {
  const BuiltHandles& last = rebuild.built;
  // New handles in the same slots: whatever held the old ones, as of any
  // object of the old scene, finds them gone. Read from the last build's
  // lists, in creation order, with the next few objects fetched ahead, not
  // by walking the tree.
  constexpr uint32_t kAhead = 8;
  const uint32_t end = proto.ends[root];
  for (uint32_t j = root; j < end; ++j) {
    if (j + kAhead < end) Prefetch(rebuild.objects[j + kAhead]);
    GameObject& x = *rebuild.objects[j];  // as of KeepAsBuilt, which checked it is that object
    x._sceneId = sceneId;
    x._handle = _objectIds.Renew(x._handle);
    now.objects[j] = x._handle;
    built.push_back(&x);
  }
  const uint32_t behavioursEnd = proto.BehavioursEnd(root);
  for (uint32_t j = proto.objects[root].firstBehaviour; j < behavioursEnd; ++j) {
    if (j + kAhead < behavioursEnd) Prefetch(_behaviours[last.behaviours[j + kAhead].handle.index]);
    const BuiltHandles::Made& was = last.behaviours[j];
    if (!_behaviourIds.alive(was.handle)) continue;  // kept only when every one is there
    Behaviour& b = *_behaviours[was.handle.index];
    b._handle = _behaviourIds.Renew(was.handle);
    now.behaviours[j] = {b._handle, was.type};
  }
}

bool World::AsBuilt(const ScenePrototype& proto, uint32_t index, uint32_t sceneId, const SceneRebuild& rebuild) const {
  // Object memory outlives the object (see _objects): whether it is still
  // the one built is its handle, and freeing marks it destroyed first.
  auto still = [&rebuild](size_t i) -> const GameObject* {
    const GameObject* o = rebuild.objects[i];
    return o->_handle == rebuild.built.objects[i] && !o->_destroyed ? o : nullptr;
  };
  const GameObject* o = still(index);
  if (!o || o->_woke || o->_activeInHierarchy || o->_sceneId != sceneId) return false;
  const ProtoObject& p = proto.objects[index];
  const GameObject* parent = p.parent < 0 ? nullptr : still(static_cast<size_t>(p.parent));
  if (!o->_transform._parent || o->_transform._parent != parent) return false;
  const Transform& t = o->_transform;
  // Nothing woke and nothing was edited (see GameObject::_edited), so its
  // name, tag and behaviours (their types, flags, none awake or destroyed)
  // are still what the build gave.
  return !o->_edited && o->_activeSelf == p.active && o->_tagId == p.tagId && o->_layer == p.layer &&
         t._localPosition == p.position && t._localRotation == p.rotation && t._localScale == p.scale &&
         t._children.size() == p.childCount && o->_behaviours.size() == p.behaviourCount;
}

void World::KeepAsBuilt(const ScenePrototype& proto, uint32_t sceneId, SceneRebuild& rebuild) {
  rebuild.kept.clear();
  const size_t n = proto.objects.size();
  if (!proto.compiled || rebuild.built.objects.size() != n || rebuild.objects.size() != n ||
      rebuild.built.behaviours.size() != proto.behaviours.size() || proto.closed.size() != n)
    return;
  // Smaller subtrees are not worth their bookkeeping.
  constexpr uint32_t kFewest = 8;
  std::vector<uint8_t> ok(n);
  constexpr uint32_t kAhead = 8;
  for (uint32_t i = 0; i < n; ++i) {
    if (i + kAhead < n) {
      const GameObject* a = rebuild.objects[i + kAhead];
      Prefetch(a, offsetof(GameObject, _transform) + sizeof(Transform) - sizeof(Mat4) * 2);
      Prefetch(&a->_behaviours);
    }
    ok[i] = AsBuilt(proto, i, sceneId, rebuild);
  }
  for (size_t i = n; i-- > 0;)
    if (!ok[i] && proto.objects[i].parent >= 0) ok[static_cast<size_t>(proto.objects[i].parent)] = 0;
  for (uint32_t i = 0; i < n;) {
    if (ok[i] && proto.closed[i] && proto.objects[i].parent >= 0 && proto.ends[i] - i >= kFewest) {
      GameObject& o = *rebuild.objects[i];
      auto& siblings = o._transform._parent->_transform._children;
      siblings.erase(std::find(siblings.begin(), siblings.end(), &o));
      o._transform._parent = nullptr;
      rebuild.kept.emplace_back(i, &o);
      i = proto.ends[i];
    } else {
      ++i;
    }
  }
}

Result<GameObject*> World::Instantiate(const std::string& templatePath, Transform* parent) {
  return InstantiateTemplate(templatePath, parent, nullptr);
}

Result<GameObject*> World::Instantiate(const std::string& templatePath, Vec3 position, Quat rotation,
                                       Transform* parent) {
  // The pose is part of the build, so Awake already sees it.
  RootPose pose{position, rotation};
  if (parent) {
    Mat4 inv = glm::inverse(parent->localToWorldMatrix());
    pose.position = Vec3(inv * Vec4(position, 1));
    pose.rotation = glm::inverse(parent->rotation()) * rotation;
  }
  return InstantiateTemplate(templatePath, parent, &pose);
}

Result<GameObject*> World::InstantiateTemplate(const std::string& templatePath, Transform* parent,
                                               const RootPose* pose) {
  auto t = _templates->Get(templatePath);
  if (!t) return MakeError(t.error());
  if (t.value()->roots.size() != 1) return MakeError("template '" + templatePath + "' must hold exactly one root object");
  uint32_t scene = parent ? parent->gameObject().sceneId() : _scenes.activeSceneId();
  auto made = Build(_templates->PrototypeOf(*t.value()), parent, scene, pose);
  if (!made) return MakeError(made.error());
  return made.value()[0];
}

}  // namespace wyrm
