// Building objects from parsed scene and template trees: create the tree,
// read every behaviour's fields (resolving references within the file),
// then wake it. Nothing is woken when any field is bad.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "engine/scene/world.h"
#include "engine/scene/scene_file.h"

namespace wyrm {

using nlohmann::json;

namespace {

struct BuildContext {
  std::map<std::pair<int, std::string>, GameObject*> paths;
  std::map<std::pair<int, std::string>, GameObject*> ids;
  std::vector<std::pair<GameObject*, const ObjectDesc*>> created;
  std::vector<std::string> errors;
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
  JsonFieldReader(World& world, const json& j, bool defaults, BuildContext& ctx, int scope, std::string where)
      : _world(world), _j(j), _defaults(defaults), _ctx(ctx), _scope(scope), _where(std::move(where)) {}

  void Finish() {
    if (!_j.is_object() || _matched.size() == _j.size()) return;
    for (auto it = _j.begin(); it != _j.end(); ++it)
      if (std::find(_matched.begin(), _matched.end(), &it.value()) == _matched.end())
        Err(it.key(), "unknown field (the behaviour declares no such field)");
  }

  void Int(std::string_view n, int& v, int d) override {
    if (const json* j = Get(n, [&] { v = d; })) {
      if (auto i = ReadInt(*j))
        v = *i;
      else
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
        v = j->get<float>();
    }
  }
  void Bool(std::string_view n, bool& v, bool d) override {
    if (const json* j = Get(n, [&] { v = d; })) {
      if (j->is_boolean())
        v = j->get<bool>();
      else
        Err(n, "expected true or false");
    }
  }
  void String(std::string_view n, std::string& v, std::string_view d) override {
    if (const json* j = Get(n, [&] { v = d; })) {
      if (j->is_string())
        v = j->get<std::string>();
      else
        Err(n, "expected a text");
    }
  }
  void Vector(std::string_view n, float* v, int k, const float* d) override {
    if (const json* j = Get(n, [&] {
          for (int i = 0; i < k; ++i) v[i] = d[i];
        })) {
      if (j->is_string() && k >= 3) {
        if (!ParseHexColor(j->get<std::string>(), v, k)) Err(n, "expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
        return;
      }
      if (!j->is_array() || static_cast<int>(j->size()) != k) return Err(n, fmt::format("expected a list of {} numbers", k));
      for (int i = 0; i < k; ++i) {
        const json& e = (*j)[static_cast<size_t>(i)];
        if (!e.is_number()) return Err(n, fmt::format("expected a list of {} numbers", k));
        if (!WithinWorldBound(e.get<double>())) return Err(n, BeyondWorldBound(e.get<double>()));
        v[i] = e.get<float>();
      }
    }
  }
  template <class T, class Check>
  void List(std::string_view n, std::vector<T>& v, Check ok, const char* what) {
    if (const json* j = Get(n, [&] { v.clear(); })) {
      if (!j->is_array()) return Err(n, std::string("expected a list of ") + what);
      std::vector<T> out;
      for (auto& e : *j) {
        if (!ok(e)) return Err(n, std::string("expected a list of ") + what);
        if (std::string bad = Range(e, std::is_same_v<T, int>); !bad.empty()) return Err(fmt::format("{}[{}]", n, out.size()), bad);
        out.push_back(e.template get<T>());
      }
      v = std::move(out);
    }
  }
  void IntList(std::string_view n, std::vector<int>& v) override {
    List(n, v, [](const json& e) { return e.is_number_integer(); }, "integers");
  }
  void FloatList(std::string_view n, std::vector<float>& v) override {
    List(n, v, [](const json& e) { return e.is_number(); }, "numbers");
  }
  void StringList(std::string_view n, std::vector<std::string>& v) override {
    List(n, v, [](const json& e) { return e.is_string(); }, "texts");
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
    }
  }
  void Reference(std::string_view n, RefBase& r, const TypeInfo* type) override {
    if (const json* j = Get(n, [&] { r.Reset(); })) Resolve(n, *j, r, type);
  }
  void ReferenceList(std::string_view n, RefListAccess& l, const TypeInfo* type) override {
    if (const json* j = Get(n, [&] { l.resize(0); })) {
      if (!j->is_array()) return Err(n, "expected a list of object paths");
      l.resize(j->size());
      for (size_t i = 0; i < j->size(); ++i) Resolve(fmt::format("{}[{}]", n, i), (*j)[i], l.at(i), type);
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
      for (size_t i = 0; i < j->size(); ++i) {
        if (!(*j)[i].is_object()) {
          Err(fmt::format("{}[{}]", n, i), "expected an object");
          continue;
        }
        JsonFieldReader sub(_world, (*j)[i], true, _ctx, _scope, fmt::format("{}: field '{}[{}]'", _where, n, i));
        s.Visit(i, sub);
        sub.Finish();
      }
    } else {
      if (!j->is_object()) return Err(n, "expected an object");
      JsonFieldReader sub(_world, *j, _defaults, _ctx, _scope, fmt::format("{}: field '{}'", _where, n));
      s.Visit(0, sub);
      sub.Finish();
    }
  }

 private:
  template <class F>
  const json* Get(std::string_view n, F&& setDefault) {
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
  void Resolve(std::string_view n, const json& j, RefBase& r, const TypeInfo* type) {
    if (j.is_null()) {
      r.Reset();
      return;
    }
    if (!j.is_string()) return Err(n, "expected an object path (or \"#id\", or null)");
    std::string s = j.get<std::string>();
    GameObject* o = nullptr;
    if (!s.empty() && s[0] == '#') {
      auto it = _ctx.ids.find({_scope, s.substr(1)});
      if (it != _ctx.ids.end()) o = it->second;
    } else {
      auto it = _ctx.paths.find({_scope, s});
      if (it != _ctx.paths.end()) o = it->second;
    }
    if (!o) return Err(n, "refers to a missing object \"" + s + "\"");
    if (!r.namesBehaviour()) {
      r.Assign(&_world, o->handle());
      return;
    }
    if (!type) return Err(n, "a behaviour reference declared without its type");
    Behaviour* b = o->GetComponent(*type);
    if (!b) return Err(n, "object \"" + s + "\" has no " + type->name);
    r.Assign(&_world, b->handle());
  }

  World& _world;
  const json& _j;
  bool _defaults;
  BuildContext& _ctx;
  int _scope;
  std::string _where;
  std::vector<const json*> _matched;
};

}  // namespace

Result<std::vector<GameObject*>> World::Build(const std::vector<ObjectDesc>& roots, Transform* parent,
                                              uint32_t sceneId) {
  BuildContext ctx;
  std::vector<GameObject*> made;

  // 1. The tree, with behaviours constructed but not woken.
  struct Maker {
    World& w;
    BuildContext& ctx;
    uint32_t sceneId;
    GameObject& Make(const ObjectDesc& d, Transform* parent) {
      GameObject& o = w.NewObject(d.name, parent, sceneId, true);
      o._activeSelf = d.active;
      o.SetTag(d.tag);
      o._layer = d.layer;
      o._transform._localPosition = d.position;
      o._transform._localRotation = d.rotation;
      o._transform._localScale = d.scale;
      o._transform.MarkDirty();
      ctx.created.emplace_back(&o, &d);
      ctx.paths.emplace(std::make_pair(d.scope, d.scopePath), &o);
      if (!d.id.empty()) ctx.ids.emplace(std::make_pair(d.scope, d.id), &o);
      if (d.outerScope >= 0) {
        ctx.paths.emplace(std::make_pair(d.outerScope, d.outerPath), &o);
        if (!d.outerId.empty()) ctx.ids.emplace(std::make_pair(d.outerScope, d.outerId), &o);
      }
      for (auto& b : d.behaviours)
        if (Behaviour* made = o.AddComponent(*b.type)) made->SetEnabled(b.enabled);  // only the flag while constructing
      for (auto& c : d.children) Make(c, &o._transform);
      return o;
    }
  } maker{*this, ctx, sceneId};
  for (auto& r : roots) made.push_back(&maker.Make(r, parent));

  // 2. Fields, now that every object of the file exists.
  for (auto& [o, d] : ctx.created) {
    for (size_t i = 0; i < d->behaviours.size(); ++i) {
      const BehaviourDesc& bd = d->behaviours[i];
      Behaviour& b = *o->_behaviours[i];
      std::string where = fmt::format("{}: object '{}': behaviour '{}'", d->file, d->outerScope >= 0 ? d->outerPath : d->scopePath, bd.type->name);
      JsonFieldReader reader(*this, bd.fields, true, ctx, bd.fieldScope, where);
      b.Fields(reader);
      reader.Finish();
      if (bd.overrideScope >= 0) {
        JsonFieldReader over(*this, bd.overrides, false, ctx, bd.overrideScope, where);
        b.Fields(over);
        over.Finish();
      }
    }
  }

  if (!ctx.errors.empty()) {
    for (GameObject* o : made) {
      MarkDestroyed(*o);
      FreeObject(*o);
    }
    std::string all;
    for (auto& e : ctx.errors) all += (all.empty() ? "" : "\n") + e;
    return MakeError(all);
  }

  // 3. Wake, parents before children.
  for (auto& [o, d] : ctx.created) o->_constructing = false;
  for (GameObject* o : made)
    if (!o->_destroyed) Activate(*o);
  return made;
}

Result<GameObject*> World::Instantiate(const std::string& templatePath, Transform* parent) {
  auto t = _templates->Get(templatePath);
  if (!t) return MakeError(t.error());
  if (t.value()->roots.size() != 1) return MakeError("template '" + templatePath + "' must hold exactly one root object");
  uint32_t scene = parent ? parent->gameObject().sceneId() : _scenes.activeSceneId();
  auto made = Build(t.value()->roots, parent, scene);
  if (!made) return MakeError(made.error());
  return made.value()[0];
}

Result<GameObject*> World::Instantiate(const std::string& templatePath, Vec3 position, Quat rotation,
                                       Transform* parent) {
  auto t = _templates->Get(templatePath);
  if (!t) return MakeError(t.error());
  if (t.value()->roots.size() != 1) return MakeError("template '" + templatePath + "' must hold exactly one root object");
  // The pose is part of the copy, so Awake already sees it.
  std::vector<ObjectDesc> roots = {t.value()->roots[0]};
  if (parent) {
    Mat4 inv = glm::inverse(parent->localToWorldMatrix());
    roots[0].position = Vec3(inv * Vec4(position, 1));
    roots[0].rotation = glm::inverse(parent->rotation()) * rotation;
  } else {
    roots[0].position = position;
    roots[0].rotation = rotation;
  }
  uint32_t scene = parent ? parent->gameObject().sceneId() : _scenes.activeSceneId();
  auto made = Build(roots, parent, scene);
  if (!made) return MakeError(made.error());
  return made.value()[0];
}

}  // namespace wyrm
