/*
 * Turns scene and template JSON into SceneDesc trees and keeps them for reuse. LoadScene looks in
 * its own cache, then tries a compiled file, then falls back to the JSON through ParseScene. A
 * SceneParser handles one file; where an object places a template, it calls back into GetNested,
 * which parses that file with a parser of its own, and the finished tree is copied into the
 * placing object. The `stack` passed along holds the files being parsed, which is how cycles and
 * excess depth are found. Mistakes inside objects are gathered and fail the parse together, while
 * a crossed limit stops it.
 */
#include "engine/scene/scene_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "engine/scene/assets.h"
#include "engine/core/log.h"
#include "engine/core/read_file.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/compiled_scene.h"
#include "engine/scene/game_object.h"
#include "engine/scene/type_info.h"

namespace wyrm {

using nlohmann::json;

namespace {

// Succeeds only for a list of exactly `n` numbers. A bad element midway leaves the earlier ones
// already written, so a caller must treat false as an error or read into a local. Passing `&v.x`
// relies on the components lying next to each other.
bool ReadVec(const json& j, float* out, int n) {
  if (!j.is_array() || static_cast<int>(j.size()) != n) return false;
  for (int i = 0; i < n; ++i) {
    if (!j[static_cast<size_t>(i)].is_number()) return false;
    out[i] = j[static_cast<size_t>(i)].get<float>();
  }
  return true;
}

// The first number of `j` (a number or a list of them) outside the world bound.
const json* Absurd(const json& j) {
  if (j.is_number()) return WithinWorldBound(j.get<double>()) ? nullptr : &j;
  // Only direct elements are tested; a list inside the list passes here and is turned down by
  // ReadVec, which wants numbers.
  if (j.is_array())
    for (auto& e : j)
      if (e.is_number() && !WithinWorldBound(e.get<double>())) return &e;
  return nullptr;
}

// Deeper nesting than the limit, found before the parser builds anything
// (its values are destroyed and copied recursively). 0 when within it,
// else the line where the limit is crossed.
size_t TooDeep(std::string_view text) {
  int depth = 0;
  size_t line = 1;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') ++line;
    if (inString) {
      // An escape takes the next character with it, so the quote in `\"` does not end the string.
      // Brackets inside strings are plain text and must not count.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // 1024 open levels pass; the bracket that makes it 1025 fails.
      if (++depth > kMaxJsonDepth) return line;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return 0;
}

// Moves a copied template tree into the placing file's scope numbers: scopes 0 to 2 at offset 4
// become 4 to 6. A negative outer or override scope means there is none and has to stay negative,
// so it is not shifted.
void OffsetScopes(ObjectDesc& o, int offset) {
  o.scope += offset;
  if (o.outerScope >= 0) o.outerScope += offset;
  for (auto& b : o.behaviours) {
    b.fieldScope += offset;
    if (b.overrideScope >= 0) b.overrideScope += offset;
  }
  for (auto& c : o.children) OffsetScopes(c, offset);
}

}  // namespace

Status CheckJsonDepth(std::string_view text, const std::string& file) {
  if (size_t line = TooDeep(text))
    return MakeError(fmt::format("{}: line {}: JSON nested deeper than {} levels (the limit on nesting)", file, line,
                                 kMaxJsonDepth));
  return {};
}

std::string BeyondWorldBound(double v) {
  return fmt::format("{} is beyond the world bound (magnitude at most {:g})", v, kWorldBound);
}

// State for parsing one file. The counters and errors are this file's own; a template's totals
// arrive through the SceneDesc that its own parser returned. `stack` is shared with the enclosing
// parsers.
struct SceneParser {
  TemplateLibrary& lib;
  const TypeRegistry& types;
  std::string file;
  std::vector<std::string>& stack;
  // Scope 0 is the file itself, and placed templates take numbers from 1 up. After one template
  // with 3 scopes this is 4, and the final value becomes the file's scopeCount.
  int nextScope = 1;
  std::vector<std::string> errors;
  size_t objects = 0;
  int depth = 0;
  std::set<std::string> sources;
  bool overLimit = false;  // a limit was crossed: parse no further

  // Counts `n` more objects at `level`; false (with the error) past a limit.
  bool Admit(size_t n, int level, const std::string& where) {
    // Later calls are refused without a message; the parse still fails, because the first crossing
    // recorded its error.
    if (overLimit) return false;
    if (level > kMaxObjectDepth) {
      Error(where, fmt::format("objects nested deeper than {} levels (the limit on object depth)", kMaxObjectDepth));
    } else if (n > kMaxObjectsPerLoad - objects) {
      // The test subtracts rather than adds: `objects` never exceeds the limit, so the difference
      // cannot wrap. With 99990 counted, 10 more fit and 11 do not.
      Error(where, fmt::format("more than {} objects in one load (the limit on objects per scene)", kMaxObjectsPerLoad));
    } else {
      objects += n;
      depth = std::max(depth, level);
      return true;
    }
    overLimit = true;
    return false;
  }

  // Records and carries on, so one parse can report several mistakes. Only an immediate repeat is
  // dropped. As a non-empty `errors` makes Parse fail, callers may leave a half-filled object
  // behind after calling this.
  void Error(const std::string& where, const std::string& what) {
    std::string e = fmt::format("{}: {}: {}", file, where, what);
    if (errors.empty() || errors.back() != e) errors.push_back(std::move(e));
  }

  void ParseTransform(const json& t, ObjectDesc& o, const std::string& where) {
    if (!t.is_object()) return Error(where, "\"transform\" must be an object");
    for (auto& [k, v] : t.items()) {
      // The bound is tested before the key is looked at, so an oversized number is reported as
      // such and never stored.
      if (const json* bad = Absurd(v)) {
        Error(where, "transform \"" + k + "\": " + BeyondWorldBound(bad->get<double>()));
        continue;
      }
      if (k == "position") {
        if (!ReadVec(v, &o.position.x, 3)) Error(where, "transform \"position\" must be [x, y, z]");
      } else if (k == "rotation") {
        Vec3 e;
        float q[4];
        // The list's length picks its meaning. The file gives x, y, z, w but Quat takes w first,
        // so [0, 0, 0, 1] becomes Quat(1, 0, 0, 0), no rotation. Normalizing makes [0, 0, 0, 2]
        // mean the same.
        if (ReadVec(v, &e.x, 3))
          o.rotation = EulerToQuat(e);
        else if (ReadVec(v, q, 4))
          o.rotation = glm::normalize(Quat(q[3], q[0], q[1], q[2]));
        else
          Error(where, "transform \"rotation\" must be Euler degrees [x, y, z] or a quaternion [x, y, z, w]");
      } else if (k == "scale") {
        if (v.is_number()) {
          o.scale = Vec3(v.get<float>());
        } else if (!ReadVec(v, &o.scale.x, 3)) {
          Error(where, "transform \"scale\" must be [x, y, z] or a number");
        }
      } else {
        Error(where, "unknown transform key \"" + k + "\"");
      }
    }
  }

  // Appends in file order, which on a template instance means after the behaviours copied from the
  // template. A bad entry is skipped with an error so that the rest still get checked.
  void ParseBehaviours(const json& list, ObjectDesc& o, int scope, const std::string& where) {
    if (!list.is_array()) return Error(where, "\"behaviours\" must be a list");
    for (auto& b : list) {
      if (!b.is_object() || !b.contains("type") || !b["type"].is_string()) {
        Error(where, "each behaviour needs a \"type\" name");
        continue;
      }
      std::string typeName = b["type"].get<std::string>();
      const TypeInfo* type = types.Find(typeName);
      if (!type) {
        Error(where, "unknown behaviour type \"" + typeName + "\"");
        continue;
      }
      if (!type->create) {
        Error(where, "behaviour type \"" + typeName + "\" is abstract and cannot be placed");
        continue;
      }
      for (auto& [k, v] : b.items())
        if (k != "type" && k != "fields" && k != "enabled")
          Error(where + ": behaviour '" + typeName + "'", "unknown key \"" + k + "\"");
      BehaviourDesc d;
      // Only the pointer is kept, so the TypeInfo must outlive the parsed tree.
      d.type = type;
      d.fieldScope = scope;
      if (b.contains("enabled")) {
        if (!b["enabled"].is_boolean()) Error(where + ": behaviour '" + typeName + "'", "\"enabled\" must be true or false");
        else d.enabled = b["enabled"].get<bool>();
      }
      if (b.contains("fields")) {
        if (!b["fields"].is_object()) {
          Error(where + ": behaviour '" + typeName + "'", "\"fields\" must be an object");
        } else {
          d.fields = b["fields"];
        }
      }
      o.behaviours.push_back(std::move(d));
    }
  }

  // Object paths join names with '/', so an object called "a/b" could not be told from "b" under
  // "a". False means the error is already recorded.
  bool ParseName(const json& j, std::string& name, const std::string& where) {
    if (!j.is_string() || j.get<std::string>().empty()) {
      Error(where, "\"name\" must be a non-empty text");
      return false;
    }
    name = j.get<std::string>();
    if (name.find('/') != std::string::npos) {
      Error(where, "object name \"" + name + "\" may not contain '/'");
      return false;
    }
    return true;
  }

  // Serves plain objects and template instances alike: an absent key leaves `o` as it was, which
  // is the default for the first and the template's value for the second.
  void ParseCommon(const json& j, ObjectDesc& o, const std::string& where) {
    if (j.contains("tag")) {
      if (j["tag"].is_string())
        o.tag = j["tag"].get<std::string>();
      else
        Error(where, "\"tag\" must be a text");
    }
    if (j.contains("layer")) {
      // The range is tested in 64 bits before narrowing to int, so 4294967296 is refused instead
      // of turning into 0. A value written as 3.0 is not an integer and is refused too.
      if (j["layer"].is_number_integer() && j["layer"].get<int64_t>() >= 0 && j["layer"].get<int64_t>() <= 31)
        o.layer = j["layer"].get<int>();
      else
        Error(where, "\"layer\" must be an integer 0..31");
    }
    if (j.contains("active")) {
      if (j["active"].is_boolean())
        o.active = j["active"].get<bool>();
      else
        Error(where, "\"active\" must be true or false");
    }
    if (j.contains("transform")) ParseTransform(j["transform"], o, where);
  }

  // Fills `o` from one entry of a list; `level` is 1 and `parentPath` empty for roots. Instances
  // branch off before Admit, since ParseInstance counts the template's whole tree, root included.
  // Wherever this returns early, an error has been recorded.
  void ParseObject(const json& j, ObjectDesc& o, int scope, const std::string& parentPath, int level) {
    if (overLimit) return;
    std::string where = parentPath.empty() ? "object" : "object under '" + parentPath + "'";
    if (!j.is_object()) return Error(where, "an object must be a JSON object");
    if (j.contains("template")) return ParseInstance(j, o, scope, parentPath, level);
    // Past the depth limit the parent path is 256 names long, so the message shows just the first
    // one.
    if (!Admit(1, level, level > kMaxObjectDepth ? "object under '" + parentPath.substr(0, parentPath.find('/')) + "/...'" : where)) return;
    static const std::set<std::string> kKeys = {"name", "tag", "layer", "active", "id", "transform", "behaviours", "children"};
    // The object's path and later messages need the name, so without a valid one its other keys
    // and children are not looked at.
    if (!j.contains("name")) return Error(where, "missing \"name\"");
    if (!ParseName(j["name"], o.name, where)) return;
    o.scope = scope;
    o.scopePath = parentPath.empty() ? o.name : parentPath + "/" + o.name;
    o.file = file;
    where = "object '" + o.scopePath + "'";
    for (auto& [k, v] : j.items())
      if (!kKeys.count(k)) Error(where, "unknown key \"" + k + "\"");
    if (j.contains("id")) {
      if (j["id"].is_string())
        o.id = j["id"].get<std::string>();
      else
        Error(where, "\"id\" must be a text");
    }
    ParseCommon(j, o, where);
    if (j.contains("behaviours")) ParseBehaviours(j["behaviours"], o, scope, where);
    if (j.contains("children")) ParseChildren(j["children"], o, scope, o.scopePath, where, level);
  }

  void ParseChildren(const json& list, ObjectDesc& o, int scope, const std::string& path, const std::string& where,
                     int level) {
    if (!list.is_array()) return Error(where, "\"children\" must be a list");
    for (auto& c : list) {
      if (overLimit) return;
      ObjectDesc child;
      ParseObject(c, child, scope, path, level + 1);
      // The child goes in even if its parse failed; the recorded error keeps the tree from being
      // returned.
      o.children.push_back(std::move(child));
    }
  }

  // Copies the template's root into `o` and lays the instance's keys over it. The order matters:
  // limits are tested before the copy, scopes are shifted before the outer one is set, and
  // overrides are matched before the instance adds behaviours of its own.
  void ParseInstance(const json& j, ObjectDesc& o, int scope, const std::string& parentPath, int level) {
    std::string where = parentPath.empty() ? "template instance" : "template instance under '" + parentPath + "'";
    if (!j["template"].is_string()) return Error(where, "\"template\" must be an asset path");
    std::string path = j["template"].get<std::string>();
    static const std::set<std::string> kKeys = {"template", "name", "tag", "layer", "active", "id", "transform", "fields", "behaviours", "children"};
    for (auto& [k, v] : j.items())
      if (!kKeys.count(k)) Error(where, "unknown key \"" + k + "\"");
    // Calls GetNested and not Get, which would start an empty stack and forget the failures of the
    // load in progress.
    auto t = lib.GetNested(path, stack);
    if (!t) return Error(where, t.error());
    const SceneDesc& tpl = *t.value();
    sources.insert(tpl.sources.begin(), tpl.sources.end());
    if (tpl.roots.size() != 1) return Error(where, "template '" + path + "' must hold exactly one root object");
    // The template's root takes this object's level, hence the minus one: placed at level 3, a
    // template 2 levels deep reaches 3 - 1 + 2 = 4.
    if (!Admit(tpl.objectCount, level - 1 + tpl.depth, where + " (template '" + path + "')")) return;
    o = tpl.roots[0];
    OffsetScopes(o, nextScope);
    nextScope += tpl.scopeCount;
    if (j.contains("name") && !ParseName(j["name"], o.name, where)) return;
    // Set after OffsetScopes, which would otherwise shift this file's scope as well. A new name
    // changes outerPath only; scopePath keeps the name given in the template.
    o.outerScope = scope;
    o.outerPath = parentPath.empty() ? o.name : parentPath + "/" + o.name;
    where = "object '" + o.outerPath + "' (template '" + path + "')";
    if (j.contains("id")) {
      if (j["id"].is_string())
        o.outerId = j["id"].get<std::string>();
      else
        Error(where, "\"id\" must be a text");
    }
    // Transform keys present in the instance replace the template's.
    ParseCommon(j, o, where);
    if (j.contains("fields")) {
      if (!j["fields"].is_object()) {
        Error(where, "\"fields\" must map behaviour type names to field values");
      } else {
        // Only behaviours on the template's root are searched, and if two share a type the first
        // one gets the values.
        for (auto item : j["fields"].items()) {
          // Named copies, not a structured binding: clang 14 cannot capture one.
          const std::string& typeName = item.key();
          auto& values = item.value();
          auto it = std::find_if(o.behaviours.begin(), o.behaviours.end(),
                                 [&](const BehaviourDesc& b) { return b.type->name == typeName; });
          if (it == o.behaviours.end()) {
            Error(where, "template has no behaviour \"" + typeName + "\" to set fields on");
            continue;
          }
          if (!values.is_object()) {
            Error(where, "fields for \"" + typeName + "\" must be an object");
            continue;
          }
          // Kept apart from `fields` because the two were written in different files and carry
          // different scopes.
          it->overrides = values;
          it->overrideScope = scope;
        }
      }
    }
    if (j.contains("behaviours")) ParseBehaviours(j["behaviours"], o, scope, where);
    // Added after the template's own children, but under the placing file's scope and path,
    // because they were written there.
    if (j.contains("children")) ParseChildren(j["children"], o, scope, o.outerPath, where, level);
  }

  // Faults that leave no object list to walk return at once; the others gather in `errors`, and
  // any of them discards the tree at the end.
  Result<SceneDesc> Parse(std::string_view text) {
    if (Status deep = CheckJsonDepth(text, file); !deep) return MakeError(deep.error());
    json root;
    try {
      root = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
      return MakeError(fmt::format("{}: malformed JSON: {}", file, e.what()));
    }
    SceneDesc desc;
    desc.file = file;
    if (!root.is_object()) return MakeError(file + ": a scene file must be a JSON object with \"objects\"");
    for (auto& [k, v] : root.items())
      if (k != "objects" && k != "settings") Error("file", "unknown top-level key \"" + k + "\"");
    if (!root.contains("objects") || !root["objects"].is_array())
      return MakeError(file + ": missing the \"objects\" list");
    if (root.contains("settings")) {
      if (root["settings"].is_object())
        desc.settings = root["settings"];
      else
        Error("file", "\"settings\" must be an object");
    }
    for (auto& j : root["objects"]) {
      if (overLimit) break;
      ObjectDesc o;
      ParseObject(j, o, 0, "", 1);
      desc.roots.push_back(std::move(o));
    }
    // An enclosing ParseInstance uses these totals to test the limits and reserve scope numbers
    // without walking the tree.
    desc.objectCount = objects;
    desc.depth = depth;
    desc.scopeCount = nextScope;
    sources.insert(file);
    desc.sources.assign(sources.begin(), sources.end());
    if (!errors.empty()) {
      std::string all;
      for (auto& e : errors) all += (all.empty() ? "" : "\n") + e;
      return MakeError(all);
    }
    return desc;
  }
};

// Entry point from outside a parse. Failures are remembered for this call only, so a later call
// tries the file again.
Result<std::shared_ptr<const SceneDesc>> TemplateLibrary::Get(const std::string& path) {
  std::vector<std::string> stack;
  _failed.clear();
  auto r = GetNested(path, stack);
  _failed.clear();
  return r;
}

// A template still being parsed is not in the cache yet, so a cycle gets as far as the stack test.
// If A places B and B places A, the stack is [A, B] and the message reads "A -> B -> A".
Result<std::shared_ptr<const SceneDesc>> TemplateLibrary::GetNested(const std::string& path,
                                                                    std::vector<std::string>& stack) {
  if (auto it = _cache.find(path); it != _cache.end()) return it->second;
  if (std::find(stack.begin(), stack.end(), path) != stack.end()) {
    std::string chain;
    for (auto& s : stack) chain += s + " -> ";
    return MakeError("template '" + path + "' contains itself (" + chain + path + ")");
  }
  if (static_cast<int>(stack.size()) > kMaxTemplateDepth)
    return MakeError(fmt::format("template '{}' is placed {} templates deep (the limit on template depth is {})", path,
                                 stack.size(), kMaxTemplateDepth));
  if (auto it = _failed.find(path); it != _failed.end()) return MakeError(it->second);
  auto text = _assets.ReadText(path);
  if (!text) return MakeError(text.error());
  // The path is on the stack only while its file is parsed, so placing one template twice side by
  // side is not taken for a cycle.
  stack.push_back(path);
  SceneParser p{*this, _types, path, stack};
  auto desc = p.Parse(text.value());
  stack.pop_back();
  if (!desc) {
    _failed[path] = desc.error();
    return MakeError(desc.error());
  }
  auto shared = std::make_shared<const SceneDesc>(std::move(desc.value()));
  _cache[path] = shared;
  return shared;
}

// The scene's own path starts the stack, so a template that places the scene is caught as a cycle.
// The result is not cached here; LoadScene does that.
Result<SceneDesc> TemplateLibrary::ParseScene(std::string_view text, const std::string& file) {
  std::vector<std::string> stack{file};
  SceneParser p{*this, _types, file, stack};
  _failed.clear();
  auto r = p.Parse(text);
  _failed.clear();
  return r;
}

// A missing, stale or unusable compiled file is no error, as the JSON is read instead. Failed
// loads are not cached, so the next call tries again.
Result<std::shared_ptr<const SceneDesc>> TemplateLibrary::LoadScene(const std::string& path) {
  if (auto it = _scenes.find(path); it != _scenes.end()) return it->second;
  if (!_compiledDir.empty() && !_refused.count(path)) {
    const std::filesystem::path file = CompiledScenePath(_compiledDir, path);
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
      // An unreadable file reads as no bytes, which is not a compiled scene.
      Result<std::string> bytes = ReadFile(file);
      CompiledRead read = ReadCompiledScene(bytes ? bytes.value() : std::string_view(), _assets, _types);
      if (read.scene) {
        // The prototype came with the tree, so it is filed under the tree's address, where
        // PrototypeOf finds it instead of making one.
        std::shared_ptr<const SceneDesc> shared = std::move(read.scene->desc);
        _prototypes[shared.get()] = std::move(read.scene->proto);
        _scenes[path] = shared;
        return shared;
      }
      if (_log && read.stale)
        _log->Info("compiled scene '{}' is {}: reading its JSON", file.string(), read.error);
      else if (_log)
        _log->Warn("compiled scene '{}' is unusable ({}): reading its JSON", file.string(), read.error);
    }
  }
  auto text = _assets.ReadText(path);
  if (!text) return MakeError(text.error());
  auto desc = ParseScene(text.value(), path);
  if (!desc) return MakeError(desc.error());
  auto shared = std::make_shared<const SceneDesc>(std::move(desc.value()));
  _scenes[path] = shared;
  return shared;
}

ScenePrototype& TemplateLibrary::PrototypeOf(const SceneDesc& desc) {
  // The trees are cached for the library's life, so their address names them.
  auto& p = _prototypes[&desc];
  if (!p) {
    p = std::make_unique<ScenePrototype>(desc.roots);
    p->keepElements = _keepElements;
  }
  return *p;
}

// Scenes already cached stay as they are. `log` may be null, and then nothing is logged.
void TemplateLibrary::SetCompiledDir(std::filesystem::path dir, Log* log) {
  _compiledDir = std::move(dir);
  _log = log;
}

// LoadScene compares `_refused` with its path, so `desc.file` must be the path the scene was
// loaded by. References from PrototypeOf dangle afterwards. The prototype has to go because its
// key is an address, which a later tree could be given.
void TemplateLibrary::RefuseCompiled(const SceneDesc& desc) {
  _refused.insert(desc.file);
  if (auto it = _scenes.find(desc.file); it != _scenes.end() && it->second.get() == &desc) _scenes.erase(it);
  // The desc itself lives on with whoever holds it; its prototype goes.
  _prototypes.erase(&desc);
}

}  // namespace wyrm
