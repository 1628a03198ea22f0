// A scene compiled at build time: its prototype (objects, behaviour types,
// field programs) written to a binary file in the build tree by the tool,
// so the game's first load reads no JSON. The JSON stays the only source:
// the file carries a key made of its sources' contents and the field layout
// of the types, and a load whose key differs, or whose file is missing or
// damaged, reads the JSON instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/scene/fwd.h"

namespace wyrm {

class AssetCache;
struct SceneDesc;
class ScenePrototype;

/// Fast 64-bit hash of bytes (not for hostile input: it detects change and
/// damage).
uint64_t HashBytes(const void* data, size_t size, uint64_t seed = 0);

/// Changes whenever a type is added, removed, renamed or changes size:
/// recorded programs are then not trusted.
uint64_t FieldLayoutKey(const TypeRegistry& types);

/// The key of a scene's sources as they are under `assets` now.
Result<uint64_t> SourcesKey(const AssetCache& assets, const std::vector<std::string>& sources, const TypeRegistry& types);

/// The compiled file's bytes for a scene that built (`proto.compiled`);
/// `sources` are its files, keyed as SourcesKey keys them.
Result<std::string> WriteCompiledScene(const SceneDesc& desc, const ScenePrototype& proto,
                                       const std::vector<std::string>& sources, uint64_t key);

/// Builds the scene at asset path `scene` in `world` (its services as the
/// game's, so Preload and Awake find them) and returns its compiled file.
Result<std::string> CompileScene(World& world, const std::string& scene);

struct CompiledScene {
  std::shared_ptr<SceneDesc> desc;  // no object trees: the prototype has all
  std::unique_ptr<ScenePrototype> proto;
};

/// What reading a compiled file gave: the scene, or why not (`stale`: it
/// is sound but its sources or types changed since).
struct CompiledRead {
  std::optional<CompiledScene> scene;
  bool stale = false;
  std::string error;
};
CompiledRead ReadCompiledScene(std::string_view bytes, const AssetCache& assets, const TypeRegistry& types);

/// Where the compiled file of the scene at asset path `scene` lives.
std::filesystem::path CompiledScenePath(const std::filesystem::path& dir, const std::string& scene);

}  // namespace wyrm
