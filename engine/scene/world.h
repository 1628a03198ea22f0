// World: one running game — its scenes, objects, services and clock. There
// is no global mutable engine state, so tests make as many Worlds as they
// like, in parallel threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/frame_arena.h"
#include "engine/core/id_pool.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/result.h"
#include "engine/core/time.h"
#include "engine/scene/assets.h"
#include "engine/scene/event.h"
#include "engine/scene/game_object.h"
#include "engine/scene/routine.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/system.h"
#include "engine/scene/type_info.h"

namespace wyrm {

struct ObjectDesc;
struct SceneDesc;
class TemplateLibrary;
class ScenePrototype;

struct WorldDesc {
  uint64_t seed = 1;
  /// Types scene files may name; must outlive the World.
  const TypeRegistry* types = nullptr;
  std::filesystem::path assetRoot;
  bool headless = true;
  /// Most fixed steps one frame may run; time beyond is dropped.
  int maxFixedStepsPerFrame = 8;
  /// Real-time source (the window loop, frame limiters); null: the machine's.
  std::shared_ptr<Clock> clock;
};

/// Where one frame's time went, in seconds, when profiling is on (off, each
/// timed part costs one branch). Cleared at the start of every Step.
struct FrameProfile {
  bool enabled = false;
  double behaviours = 0;  ///< Start, FixedUpdate, Update, LateUpdate
  double routines = 0;
  double settle = 0;      ///< destroys, scene switches, list compaction
  /// One entry per system in frame order: every hook of that system.
  std::vector<std::pair<const System*, double>> systems;
};

class World {
 public:
  explicit World(const WorldDesc& desc = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Time& time() { return _time; }
  const Time& time() const { return _time; }
  Random& random() { return _random; }
  /// Scratch memory for vectors used within one call; see FrameArena. Reset
  /// at the start of every frame.
  FrameArena& frameArena() { return _frameArena; }
  /// Real time and sleeping; see Clock.
  Clock& clock() { return *_clock; }
  /// Records that real time jumped past the frame loop just now (see
  /// Time::realTimeBreaks).
  void MarkRealTimeBreak() {
    ++_time.realTimeBreaks;
    _time.realTimeBreakAt = _clock->Now();
  }
  Log& log() { return _log; }
  AssetCache& assets() { return _assets; }
  TemplateLibrary& templates() { return *_templates; }
  SceneManager& scenes() { return _scenes; }
  RoutineScheduler& routines() { return _routines; }
  const TypeRegistry& types() const { return *_types; }
  bool headless() const { return _headless; }
  uint64_t seed() const { return _seed; }

  // Objects.
  GameObject& CreateObject(std::string name, Transform* parent = nullptr);
  /// Copies a template into the active scene. Errors name file, object,
  /// behaviour and field.
  Result<GameObject*> Instantiate(const std::string& templatePath, Transform* parent = nullptr);
  Result<GameObject*> Instantiate(const std::string& templatePath, Vec3 position, Quat rotation,
                                  Transform* parent = nullptr);
  /// Builds objects from a parsed tree (scene loads, templates made in code).
  Result<std::vector<GameObject*>> Build(const std::vector<ObjectDesc>& roots, Transform* parent,
                                         uint32_t sceneId);
  /// A root placed other than where its file puts it.
  struct RootPose {
    Vec3 position;
    Quat rotation;
  };
  /// Builds from a tree's compiled form: reads its JSON the first time and
  /// replays what it read on every later build (scene loads, templates).
  /// `rebuild`: see SceneRebuild.
  Result<std::vector<GameObject*>> Build(ScenePrototype& proto, Transform* parent, uint32_t sceneId,
                                         const RootPose* pose = nullptr, SceneRebuild* rebuild = nullptr);
  /// For a Preload that hands work elsewhere (meshes built on workers):
  /// `finish` runs once every behaviour of the build under way has been
  /// preloaded, before any of them wakes. Only while preloading().
  void AfterPreloads(std::function<void()> finish) { _afterPreloads.push_back(std::move(finish)); }
  bool preloading() const { return _preloading > 0; }
  /// Deferred to the end of the frame (or `delay` seconds of game time);
  /// the object and its descendants count as absent at once.
  void Destroy(GameObject& object, float delay = 0);
  void Destroy(Behaviour& behaviour, float delay = 0);
  /// Moves a root object (and its subtree) out of the active scene.
  void DontDestroyOnLoad(GameObject& object);

  const std::vector<GameObject*>& roots() const { return _roots; }
  /// Object by path from a root ("Root/Child"); active or not.
  GameObject* Find(std::string_view path) const;
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    for (GameObject* r : _roots)
      if (T* t = r->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  void FindObjectsOfType(std::vector<T*>& out, bool includeInactive = false) const {
    for (GameObject* r : _roots) r->GetComponentsInChildren<T>(out, includeInactive);
  }
  size_t objectCount() const { return _liveObjects; }
  /// Objects and behaviours made, first woken or freed so far: a frame that
  /// leaves it alone changed no structure (benchmarks and tests tell such
  /// frames apart).
  uint64_t structuralChanges() const { return _structuralChanges; }

  /// Per-World persistent area: one T, made on first use, kept until the
  /// World ends (survives scene loads). Class-level game state lives here.
  template <class T>
  T& Persistent() {
    auto& slot = _persistent[std::type_index(typeid(T))];
    if (!slot) slot = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
    return *static_cast<T*>(slot.get());
  }

  // Services: owned engine objects found by type.
  template <class T>
  T& AddService(std::unique_ptr<T> service) {
    T& ref = *service;
    _services[std::type_index(typeid(T))] =
        std::shared_ptr<void>(service.release(), [](void* p) { delete static_cast<T*>(p); });
    _serviceOrder.push_back(std::type_index(typeid(T)));
    return ref;
  }
  template <class T>
  T* FindService() const {
    auto it = _services.find(std::type_index(typeid(T)));
    return it == _services.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  /// Frame hooks; not owned (a service usually registers itself).
  void AddSystem(System& system);
  void RemoveSystem(System& system);

  /// One frame of `realDelta` seconds, in the fixed frame order.
  void Step(float realDelta);
  void StepFrames(int frames, float realDelta = 1.f / 60.f) {
    for (int i = 0; i < frames; ++i) Step(realDelta);
  }
  /// Hash of every live object's name, active flag, transform and field values.
  uint64_t StateHash() const;
  /// Asks the app to end once this frame is done (the back key): its loop
  /// stops and it shuts down the way it does at any other exit, saving.
  void Quit() { _quitRequested = true; }
  bool quitRequested() const { return _quitRequested; }
  /// The app lost (false) or got back (true) the player's attention: window
  /// focus, a phone sending the app to the background. Raised as
  /// `focusChanged` at the start of the next Step, inside a frame; a loss
  /// and return between two frames are both raised, in order.
  void SetFocused(bool focused);
  bool focused() const { return _focused; }
  Event<bool> focusChanged;
  /// The last frame's profile; set `enabled` to collect it (benchmarks).
  FrameProfile& profile() { return _profile; }

  // Used by the scene layer's own types.
  GameObject* ResolveObject(ObjectHandle h) const {
    GameObject* o = _objectIds.alive(h) ? _objects[h.index].get() : nullptr;
    return o && !o->_destroyed ? o : nullptr;
  }
  Behaviour* ResolveBehaviour(BehaviourHandle h) const {
    Behaviour* b = _behaviourIds.alive(h) ? _behaviours[h.index] : nullptr;
    return b && !b->_destroyed ? b : nullptr;
  }
  /// Where a live handle's object is, found without reading it (it may be
  /// marked destroyed): only to ask for its memory ahead of a loop that will.
  const GameObject* PeekObject(ObjectHandle h) const { return _objectIds.alive(h) ? _objects[h.index].get() : nullptr; }
  /// Number of behaviours in each update list (tests, benchmarks).
  size_t updateListSize() const;
  /// Where behaviours of `type` are allocated.
  BehaviourPool& PoolFor(const TypeInfo& type);

 private:
  friend class GameObject;
  friend class Behaviour;
  friend class Transform;
  friend class SceneManager;

  enum Phase { kFixed = 0, kUpdate = 1, kLate = 2 };
  struct Bucket {
    const TypeInfo* type = nullptr;
    std::vector<Behaviour*> items;
    size_t holes = 0;
    size_t instances = 0;  // behaviours of the type in the world, live or not
  };
  struct DelayedDestroy {
    double time;
    ObjectHandle object;
    BehaviourHandle behaviour;
  };

  GameObject& NewObject(std::string_view name, Transform* parent, uint32_t sceneId, bool constructing);
  Result<GameObject*> InstantiateTemplate(const std::string& templatePath, Transform* parent, const RootPose* pose);
  void RegisterBehaviour(Behaviour& b);
  void Activate(GameObject& o);    // runs Awake/OnEnable down a subtree that became active
  void Deactivate(GameObject& o);  // runs OnDisable down a subtree that became inactive
  void UpdateHierarchyActive(GameObject& o, bool parentActive, ScratchVector<GameObject*>& changed);
  void BehaviourBecameLive(Behaviour& b);
  void BehaviourLeftLive(Behaviour& b);
  void AddToLists(Behaviour& b);
  void RemoveFromLists(Behaviour& b);
  Bucket& BucketOf(int phase, const TypeInfo& type);
  /// Counts a behaviour made (+1) or gone (-1) in its type's lists, which
  /// keep room for every one: one first enabled mid-level never grows them.
  void CountInLists(const TypeInfo& type, int change);
  void FlushStarts();
  void RunPhase(Phase phase);
  void Settle();
  void DestroyNow(GameObject& o);
  void DestroyBehaviourNow(Behaviour& b);
  void FreeObject(GameObject& o);
  void MarkDestroyed(GameObject& o);
  void AddRoot(GameObject& o);
  void RemoveRoot(GameObject& o);
  void UnloadScene(uint32_t sceneId);
  /// Takes out of scene `sceneId` (before it unloads) each largest subtree
  /// of the build `rebuild.built` recorded that nothing woke or changed
  /// through the engine since, and whose references stay inside it; fills
  /// `rebuild.kept`.
  void KeepAsBuilt(const ScenePrototype& proto, uint32_t sceneId, SceneRebuild& rebuild);
  bool AsBuilt(const ScenePrototype& proto, uint32_t index, uint32_t sceneId, const SceneRebuild& rebuild) const;
  /// Puts the kept subtree at prototype object `root` (as the last build
  /// left it) into this build: its scene, new handles in its slots (into
  /// `now`), its objects onto `built`.
  void RenewKept(const ScenePrototype& proto, uint32_t root, uint32_t sceneId, const SceneRebuild& rebuild,
                 BuiltHandles& now, std::vector<GameObject*>& built);
  void SortSystems();

  // First, so it outlives every behaviour.
  std::unordered_map<const TypeInfo*, std::unique_ptr<BehaviourPool>> _pools;
  Time _time;
  std::shared_ptr<Clock> _clock;
  Random _random;
  FrameArena _frameArena;
  Log _log;
  AssetCache _assets;
  const TypeRegistry* _types;
  std::unique_ptr<TemplateLibrary> _templates;  // behind a pointer: keeps JSON out of this header
  RoutineScheduler _routines;
  SceneManager _scenes;
  bool _headless;
  uint64_t _seed;
  int _maxFixedSteps;
  bool _focused = true;
  bool _focusLostPending = false;
  bool _focusGainedPending = false;
  double _accumulator = 0;
  bool _quitRequested = false;

  IdPool<ObjectHandle> _objectIds;
  // By id index. A freed object keeps its slot (and its lists' room) for
  // the next object given that index.
  std::vector<std::unique_ptr<GameObject>> _objects;
  IdPool<BehaviourHandle> _behaviourIds;
  std::vector<Behaviour*> _behaviours;  // by id index
  std::vector<GameObject*> _roots;
  size_t _liveObjects = 0;
  uint64_t _structuralChanges = 0;

  std::vector<Bucket> _lists[3];
  std::vector<BehaviourHandle> _startQueue;
  std::vector<BehaviourHandle> _startScratch;
  std::vector<ObjectHandle> _destroyQueue;
  std::vector<BehaviourHandle> _destroyBehaviourQueue;  // single behaviours
  std::vector<DelayedDestroy> _delayed;
  bool _listsDirty = false;

  std::vector<System*> _systems;
  int _preloading = 0;  // builds in their Preload pass (one inside another's Preload counts too)
  std::vector<std::function<void()>> _afterPreloads;
  FrameProfile _profile;
  std::unordered_map<std::type_index, std::shared_ptr<void>> _persistent;
  std::unordered_map<std::type_index, std::shared_ptr<void>> _services;
  std::vector<std::type_index> _serviceOrder;
  static const TypeRegistry& EmptyRegistry();
};

}  // namespace wyrm
