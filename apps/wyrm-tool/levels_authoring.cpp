/*
 * Edits Level objects directly in a scene's parsed JSON and reports each change as one line of
 * text. FindTarget flattens the object tree into an Index, resolves the caller's reference there,
 * and finds the Level behaviour and, for adding or removing, the nearest Levels list. ApplyLevelOp
 * then changes the fields or the list, and RenameListed brings names and path references back in
 * line with list positions. The Index points into the scene and keeps paths as they were before
 * renaming, so the scene must outlive it and no object may be inserted or erased meanwhile.
 */
#include "apps/wyrm-tool/levels_authoring.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>

#include "engine/render/render_world.h"

namespace wyrm::tool {
namespace {

using Json = nlohmann::ordered_json;

// `obj` points at an element of an "objects" or "children" array. An ordered_json object keeps its
// members in a vector, so a new key can move its neighbours, but the array elements stay put and
// these pointers survive such edits.
struct Node {
  Json* obj = nullptr;
  std::string path;
  int parent = -1;
};

// Every object of the file with its path; template instances count as
// objects, their insides are another file's.
struct Index {
  std::vector<Node> nodes;
  std::map<std::string, int> byPath;
  std::map<std::string, int> byId;

  // Walks depth first, so a parent gets a lower index than its children and `nodes` follows file
  // order. `parent` is -1 for a root.
  void Add(Json& obj, const std::string& parentPath, int parent) {
    std::string name = obj.value("name", std::string());
    std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    int self = static_cast<int>(nodes.size());
    nodes.push_back({&obj, path, parent});
    byPath.emplace(path, self);  // the first of equal paths wins, as when loading
    if (obj.contains("id") && obj["id"].is_string()) byId.emplace(obj["id"].get<std::string>(), self);
    if (obj.contains("children") && obj["children"].is_array())
      for (Json& c : obj["children"])
        if (c.is_object()) Add(c, path, self);
  }
  // Takes "#id" or a full path from the roots and returns an index into `nodes`, or -1 when
  // nothing matches. Paths must match exactly; a bare object name finds only a root.
  int Resolve(std::string_view ref) const {
    if (!ref.empty() && ref[0] == '#') {
      auto it = byId.find(std::string(ref.substr(1)));
      return it == byId.end() ? -1 : it->second;
    }
    auto it = byPath.find(std::string(ref));
    return it == byPath.end() ? -1 : it->second;
  }
};

Result<Index> MakeIndex(Json& scene, const std::string& file) {
  if (!scene.is_object() || !scene.contains("objects") || !scene["objects"].is_array())
    return MakeError(file + ": not a scene file (no \"objects\" list)");
  Index index;
  for (Json& o : scene["objects"])
    if (o.is_object()) index.Add(o, "", -1);
  return index;
}

Json* FindBehaviour(Json& obj, std::string_view type) {
  if (!obj.contains("behaviours") || !obj["behaviours"].is_array()) return nullptr;
  for (Json& b : obj["behaviours"])
    if (b.is_object() && b.value("type", std::string()) == type) return &b;
  return nullptr;
}

// Puts an empty object in place of a missing or non-object "fields", so callers can write keys
// straight into the result. This changes the scene, which is why ListLevels reads the fields
// without it.
Json& FieldsOf(Json& behaviour) {
  if (!behaviour.contains("fields") || !behaviour["fields"].is_object()) behaviour["fields"] = Json::object();
  return behaviour["fields"];
}

// Prefers the id, because an "#id" reference stays valid when the object or one of its parents is
// renamed.
std::string RefTo(const Index& index, int node) {
  const Json& o = *index.nodes[static_cast<size_t>(node)].obj;
  if (o.contains("id") && o["id"].is_string()) return "#" + o["id"].get<std::string>();
  return index.nodes[static_cast<size_t>(node)].path;
}

// Rewrites path strings under `v` that point into a renamed object.
void RewritePaths(Json& v, const std::vector<std::pair<std::string, std::string>>& renames) {
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    // The first match ends the search, so a string is rewritten at most once. With Level 2
    // becoming Level 1 and Level 3 becoming Level 2, a reference to Level 3 ends at Level 2 and
    // does not slide on to Level 1.
    for (const auto& [from, to] : renames) {
      if (s == from) {
        v = to;
        return;
      }
      // The slash test limits prefix matches to whole path segments: "Levels/Level 1/Gate" lies
      // inside "Levels/Level 1", "Levels/Level 10" does not.
      if (s.size() > from.size() && s.compare(0, from.size(), from) == 0 && s[from.size()] == '/') {
        v = to + s.substr(from.size());
        return;
      }
    }
  } else if (v.is_array() || v.is_object()) {
    for (auto& child : v) RewritePaths(child, renames);
  }
}

void RewriteReferences(Json& obj, const std::vector<std::pair<std::string, std::string>>& renames) {
  if (obj.contains("behaviours") && obj["behaviours"].is_array())
    for (Json& b : obj["behaviours"])
      if (b.is_object() && b.contains("fields")) RewritePaths(b["fields"], renames);
  // A template instance's own values ("fields": {"Type": {...}}).
  if (obj.contains("template") && obj.contains("fields")) RewritePaths(obj["fields"], renames);
  if (obj.contains("children") && obj["children"].is_array())
    for (Json& c : obj["children"])
      if (c.is_object()) RewriteReferences(c, renames);
}

// The in-game rule: every listed level is named after its 1-based position.
std::string RenameListed(Json& scene, Index& index, const Json& list) {
  std::vector<std::pair<std::string, std::string>> renames;
  std::vector<std::pair<int, std::string>> names;
  for (size_t i = 0; i < list.size(); ++i) {
    // Skipped entries still use up their position: if the first entry resolves to nothing, the
    // second is still named "Level 2".
    if (!list[i].is_string()) continue;
    int n = index.Resolve(list[i].get<std::string>());
    if (n < 0) continue;
    std::string name = "Level " + std::to_string(i + 1);
    const Node& node = index.nodes[static_cast<size_t>(n)];
    if (node.obj->value("name", std::string()) == name) continue;
    std::string parentPath = node.parent < 0 ? "" : index.nodes[static_cast<size_t>(node.parent)].path;
    renames.emplace_back(node.path, parentPath.empty() ? name : parentPath + "/" + name);
    names.emplace_back(n, name);
  }
  if (renames.empty()) return "";
  // An unlisted object (a removed level) already holding a new name would
  // make path references ambiguous: it steps aside as "<name> (unlisted)".
  std::vector<bool> listed(index.nodes.size(), false);
  // Listed objects are exempt from stepping aside: one that holds another's new name is already
  // due for a name of its own, or has the right one.
  for (const Json& r : list)
    if (r.is_string())
      if (int n = index.Resolve(r.get<std::string>()); n >= 0) listed[static_cast<size_t>(n)] = true;
  size_t moved = 0;
  // The loop appends to `renames`, so the count is fixed first to leave the step-aside entries out
  // of it, and `target` is a copy because growing the vector would invalidate a reference.
  // Example: with Level 2 of three removed, Level 3 is due to become "Level 2", so the removed
  // object turns into "Level 2 (unlisted)".
  const size_t planned = renames.size();
  for (size_t i = 0; i < planned; ++i) {
    const std::string target = renames[i].second;
    for (size_t n = 0; n < index.nodes.size(); ++n) {
      if (listed[n] || index.nodes[n].path != target) continue;
      std::string name = index.nodes[n].obj->value("name", std::string()) + " (unlisted)";
      renames.emplace_back(index.nodes[n].path, target + " (unlisted)");
      names.emplace_back(static_cast<int>(n), name);
      ++moved;
    }
  }
  // Longest first, so "A/Level 1" never captures "A/Level 10".
  std::sort(renames.begin(), renames.end(), [](auto& a, auto& b) { return a.first.size() > b.first.size(); });
  for (Json& o : scene["objects"])
    if (o.is_object()) RewriteReferences(o, renames);
  // Objects are found by node index, since their paths in the index still show the old names.
  for (auto& [n, name] : names) (*index.nodes[static_cast<size_t>(n)].obj)["name"] = name;
  // `names` also holds the objects that stepped aside, so they are subtracted to count the listed
  // levels alone.
  std::string account = fmt::format(", {} renamed", names.size() - moved);
  if (moved) account += fmt::format(", {} unlisted object(s) renamed '... (unlisted)'", moved);
  return account;
}

// The pointers aim into the scene, not into `index`, so moving a Target leaves them valid. `list`
// stays null unless FindTarget was asked for it.
struct Target {
  Index index;
  int node = -1;
  Json* level = nullptr;   // the Level behaviour
  int listNode = -1;       // object holding the parent Levels
  Json* list = nullptr;    // its "levels" array
};

Result<Target> FindTarget(Json& scene, std::string_view ref, const std::string& file, bool needList) {
  auto index = MakeIndex(scene, file);
  if (!index) return MakeError(index.error());
  Target t;
  t.index = std::move(*index);
  t.node = t.index.Resolve(ref);
  if (t.node < 0) return MakeError(fmt::format("{}: no object '{}'", file, ref));
  const std::string& path = t.index.nodes[static_cast<size_t>(t.node)].path;
  t.level = FindBehaviour(*t.index.nodes[static_cast<size_t>(t.node)].obj, "Level");
  if (!t.level) return MakeError(fmt::format("{}: object '{}' has no Level behaviour", file, path));
  if (!needList) return t;
  // Starts at the level's own object and climbs through its parents, so the nearest Levels
  // behaviour wins when several are nested.
  for (int n = t.node; n >= 0; n = t.index.nodes[static_cast<size_t>(n)].parent) {
    if (Json* levels = FindBehaviour(*t.index.nodes[static_cast<size_t>(n)].obj, "Levels")) {
      Json& fields = FieldsOf(*levels);
      // The key is created before its address is taken below; adding a key to `fields` later could
      // move the array and leave `list` dangling.
      if (!fields.contains("levels")) fields["levels"] = Json::array();
      if (!fields["levels"].is_array())
        return MakeError(fmt::format("{}: object '{}' behaviour 'Levels' field 'levels' is not a list", file,
                                     t.index.nodes[static_cast<size_t>(n)].path));
      t.listNode = n;
      t.list = &fields["levels"];
      return t;
    }
  }
  return MakeError(fmt::format("{}: object '{}' has no Levels list on itself or above it", file, path));
}

// Compares resolved objects rather than text, so an entry written as a path matches a level given
// by "#id". Returns the first 0-based position or -1, and needs `t.list` set.
int ListedAt(const Target& t) {
  for (size_t i = 0; i < t.list->size(); ++i)
    if ((*t.list)[i].is_string() && t.index.Resolve((*t.list)[i].get<std::string>()) == t.node)
      return static_cast<int>(i);
  return -1;
}

Json ColorJson(const Color& c) { return Json::array({c.r, c.g, c.b, c.a}); }

}  // namespace

Result<std::string> ApplyLevelOp(Json& scene, LevelOp op, std::string_view ref, const std::string& file) {
  const bool needList = op == LevelOp::Add || op == LevelOp::Remove;
  auto found = FindTarget(scene, ref, file, needList);
  if (!found) return MakeError(found.error());
  Target& t = *found;
  const std::string path = t.index.nodes[static_cast<size_t>(t.node)].path;
  Json& fields = FieldsOf(*t.level);

  switch (op) {
    case LevelOp::Add: {
      if (ListedAt(t) >= 0) return fmt::format("'{}' is already listed", path);
      t.list->push_back(RefTo(t.index, t.node));
      std::string renamed = RenameListed(scene, t.index, *t.list);
      return fmt::format("'{}' added as level {}{}", path, t.list->size(), renamed);
    }
    case LevelOp::Remove: {
      int at = ListedAt(t);
      if (at < 0) return fmt::format("'{}' is not listed", path);
      // Erasing comes before renaming, so the removed level counts as unlisted and the later ones
      // are numbered by their new positions.
      t.list->erase(static_cast<size_t>(at));
      std::string renamed = RenameListed(scene, t.index, *t.list);
      return fmt::format("'{}' removed, {} levels left{}", path, t.list->size(), renamed);
    }
    case LevelOp::Toggle: {
      if (!fields.contains("level") || !fields["level"].is_string())
        return MakeError(fmt::format("{}: object '{}' behaviour 'Level' field 'level' (content root) is not set", file, path));
      int root = t.index.Resolve(fields["level"].get<std::string>());
      if (root < 0)
        return MakeError(fmt::format("{}: object '{}' behaviour 'Level' field 'level': no object '{}'", file, path,
                                     fields["level"].get<std::string>()));
      Json& obj = *t.index.nodes[static_cast<size_t>(root)].obj;
      // A missing or non-boolean "active" counts as active, so the first toggle of such an object
      // writes false and reports "inactive".
      bool active = !(obj.contains("active") && obj["active"].is_boolean() && !obj["active"].get<bool>());
      obj["active"] = !active;
      return fmt::format("'{}' content '{}' is now {}", path, t.index.nodes[static_cast<size_t>(root)].path,
                         active ? "inactive" : "active");
    }
    case LevelOp::Fetch: {
      const Json* render = nullptr;
      if (scene.contains("settings") && scene["settings"].is_object() && scene["settings"].contains("render"))
        render = &scene["settings"]["render"];
      // Stays empty when the scene sets no sky, and that empty value then overwrites the level's
      // earlier material. An inline sky is refused before either field is written.
      std::string sky;
      if (render && render->contains("sky") && !(*render)["sky"].is_null()) {
        if (!(*render)["sky"].is_string())
          return MakeError(file + ": settings.render.sky is an inline material; fetching needs a material file path");
        sky = (*render)["sky"].get<std::string>();
      }
      // The default fog colour of RenderSettings stands in when the scene names none; a colour
      // that is present is copied as it is.
      Json fog = ColorJson(RenderSettings{}.fogColor);
      if (render && render->contains("fog") && (*render)["fog"].is_object() && (*render)["fog"].contains("color"))
        fog = (*render)["fog"]["color"];
      fields["SkyboxMaterial"] = sky;
      fields["FogColor"] = fog;
      return fmt::format("'{}' now has sky '{}' and fog {}", path, sky, fog.dump());
    }
    case LevelOp::Clear:
      fields["SkyboxMaterial"] = "";
      fields["FogColor"] = Json::array({0, 0, 0, 0});
      return fmt::format("'{}' sky and fog cleared", path);
  }
  return MakeError("unknown level operation");
}

Result<std::vector<std::string>> ListLevels(const Json& scene, const std::string& file) {
  // MakeIndex needs mutable JSON, so the listing works on a copy, which has to live as long as the
  // index pointing into it.
  Json copy = scene;
  auto index = MakeIndex(copy, file);
  if (!index) return MakeError(index.error());
  std::vector<std::string> out;
  for (const Node& n : index->nodes) {
    Json* levels = FindBehaviour(*n.obj, "Levels");
    if (!levels || !levels->contains("fields") || !(*levels)["fields"].contains("levels")) continue;
    const Json& list = (*levels)["fields"]["levels"];
    if (!list.is_array()) continue;
    for (size_t i = 0; i < list.size(); ++i) {
      // An entry that is not a string is printed as raw JSON and marked missing, like a reference
      // that resolves to nothing. Numbering restarts at 1 for each list.
      std::string ref = list[i].is_string() ? list[i].get<std::string>() : list[i].dump();
      int at = list[i].is_string() ? index->Resolve(ref) : -1;
      out.push_back(fmt::format("{} {}{}", i + 1, at < 0 ? ref : index->nodes[static_cast<size_t>(at)].path,
                                at < 0 ? " (missing)" : ""));
    }
  }
  return out;
}

}  // namespace wyrm::tool
