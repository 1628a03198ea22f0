/*
 * Keeps the build list and switches the world from one scene to another. An asynchronous request
 * parses its file at once but parks the result in `_pending`, which CompletePending hands to
 * Switch in a later frame; the direct loads call Switch straight away. Switch unloads the active
 * scene, builds the new one under a fresh id and tells the systems. When the same scene is loaded
 * again, `_rebuild` carries over what can be reused from its last build.
 */
#include "engine/scene/scene_manager.h"

#include <fmt/format.h>

#include "engine/scene/world.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/scene_prototype.h"

namespace wyrm {

// The list is gathered in a local and moved in last, so a failure leaves the former list in force.
Status SceneManager::LoadBuildList(const std::string& path) {
  auto text = _world.assets().ReadText(path);
  if (!text) return MakeError(text.error());
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text.value());
  } catch (const nlohmann::json::parse_error& e) {
    return MakeError(fmt::format("{}: malformed JSON: {}", path, e.what()));
  }
  if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array())
    return MakeError(path + ": expected {\"scenes\": [\"scenes/a.json\", ...]}");
  std::vector<std::string> list;
  for (auto& s : j["scenes"]) {
    if (!s.is_string()) return MakeError(path + ": \"scenes\" must list scene file paths");
    list.push_back(s.get<std::string>());
  }
  _build = std::move(list);
  return {};
}

// A request that fails leaves an earlier pending one in place, since that is replaced only once
// the new file has loaded.
std::shared_ptr<const SceneLoad> SceneManager::LoadSceneAsync(int buildIndex) {
  auto op = std::make_shared<SceneLoad>();
  op->buildIndex = buildIndex;
  auto fail = [&](std::string message) {
    _world.log().Error("scene load failed: {}", message);
    op->error = std::move(message);
    op->isDone = true;
    return op;
  };
  if (buildIndex < 0 || buildIndex >= static_cast<int>(_build.size()))
    return fail(fmt::format("build index {} is outside the build list ({} scenes)", buildIndex, _build.size()));
  auto desc = _world.templates().LoadScene(_build[static_cast<size_t>(buildIndex)]);
  if (!desc) return fail(desc.error());
  if (_pending) {
    _pending->op->error = "replaced by a later scene load";
    _pending->op->isDone = true;
  }
  _pending = std::make_unique<Pending>();
  _pending->op = op;
  _pending->desc = desc.value();
  _pending->requestFrame = _world.time().frameCount;
  _world.MarkRealTimeBreak();  // parsing held the main thread
  return op;
}

// A request made in frame 10 completes in frame 11 at the soonest. `_pending` is emptied before
// Switch, so a load requested during the switch gets a slot of its own.
void SceneManager::CompletePending() {
  if (!_pending || _world.time().frameCount <= _pending->requestFrame) return;
  auto p = std::move(_pending);
  Status s = Switch(p->desc, p->op->buildIndex);
  if (!s) p->op->error = s.error();
  p->op->isDone = true;
}

Status SceneManager::LoadScene(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(_build.size()))
    return MakeError(fmt::format("build index {} is outside the build list ({} scenes)", buildIndex, _build.size()));
  auto desc = _world.templates().LoadScene(_build[static_cast<size_t>(buildIndex)]);
  if (!desc) return MakeError(desc.error());
  return Switch(desc.value(), buildIndex);
}

Status SceneManager::LoadSceneFile(const std::string& path) {
  auto desc = _world.templates().LoadScene(path);
  if (!desc) return MakeError(desc.error());
  int index = -1;
  // A path listed twice yields its last index, and one not listed yields -1.
  for (size_t i = 0; i < _build.size(); ++i)
    if (_build[i] == path) index = static_cast<int>(i);
  return Switch(desc.value(), index);
}

Status SceneManager::Switch(std::shared_ptr<const SceneDesc> desc, int buildIndex) {
  struct BreakAtEnd {  // building held the main thread, however it ends
    World& w;
    ~BreakAtEnd() { w.MarkRealTimeBreak(); }
  } breakAtEnd{_world};
  ScenePrototype& proto = _world.templates().PrototypeOf(*desc);
  // The same scene again (the next level): what nothing touched stays.
  if (_keepAsBuilt && desc == _activeDesc && _rebuildOf == &proto) _world.KeepAsBuilt(proto, _activeSceneId, _rebuild);
  else _rebuild = {};
  _rebuildOf = &proto;
  // Must follow KeepAsBuilt, which needs the old scene's objects while they still exist.
  _world.UnloadScene(_activeSceneId);
  ++_activeSceneId;
  _activeIndex = buildIndex;
  _activeFile = desc->file;
  _activeDesc = desc;
  auto made = _world.Build(proto, nullptr, _activeSceneId, nullptr, &_rebuild);
  _rebuild.kept.clear();
  if (!made && proto.fromFile) {
    // The compiled file no longer fits the types: the JSON is the source.
    _rebuild = {};
    _rebuildOf = nullptr;
    _world.log().Warn("scene '{}': its compiled form did not build ({}); reading its JSON", desc->file, made.error());
    // This destroys `proto`, so nothing below may use it. The library now reads this path from
    // JSON, and the second Switch advances the scene id once more.
    _world.templates().RefuseCompiled(*desc);
    auto json = _world.templates().LoadScene(desc->file);
    if (!json) return MakeError(json.error());
    return Switch(json.value(), buildIndex);
  }
  if (!made) {
    _rebuild = {};  // nothing of a failed build is kept
    _rebuildOf = nullptr;
    _world.log().Error("scene '{}' could not be built:\n{}", desc->file, made.error());
    return MakeError(made.error());
  }
  // Reached only after a successful build; when the JSON fallback ran, the inner Switch makes
  // these calls and the outer one does not.
  for (size_t i = 0; i < _world._systems.size(); ++i) _world._systems[i]->OnSceneLoaded(_world, *desc);
  return {};
}

}  // namespace wyrm
