// NavCrowd: agents walking on one navigation mesh, steered together (with
// avoidance) and stopped at their stopping distance. Detour stays inside
// nav_crowd.cpp. Agents are ids; the scene layer maps them to behaviours.
#pragma once

#include <limits>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/result.h"
#include "engine/nav/nav_mesh.h"

namespace wyrm {

struct NavAgentParams {
  float radius = 0.5f;
  float height = 2.f;
  float speed = 3.5f;
  float acceleration = 8.f;
  float stoppingDistance = 0.f;
};

class NavCrowd {
 public:
  static constexpr float kUnknown = std::numeric_limits<float>::infinity();

  explicit NavCrowd(int maxAgents = 1024, float maxAgentRadius = 2.f);
  ~NavCrowd();
  NavCrowd(const NavCrowd&) = delete;
  NavCrowd& operator=(const NavCrowd&) = delete;

  /// Uses `data` from now on; agents are dropped (add them again).
  Status SetMesh(std::shared_ptr<const NavMeshData> data);
  bool hasMesh() const;
  const std::shared_ptr<const NavMeshData>& mesh() const { return _data; }

  /// Nearest point on the mesh within `radius` of `p` (measured in full 3D).
  Result<Vec3> SamplePosition(Vec3 p, float radius) const;

  /// Snaps `position` onto the mesh within `snapRadius`, or fails saying how
  /// far the mesh is.
  Result<int> AddAgent(Vec3 position, const NavAgentParams& params, float snapRadius);
  void RemoveAgent(int agent);
  Status SetParams(int agent, const NavAgentParams& params);
  /// False when no mesh is near the destination.
  bool SetDestination(int agent, Vec3 destination);
  void ResetPath(int agent);
  void SetStopped(int agent, bool stopped);

  void Update(float dt);

  Vec3 position(int agent) const;
  Vec3 velocity(int agent) const;
  bool pathPending(int agent) const;
  bool hasPath(int agent) const;
  bool isStopped(int agent) const;
  /// Along the path; kUnknown while the path is pending, 0 without a destination.
  float remainingDistance(int agent) const;
  /// remainingDistance(agent) <= distance, without measuring a path that
  /// is farther than that in a straight line (a walker checking arrival).
  bool remainingWithin(int agent, float distance) const;
  Vec3 destination(int agent) const;
  int agentCount() const;
  /// The library crowd, for benchmarks that compare against it.
  void* nativeCrowd() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
  std::shared_ptr<const NavMeshData> _data;
};

}  // namespace wyrm
