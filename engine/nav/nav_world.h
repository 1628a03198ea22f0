// NavWorld: the World's navigation service. Holds the meshes levels add
// (the last one added is the one agents walk on), a cache of built meshes by
// content hash, and moves NavMeshAgents after Update, before animation.
// Also the behaviours: NavMeshSource marks an object's box and mesh
// colliders as walkable geometry; NavMeshSurface builds and adds the mesh of
// the sources below it while it is enabled; NavMeshAgent walks on it.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/nav/nav_crowd.h"
#include "engine/nav/nav_mesh.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/system.h"

namespace wyrm {

class NavMeshAgent;

struct NavMeshInstance {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const NavMeshInstance&) const = default;
};

class NavWorld final : public System {
 public:
  /// Before the animators (50), after Update and routines.
  static constexpr int kOrder = 40;
  static NavWorld& Install(World& world);
  static NavWorld* Find(World& world);

  explicit NavWorld(World& world);
  ~NavWorld() override;
  int order() const override { return kOrder; }
  void OnAnimate(World& world, float dt) override;

  /// Builds (or takes from the cache) the mesh of `geometry`.
  Result<std::shared_ptr<const NavMeshData>> Build(const NavGeometry& geometry, const NavAgentSettings& settings);
  /// Reads agent settings from an asset path (errors name the file).
  Result<NavAgentSettings> LoadSettings(const std::string& path);
  /// Builds (or takes from the cache) the mesh of the active NavMeshSources
  /// at and below `root`, with the agent settings at `settingsPath`.
  Result<std::shared_ptr<const NavMeshData>> BuildBelow(GameObject& root, const std::string& settingsPath);
  /// Starts building, on a thread of the nav world's own, the mesh that
  /// `BuildBelow(root, …)` would build once `root` is switched on (its
  /// sources as they stand now, `root`'s own active flag aside), so that
  /// switching a level on later only takes it. A mesh whose sources changed
  /// in between is built again there: only equal content is taken.
  Status BuildAhead(GameObject& root, const std::string& settingsPath);
  /// Waits until every mesh asked for ahead is built (tests, benchmarks).
  void FinishBuildingAhead();
  /// Meshes built so far, here or ahead.
  int buildCount() const { return _builds; }
  /// Meshes that were taken from those built ahead.
  int takenFromAhead() const { return _takenFromAhead; }

  NavMeshInstance Add(std::shared_ptr<const NavMeshData> data);
  void Remove(NavMeshInstance instance);
  NavCrowd& crowd() { return _crowd; }

  void Register(NavMeshAgent& agent);
  void Unregister(NavMeshAgent& agent);

 private:
  void UseLatest();
  void PrefetchAgent(size_t i) const;
  /// The agent settings at `settingsPath`, and the geometry of the sources
  /// at and below `root` into `out`: the active ones, or (`asIfActive`)
  /// those that would be active were `root` switched on.
  Result<NavAgentSettings> Gather(GameObject& root, const std::string& settingsPath, bool asIfActive, NavGeometry& out);
  World& _world;
  NavCrowd _crowd;
  std::map<uint64_t, std::shared_ptr<const NavMeshData>> _cache;
  class Ahead;
  std::unique_ptr<Ahead> _ahead;
  int _takenFromAhead = 0;
  std::vector<std::pair<NavMeshInstance, std::shared_ptr<const NavMeshData>>> _instances;
  std::vector<NavMeshAgent*> _agents;
  uint32_t _nextInstance = 1;
  int _builds = 0;
};

class NavMeshSource : public Behaviour {
  WYRM_BEHAVIOUR(NavMeshSource, Behaviour)

 public:
  /// Adds this object's box and mesh colliders (world space) to `out`.
  void Collect(NavGeometry& out) const;
};

class NavMeshSurface : public Behaviour {
  WYRM_BEHAVIOUR(NavMeshSurface, Behaviour)

 public:
  void Fields(FieldVisitor& v) override { v.Field("agentSettings", agentSettings, "nav/agent.json"); }
  void OnEnable() override;
  void OnDisable() override;
  NavMeshInstance instance() const { return _instance; }
  const std::shared_ptr<const NavMeshData>& data() const { return _data; }

  std::string agentSettings = "nav/agent.json";

 private:
  NavMeshInstance _instance;
  std::shared_ptr<const NavMeshData> _data;
};

class NavMeshAgent : public Behaviour {
  WYRM_BEHAVIOUR(NavMeshAgent, Behaviour)

 public:
  void Fields(FieldVisitor& v) override {
    v.Field("speed", speed, 3.5f);
    v.Field("angularSpeed", angularSpeed, 120.f);
    v.Field("acceleration", acceleration, 8.f);
    v.Field("stoppingDistance", stoppingDistance, 0.f);
    v.Field("radius", radius, 0.5f);
    v.Field("height", height, 2.f);
    v.Field("snapRadius", snapRadius, 2.f);
    v.Field("updatePosition", updatePosition, true);
    v.Field("updateRotation", updateRotation, true);
  }
  void OnEnable() override;
  void OnDisable() override;

  /// False (with a log line naming the object) when the agent is not on a
  /// mesh or the destination is not near one.
  bool SetDestination(Vec3 target);
  Vec3 destination() const;
  void ResetPath();
  bool pathPending() const;
  bool hasPath() const;
  /// Infinite while the path is unknown.
  float remainingDistance() const;
  /// remainingDistance() <= distance, measured only when it may be.
  bool remainingWithin(float distance) const;
  Vec3 velocity() const;
  bool isStopped() const;
  void SetStopped(bool stopped);
  /// Moves the agent to `position` (snapped onto the mesh); false if off it.
  bool Warp(Vec3 position);
  bool isOnNavMesh() const { return _agent >= 0; }
  /// Where the agent is on the mesh (also when updatePosition is off).
  Vec3 nextPosition() const;
  /// Pushes changed speed, acceleration, radius or stopping distance.
  void ApplyParams();

  float speed = 3.5f;
  float angularSpeed = 120.f;  ///< degrees per second
  float acceleration = 8.f;
  float stoppingDistance = 0.f;
  float radius = 0.5f;
  float height = 2.f;
  float snapRadius = 2.f;
  bool updatePosition = true;
  bool updateRotation = true;

 private:
  friend class NavWorld;
  NavAgentParams Params() const;
  bool Place(Vec3 position);
  NavCrowd* crowd() const;
  // Its world's nav service while registered there: a soldier's mover asks
  // its agent several things every frame, each once a service lookup.
  NavWorld* _nav = nullptr;
  int _agent = -1;
  uint32_t _version = 0;
  Vec3 _placed{0};
  // Where the transform stood in the world once placed there (under a
  // parent, a hair off _placed).
  Vec3 _placedWorld{0};
};

/// Adds NavMeshSource, NavMeshSurface and NavMeshAgent to a type registry.
void RegisterNavTypes(TypeRegistry& registry);

}  // namespace wyrm
