// Scenes by build index: an ordered list of scene files (assets/build.json),
// loaded asynchronously (requested now, switched at the end of a later
// frame). Objects marked persistent survive the switch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/result.h"
#include "engine/scene/built_handles.h"
#include "engine/scene/fwd.h"
#include "engine/scene/handle.h"

namespace wyrm {

struct SceneDesc;
class ScenePrototype;

/// A scene built again from the prototype it was built from last: the
/// subtrees of that build still as it left them (`kept`, by prototype index
/// of their roots, in order) go into the new build instead of copies, and
/// `built` receives every object's and behaviour's handle for the next time
/// (empty when that build cannot be kept from).
struct SceneRebuild {
  std::vector<std::pair<uint32_t, GameObject*>> kept;
  BuiltHandles built;
  /// The same build's objects; only where `built` still names them are
  /// they those objects (a freed object's memory waits for reuse).
  std::vector<GameObject*> objects;
  size_t keptObjects = 0;  // by the last build
};

struct SceneLoad {
  bool isDone = false;
  std::string error;  ///< set when the load failed (the old scene stays)
  int buildIndex = -1;
};

class SceneManager {
 public:
  explicit SceneManager(World& world) : _world(world) {}

  /// Reads {"scenes": ["scenes/a.json", ...]} from the asset root.
  Status LoadBuildList(const std::string& path = "build.json");
  void SetBuildList(std::vector<std::string> scenes) { _build = std::move(scenes); }
  const std::vector<std::string>& buildList() const { return _build; }

  /// Requests a load; it completes at the end of the next frame. A bad
  /// index or file fails the operation (error set, isDone true) and the
  /// current scene stays.
  std::shared_ptr<const SceneLoad> LoadSceneAsync(int buildIndex);
  /// Loads now (start-up, tests).
  Status LoadScene(int buildIndex);
  /// Loads a scene file that is not in the build list (showcase, fixtures).
  Status LoadSceneFile(const std::string& path);

  int activeBuildIndex() const { return _activeIndex; }
  const std::string& activeSceneFile() const { return _activeFile; }
  uint32_t activeSceneId() const { return _activeSceneId; }
  const SceneDesc* activeSceneDesc() const { return _activeDesc.get(); }
  bool loadPending() const { return _pending != nullptr; }

  /// Off: a load of the scene already active builds all of it again, as
  /// any other load does (to compare against).
  void SetKeepAsBuilt(bool keep) { _keepAsBuilt = keep; }
  /// Objects the last load kept from the one before.
  size_t keptObjects() const { return _rebuild.keptObjects; }

  /// World calls this where scene loads complete (frame end).
  void CompletePending();

 private:
  Status Switch(std::shared_ptr<const SceneDesc> desc, int buildIndex);
  World& _world;
  std::vector<std::string> _build;
  int _activeIndex = -1;
  std::string _activeFile;
  uint32_t _activeSceneId = 1;
  std::shared_ptr<const SceneDesc> _activeDesc;
  struct Pending {
    std::shared_ptr<SceneLoad> op;
    std::shared_ptr<const SceneDesc> desc;
    int64_t requestFrame = 0;
  };
  std::unique_ptr<Pending> _pending;
  // The active scene's last build, for the next load of the same scene.
  SceneRebuild _rebuild;
  const ScenePrototype* _rebuildOf = nullptr;
  bool _keepAsBuilt = true;
};

}  // namespace wyrm
