// Scene and template files (JSON): an object tree with names, tags, layers,
// active flags, transforms and behaviours with their designer fields.
// Parsing checks the structure and type names; field values are checked when
// the objects are built. Every error names file, object path, behaviour and
// field.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/result.h"
#include "engine/scene/fwd.h"
#include "engine/scene/scene_prototype.h"

namespace wyrm {

class Log;

// Limits that keep a hostile or careless file from exhausting the stack or
// the memory; each is checked before the work it bounds.
/// Arrays and objects nested in one JSON file.
inline constexpr int kMaxJsonDepth = 1024;
/// Objects under objects, template contents included.
inline constexpr int kMaxObjectDepth = 256;
/// Templates placed inside templates.
inline constexpr int kMaxTemplateDepth = 32;
/// Objects one scene, template or instantiation may make.
inline constexpr size_t kMaxObjectsPerLoad = 100000;
/// Largest magnitude a number in a file may have (positions, sizes, times).
inline constexpr double kWorldBound = 1e6;
inline bool WithinWorldBound(double v) { return v >= -kWorldBound && v <= kWorldBound; }  // false for NaN
/// The error text for a number outside the world bound.
std::string BeyondWorldBound(double v);
/// An error naming `file` and the line when JSON `text` nests deeper than
/// kMaxJsonDepth; checked before parsing, since walking deep values recurses.
Status CheckJsonDepth(std::string_view text, const std::string& file);

struct BehaviourDesc {
  const TypeInfo* type = nullptr;
  /// "enabled": false places it switched off (no OnEnable, no updates)
  /// until code enables it.
  bool enabled = true;
  nlohmann::json fields = nlohmann::json::object();
  int fieldScope = 0;
  /// Values set by a template instance; references resolve in its file.
  nlohmann::json overrides;
  int overrideScope = -1;
};

struct ObjectDesc {
  std::string name;
  std::string tag = "Untagged";
  std::string id;
  int layer = 0;
  bool active = true;
  Vec3 position{0};
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1};
  std::vector<BehaviourDesc> behaviours;
  std::vector<ObjectDesc> children;
  /// Reference namespace this node was written in and its path there.
  int scope = 0;
  std::string scopePath;
  /// A template instance root is also known in the file that placed it.
  int outerScope = -1;
  std::string outerPath;
  std::string outerId;
  std::string file;
};

struct SceneDesc {
  std::string file;
  std::vector<ObjectDesc> roots;
  /// Per-scene settings other modules read (e.g. "render": sky and fog).
  nlohmann::json settings = nlohmann::json::object();
  int scopeCount = 1;
  size_t objectCount = 0;
  /// Levels of objects under the roots (a lone root is 1).
  int depth = 0;
  /// Every file it was made of: its own and each template it places,
  /// however deep, sorted.
  std::vector<std::string> sources;
};

/// Parses and caches templates for one World; detects templates that
/// contain themselves.
class TemplateLibrary {
 public:
  TemplateLibrary(AssetCache& assets, const TypeRegistry& types) : _assets(assets), _types(types) {}
  Result<std::shared_ptr<const SceneDesc>> Get(const std::string& path);
  Result<SceneDesc> ParseScene(std::string_view text, const std::string& file);
  /// Parsed once per World and then shared (scene reloads parse nothing).
  Result<std::shared_ptr<const SceneDesc>> LoadScene(const std::string& path);
  /// The compiled form of a tree this library returned, made once.
  ScenePrototype& PrototypeOf(const SceneDesc& desc);
  /// Scenes are read from their compiled files under `dir` (written by the
  /// tool at build time) when these match their sources; otherwise, and
  /// with no `dir`, from their JSON. What is wrong with a file is logged.
  void SetCompiledDir(std::filesystem::path dir, Log* log);
  /// A scene read from its compiled file that could not be built: it is
  /// forgotten and read from its JSON from now on.
  void RefuseCompiled(const SceneDesc& desc);
  /// Prototypes made from now on record what a compiled file needs.
  void SetKeepElements(bool keep) { _keepElements = keep; }

 private:
  friend struct SceneParser;
  Result<std::shared_ptr<const SceneDesc>> GetNested(const std::string& path, std::vector<std::string>& stack);
  AssetCache& _assets;
  const TypeRegistry& _types;
  std::map<std::string, std::shared_ptr<const SceneDesc>> _cache;
  std::map<std::string, std::shared_ptr<const SceneDesc>> _scenes;
  /// Templates that failed during the current top-level load: each fails
  /// once, not once per instance (nested instances multiply).
  std::map<std::string, std::string> _failed;
  std::unordered_map<const SceneDesc*, std::unique_ptr<ScenePrototype>> _prototypes;
  std::filesystem::path _compiledDir;
  Log* _log = nullptr;
  std::set<std::string> _refused;
  bool _keepElements = false;
};

}  // namespace wyrm
