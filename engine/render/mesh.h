// Mesh: CPU triangle data (positions, normals, vertex colours, uvs, sub-meshes
// per material slot, blend shapes). Shared and immutable once built; the
// renderer uploads it lazily when a GL context exists.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/result.h"
#include "engine/render/image.h"

namespace wyrm {

struct Bounds {
  Vec3 min{0};
  Vec3 max{0};
  Vec3 center() const { return (min + max) * 0.5f; }
  Vec3 size() const { return max - min; }
};

/// A range of the index buffer drawn with one material slot.
struct SubMesh {
  uint32_t indexOffset = 0;
  uint32_t indexCount = 0;
};

/// Per-vertex offsets at weight 100 (weights are percentages, 0..100).
struct BlendShape {
  std::string name;
  std::vector<Vec3> deltaPositions;
  std::vector<Vec3> deltaNormals;  ///< may be empty (normals are then left alone)
};

class Mesh {
 public:
  Mesh();
  Mesh(const Mesh& other);
  Mesh& operator=(const Mesh& other);
  Mesh(Mesh&&) noexcept = default;
  Mesh& operator=(Mesh&&) noexcept = default;

  std::string name;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Color32> colors;
  std::vector<Vec2> uvs;
  std::vector<uint32_t> indices;  ///< triangles; cross(b - a, c - a) points out of the front face
  std::vector<SubMesh> subMeshes;
  std::vector<BlendShape> blendShapes;
  /// Per vertex, the renderer's bone it rides on (its position is in that
  /// bone's space); -1 rides on the renderer itself. Empty: no bones.
  std::vector<int16_t> boneIndices;
  Bounds bounds;

  size_t vertexCount() const { return positions.size(); }
  /// -1 when there is no shape of that name.
  int FindBlendShape(std::string_view shapeName) const;
  /// Adds a shape from per-vertex position offsets (normals re-derived).
  Status AddBlendShape(std::string shapeName, std::vector<Vec3> deltaPositions);

  void RecalculateBounds();
  /// Area-weighted vertex normals from the triangles.
  void RecalculateNormals();
  /// Sizes agree, indices are in range and sub-meshes cover whole triangles.
  Status Validate() const;

  /// Positions and normals with the blend-shape `weights` (percent, one per
  /// shape; missing weights are 0) applied. Writes into the given buffers.
  void ApplyBlendShapes(std::span<const float> weights, std::vector<Vec3>& outPositions,
                        std::vector<Vec3>& outNormals) const;

  /// Unique per mesh object (GPU cache key); draws are ordered by it.
  uint64_t id() const { return _id; }
  /// Takes the next id, as a mesh made now would: meshes made on workers
  /// are numbered in the order they were asked for, not finished in.
  void Renumber();

 private:
  uint64_t _id;
};

enum class Shading {
  Flat,    ///< faceted: every triangle gets its own face normal
  Smooth,  ///< the primitives' own normals (round shapes round, boxes still hard)
};

/// Builds meshes from primitives, each placed by a matrix and coloured per
/// vertex. Sizes are full extents; primitives are centred on their origin.
class MeshBuilder {
 public:
  /// Placement of the primitives added from now on.
  MeshBuilder& SetTransform(const Mat4& m);
  MeshBuilder& SetTransform(Vec3 position, Vec3 eulerDegrees = Vec3(0), Vec3 scale = Vec3(1));
  MeshBuilder& SetColor(const Color& c) {
    _color = Color32::From(c);
    return *this;
  }
  /// The bone the vertices added from now on ride on (-1: none).
  MeshBuilder& SetBone(int bone) {
    _bone = static_cast<int16_t>(bone);
    return *this;
  }

  void AddBox(Vec3 size);
  void AddSphere(float radius, int segments = 16, int rings = 10);
  /// Axis along Y; `height` includes both caps.
  void AddCapsule(float radius, float height, int segments = 16, int capRings = 5);
  /// Axis along Y, with different radii at bottom and top (a cone when top is 0).
  void AddCylinder(float radiusBottom, float radiusTop, float height, int segments = 16, bool caps = true);
  void AddCone(float radius, float height, int segments = 16) { AddCylinder(radius, 0.f, height, segments, true); }
  /// In the XZ plane facing +Y, `subdivisions` quads a side.
  void AddPlane(Vec2 size, int subdivisions = 1);
  /// Revolves a profile of (radius, y) points around Y. Points on the axis
  /// close the shape.
  void AddLathe(std::span<const Vec2> profile, int segments = 16);
  /// Extrudes a simple polygon in the XY plane (either winding) along Z,
  /// centred, `depth` deep, with capped ends.
  void AddExtrude(std::span<const Vec2> outline, float depth);
  /// Another mesh, placed and (if `recolor`) painted with the current colour.
  void AddMesh(const Mesh& mesh, bool recolor = false);

  /// Starts a new sub-mesh (the next material slot).
  void NextSubMesh();
  size_t vertexCount() const { return _positions.size(); }

  Mesh Build(Shading shading = Shading::Smooth, std::string name = {}) const;

 private:
  uint32_t Vertex(Vec3 localPos, Vec3 localNormal, Vec2 uv = Vec2(0));
  /// Emits a triangle oriented so its face agrees with its vertex normals.
  void Triangle(uint32_t a, uint32_t b, uint32_t c);
  void Ring(std::span<const Vec2> profile, std::span<const Vec2> normals, int segments);

  Mat4 _xf{1.f};
  // Normals take the inverse transpose, so non-uniform scale keeps them
  // perpendicular; worked out once per placement, not per vertex.
  Mat3 _normalXf{1.f};
  Color32 _color{255, 255, 255, 255};
  int16_t _bone = -1;
  std::vector<Vec3> _positions, _normals;
  std::vector<int16_t> _bones;
  std::vector<Color32> _colors;
  std::vector<Vec2> _uvs;
  std::vector<uint32_t> _indices;
  std::vector<uint32_t> _subMeshStarts{0};
  std::vector<float> _angles;  // Ring's cosines and sines, reused
};

}  // namespace wyrm
