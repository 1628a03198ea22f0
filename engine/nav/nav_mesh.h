// Navigation mesh data: built once from walkable geometry with agent
// settings, kept immutable and shared (cached by a hash of its content).
// Recast stays inside nav_mesh.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/result.h"

namespace wyrm {

/// Agent size and reach the mesh is built for (a designer asset, e.g.
/// assets/nav/agent.json).
struct NavAgentSettings {
  float radius = 0.5f;
  float height = 2.f;
  float maxClimb = 0.4f;   ///< step height
  float maxSlope = 45.f;   ///< degrees
  float cellSize = 0.2f;   ///< horizontal voxel size
  float cellHeight = 0.1f;
  /// Errors name the file and the field.
  static Result<NavAgentSettings> Parse(std::string_view json, const std::string& file);
  Status Validate() const;
};

/// World-space triangles; a triangle is walkable when it faces up (+Y,
/// counter-clockwise seen from above) within the slope limit.
struct NavGeometry {
  std::vector<Vec3> vertices;
  std::vector<uint32_t> indices;
  void AddBox(const Mat4& localToWorld, Vec3 center, Vec3 size);
  void AddMesh(const Mat4& localToWorld, const std::vector<Vec3>& verts, const std::vector<uint32_t>& tris);
};

class NavMeshData {
 public:
  /// Detour tile data; copied into each mesh that uses it.
  const std::vector<uint8_t>& bytes() const { return _bytes; }
  const NavAgentSettings& settings() const { return _settings; }
  uint64_t contentHash() const { return _hash; }
  int polygonCount() const { return _polys; }
  Vec3 boundsMin() const { return _bmin; }
  Vec3 boundsMax() const { return _bmax; }

 private:
  friend Result<std::shared_ptr<const NavMeshData>> BuildNavMesh(const NavGeometry&, const NavAgentSettings&);
  std::vector<uint8_t> _bytes;
  NavAgentSettings _settings;
  uint64_t _hash = 0;
  int _polys = 0;
  Vec3 _bmin{0}, _bmax{0};
};

/// Hash of the geometry and the settings: equal hashes build equal meshes.
uint64_t NavContentHash(const NavGeometry& geometry, const NavAgentSettings& settings);

/// Errors for empty or degenerate geometry, bad settings, or geometry with
/// no walkable surface for the agent.
Result<std::shared_ptr<const NavMeshData>> BuildNavMesh(const NavGeometry& geometry, const NavAgentSettings& settings);

}  // namespace wyrm
