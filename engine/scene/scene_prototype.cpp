/*
 * Turns a tree of object descs into flat arrays and replays recorded field values into behaviours.
 * The constructor lays objects out depth first, so a subtree is one index range.
 * FindClosedSubtrees tests references against those ranges and sets the flags that referring()
 * filters by, so it has to run first. FieldProgramWriter then walks a program in step with the
 * calls Fields() makes, and any disagreement sets a flag instead of stopping the replay.
 */
#include "engine/scene/scene_prototype.h"

#include "engine/core/hash.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene_file.h"

namespace wyrm {

ScenePrototype::ScenePrototype(const std::vector<ObjectDesc>& rootDescs) {
  struct Flatten {
    ScenePrototype& p;
    // Gives back an offset, not a view, because the text may move as later names are appended.
    uint32_t Keep(const std::string& s) {
      auto at = static_cast<uint32_t>(p.text.size());
      p.text += s;
      return at;
    }
    void Add(const ObjectDesc& d, int32_t parent) {
      auto index = static_cast<uint32_t>(p.objects.size());
      // This reference is good only until the children are added, since their emplace_back may
      // move the array. After the recursion the object is reached by index.
      ProtoObject& o = p.objects.emplace_back();
      p.ends.push_back(0);
      o.desc = &d;
      o.parent = parent;
      o.firstBehaviour = static_cast<uint32_t>(p.behaviours.size());
      o.behaviourCount = static_cast<uint32_t>(d.behaviours.size());
      o.childCount = static_cast<uint32_t>(d.children.size());
      o.nameAt = Keep(d.name);
      o.nameSize = static_cast<uint32_t>(d.name.size());
      o.tagAt = Keep(d.tag);
      o.tagSize = static_cast<uint32_t>(d.tag.size());
      o.tagId = HashName(d.tag);
      o.layer = d.layer;
      o.active = d.active;
      o.position = d.position;
      o.rotation = d.rotation;
      o.scale = d.scale;
      // Behaviours go in before the recursion, which keeps one object's behaviours contiguous from
      // firstBehaviour.
      for (auto& b : d.behaviours) {
        ProtoBehaviour& pb = p.behaviours.emplace_back();
        pb.desc = &b;
        pb.type = b.type;
        pb.enabled = b.enabled;
        pb.hasOverrides = b.overrideScope >= 0;
      }
      for (auto& c : d.children) Add(c, static_cast<int32_t>(index));
      // For a root with children A and B, where A has one child, the order is root, A, A's child,
      // B and the ends are 4, 3, 3, 4.
      p.ends[index] = static_cast<uint32_t>(p.objects.size());
    }
  } flatten{*this};
  for (auto& r : rootDescs) {
    roots.push_back(static_cast<uint32_t>(objects.size()));
    flatten.Add(r, -1);
  }
}

namespace {

// Goes into struct elements too, at any depth, so a reference inside a list of structs is found.
template <class F>
void ForEachRef(const FieldProgram& p, F&& f) {
  for (const FieldOp& op : p.ops) {
    for (const ProtoRef& r : op.refs()) f(r);
    for (const FieldProgram& e : op.elems()) ForEachRef(e, f);
  }
}

}  // namespace

// Starts with every subtree closed and opens those a reference leaves. With ends 4, 3, 3, 4, a
// reference from object 2 to object 3 opens 2 and 1, then stops at 0, whose range [0, 4) holds the
// target.
void ScenePrototype::FindClosedSubtrees() {
  // The cached list depends on the hasReferences flags rewritten below.
  _referringFound = false;
  closed.assign(objects.size(), 1);
  for (uint32_t a = 0; a < objects.size(); ++a) {
    const ProtoObject& o = objects[a];
    auto leaves = [&](const ProtoRef& r) {
      if (r.object < 0) return;
      const auto to = static_cast<uint32_t>(r.object);
      // Every subtree holding `a` but not the target, up to their common ancestor.
      for (int32_t x = static_cast<int32_t>(a); x >= 0 && !(to >= static_cast<uint32_t>(x) && to < ends[static_cast<size_t>(x)]);
           x = objects[static_cast<size_t>(x)].parent)
        closed[static_cast<size_t>(x)] = 0;
    };
    for (uint32_t k = 0; k < o.behaviourCount; ++k) {
      ProtoBehaviour& b = behaviours[o.firstBehaviour + k];
      b.hasReferences = false;
      auto note = [&](const ProtoRef& r) {
        // A null reference counts here as well, although it opens no subtree.
        b.hasReferences = true;
        leaves(r);
      };
      ForEachRef(b.fields, note);
      ForEachRef(b.overrides, note);
    }
  }
}

// Decided by kind, so a null reference or an empty list of them still answers true.
bool FieldOp::holdsReferences() const {
  if (kind == Kind::Reference || kind == Kind::ReferenceList) return true;
  for (const FieldProgram& e : elems())
    for (const FieldOp& inner : e.ops)
      if (inner.holdsReferences()) return true;
  return false;
}

// Built once and cached. The ops are held by pointer into the behaviours' programs, so those
// programs must not change while the cache is in use.
const std::vector<ScenePrototype::Referring>& ScenePrototype::referring() {
  if (_referringFound) return _referring;
  _referring.clear();
  _referenceOps.clear();
  // Appends one program's ops to the shared array and reports them as a start and a count. If the
  // first behaviour has two such fields and one override, its ranges are 0 with 2 and 2 with 1.
  auto pick = [this](const FieldProgram& p, uint32_t& at, uint32_t& count) {
    at = static_cast<uint32_t>(_referenceOps.size());
    for (const FieldOp& op : p.ops)
      if (op.holdsReferences()) _referenceOps.push_back(&op);
    count = static_cast<uint32_t>(_referenceOps.size()) - at;
  };
  for (uint32_t i = 0; i < objects.size(); ++i)
    for (uint32_t k = 0; k < objects[i].behaviourCount; ++k) {
      const ProtoBehaviour& b = behaviours[objects[i].firstBehaviour + k];
      if (!b.hasReferences) continue;
      Referring& r = _referring.emplace_back(Referring{i, k});
      pick(b.fields, r.fieldsAt, r.fieldsCount);
      pick(b.overrides, r.overridesAt, r.overridesCount);
    }
  _referringFound = true;
  return _referring;
}

// Drops what was recorded but keeps the flattened objects. The reference list must go as well,
// because its pointers lead into the ops cleared here.
void ScenePrototype::ForgetFields() {
  _referringFound = false;
  closed.clear();
  compiled = false;
  wholes.clear();
  for (auto& b : behaviours) b.fields.ops.clear(), b.overrides.ops.clear();
}

// Each call takes a visit number, whether or not the program has a value for it. With ops at
// visits 0 and 2, call 1 returns null as an absent field and the cursor waits for call 2. An op
// never reached leaves the cursor short of the count, which diverged() also reports.
const FieldOp* FieldProgramWriter::Next(std::string_view n, FieldOp::Kind k) {
  uint32_t at = _visit++;
  if (_cursor >= _count) return nullptr;
  const FieldOp& op = _picked ? *_picked[_cursor] : _p->ops[_cursor];
  if (op.visit != at) return nullptr;
  ++_cursor;
  if (op.kind != k || op.name != n) {
    _diverged = true;
    return nullptr;
  }
  return &op;
}

// Still goes through Next when only references are written, so the visit number and cursor stay in
// step.
const FieldOp* FieldProgramWriter::NextValue(std::string_view n, FieldOp::Kind k) {
  const FieldOp* op = Next(n, k);
  return _referencesOnly ? nullptr : op;
}

// A recorded value wins, then the default if defaults are on. Otherwise the field keeps what it
// has, which lets an override program be laid over earlier values. The other plain kinds follow
// the same pattern.
void FieldProgramWriter::Int(std::string_view n, int& v, int d) {
  if (const FieldOp* op = NextValue(n, FieldOp::Kind::Int)) v = op->i;
  else if (_defaults) v = d;
}
void FieldProgramWriter::Float(std::string_view n, float& v, float d) {
  if (const FieldOp* op = NextValue(n, FieldOp::Kind::Float)) v = op->f[0];
  else if (_defaults) v = d;
}
void FieldProgramWriter::Bool(std::string_view n, bool& v, bool d) {
  if (const FieldOp* op = NextValue(n, FieldOp::Kind::Bool)) v = op->i != 0;
  else if (_defaults) v = d;
}
void FieldProgramWriter::String(std::string_view n, std::string& v, std::string_view d) {
  if (const FieldOp* op = NextValue(n, FieldOp::Kind::String)) v = op->text();
  else if (_defaults) v = d;
}
void FieldProgramWriter::Vector(std::string_view n, float* v, int k, const float* d) {
  const FieldOp* op = NextValue(n, FieldOp::Kind::Vector);
  // The op's i is the recorded width. On a mismatch the vector is treated as absent, so no
  // component is read from an op of another width.
  if (op && op->i != k) {
    _diverged = true;
    op = nullptr;
  }
  if (op) for (int i = 0; i < k; ++i) v[i] = op->f[i];
  else if (_defaults) for (int i = 0; i < k; ++i) v[i] = d[i];
}
void FieldProgramWriter::IntList(std::string_view n, std::vector<int>& v) {
  if (const FieldOp* op = NextValue(n, FieldOp::Kind::IntList)) v = op->ints();
  else if (_defaults) v.clear();
}
void FieldProgramWriter::FloatList(std::string_view n, std::vector<float>& v) {
  if (const FieldOp* op = NextValue(n, FieldOp::Kind::FloatList)) v = op->floats();
  else if (_defaults) v.clear();
}
void FieldProgramWriter::StringList(std::string_view n, std::vector<std::string>& v) {
  if (const FieldOp* op = NextValue(n, FieldOp::Kind::StringList))
    v = op->whole ? SharedList<std::string>::ItemsOf(op->whole.get()) : op->strings();
  else if (_defaults) v.clear();
}
void FieldProgramWriter::SharedStringList(std::string_view n, SharedList<std::string>& v) {
  if (const FieldOp* op = NextValue(n, FieldOp::Kind::StringList)) {
    // Takes the block itself, so holders share one list until one edits it; StringList has to copy
    // the items.
    if (op->whole) v.Share(op->whole);
    else v = SharedList<std::string>(op->strings());
  } else if (_defaults) {
    v = SharedList<std::string>();
  }
}
void FieldProgramWriter::Vec3List(std::string_view n, std::vector<Vec3>& v) {
  if (const FieldOp* op = NextValue(n, FieldOp::Kind::Vec3List)) v = op->vecs();
  else if (_defaults) v.clear();
}

// A negative or out-of-range object index gives a null reference and is not a divergence. A target
// of the wrong sort is one, and leaves the reference as it was.
void FieldProgramWriter::Assign(RefBase& r, ProtoRef p, const TypeInfo* type) {
  if (p.object < 0 || static_cast<size_t>(p.object) >= _built.objects.size()) return r.Reset();
  if (p.slot < 0) {
    if (r.namesBehaviour()) _diverged = true;
    else r.Assign(&_world, _built.objects[static_cast<size_t>(p.object)]);
    return;
  }
  const ProtoObject& o = _built.proto->objects[static_cast<size_t>(p.object)];
  // The slot is checked first because the behaviours of all objects lie in one array: a slot past
  // this object's count would pick a later object's behaviour.
  const BuiltHandles::Made b = static_cast<uint32_t>(p.slot) < o.behaviourCount
                                   ? _built.behaviours[o.firstBehaviour + static_cast<uint32_t>(p.slot)]
                                   : BuiltHandles::Made{};
  if (!r.namesBehaviour() || !b.handle) {
    _diverged = true;
    return;
  }
  // A Ref holds only its own type: a behaviour of another is never put in.
  if (!type || !b.type->IsA(*type)) {
    _diverged = true;
    return;
  }
  r.Assign(&_world, b.handle);
}

void FieldProgramWriter::Reference(std::string_view n, RefBase& r, const TypeInfo* type) {
  // Uses Next, not NextValue, since references are written in both modes.
  if (const FieldOp* op = Next(n, FieldOp::Kind::Reference)) Assign(r, op->refs()[0], type);
  else if (_defaults) r.Reset();
}
void FieldProgramWriter::ReferenceList(std::string_view n, RefListAccess& l, const TypeInfo* type) {
  if (const FieldOp* op = Next(n, FieldOp::Kind::ReferenceList)) {
    const std::vector<ProtoRef>& refs = op->refs();
    l.resize(refs.size());
    for (size_t i = 0; i < refs.size(); ++i) Assign(l.at(i), refs[i], type);
  } else if (_defaults) {
    l.resize(0);
  }
}

// The first op to need a whole value builds it in the caller's struct and keeps a copy; later ops
// with the same wholeAt take that copy. False means the value could not be made, and the struct
// may then be partly written.
bool FieldProgramWriter::MakeWhole(const FieldOp& op, StructAccess& s) {
  if (!_wholes || static_cast<size_t>(op.wholeAt) >= _wholes->size()) return false;
  ProtoWhole& w = (*_wholes)[static_cast<size_t>(op.wholeAt)];
  if (!w.made) {
    if (w.list != s.isList()) return false;
    if (w.list) s.resize(w.elems.size());
    if (s.size() != w.elems.size()) return false;
    for (size_t i = 0; i < w.elems.size(); ++i) {
      // Defaults are on, so nothing the struct held before gets into the shared value.
      FieldProgramWriter sub(_world, w.elems[i], true, _built, false, _wholes);
      s.Visit(i, sub);
      if (sub.diverged()) return false;
    }
    w.made = s.Copy();
    w.type = &s.valueType();
    if (!w.made) return false;
    w.elems.clear();
  }
  // Remembered on the op, so its next replay skips this method.
  op.whole = w.made;
  op.wholeType = w.type;
  return true;
}

void FieldProgramWriter::Struct(std::string_view n, StructAccess& s) {
  const FieldOp* op = Next(n, FieldOp::Kind::Struct);
  if (op && op->list != s.isList()) op = nullptr, _diverged = true;
  if (!op) {
    if (_defaults) DefaultsVisitor().Struct(n, s);
    return;
  }
  if (_referencesOnly && (op->whole || op->wholeAt >= 0)) return;  // kept whole: it holds none
  if (!op->whole && op->wholeAt >= 0 && !MakeWhole(*op, s)) {
    _diverged = true;
    return;
  }
  // A single struct with defaults off is not shared, as replacing it whole would also overwrite
  // fields the program does not give.
  if (op->whole && (op->list || _defaults)) {
    // The block is untyped, so the type must match before it is handed over.
    if (*op->wholeType == s.valueType()) return s.ShareFrom(op->whole);
    _diverged = true;
    return;
  }
  // Kept whole when read but not copyable: the file is read again.
  const std::vector<FieldProgram>& elems = op->elems();
  if (elems.size() != static_cast<size_t>(op->i)) {
    _diverged = true;
    return;
  }
  // When only references are written the list keeps its length, and the check below requires it to
  // equal the recorded one.
  if (op->list && !_referencesOnly) s.resize(elems.size());
  if (s.size() != elems.size()) {
    _diverged = true;
    return;
  }
  for (size_t i = 0; i < elems.size(); ++i) {
    // List elements take defaults even when the outer program has them off. A single struct
    // follows the outer setting.
    FieldProgramWriter sub(_world, elems[i], (op->list || _defaults) && !_referencesOnly, _built, _referencesOnly,
                           _wholes);
    s.Visit(i, sub);
    if (sub.diverged()) _diverged = true;
  }
}

}  // namespace wyrm
