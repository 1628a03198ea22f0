// RenderQueue: what a frame draws, worked out without GL. Per camera (in
// depth order): its viewport and clear, the mesh draws it can see (opaque
// sorted by program, material and mesh; transparent back to front), the
// runs that become one draw each (instanced neighbours), the outline runs,
// and the camera-facing particle quads. The GL renderer only submits it, so
// tests check the choice of what to draw headless.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/camera_math.h"

namespace wyrm {

class Camera;
class Material;
class Mesh;
class MeshRenderer;
class ParticleSystem;
class RenderWorld;
struct Bounds;

struct DrawItem {
  MeshRenderer* renderer;
  const Mesh* mesh;
  const Material* material;
  uint32_t indexOffset, indexCount;
  Mat4 model;
  float distance;  ///< along the camera's forward axis
  bool blended;    ///< blend-shape weights: vertices are the renderer's own
};

/// Items [first, first + count) of a list drawn with one call, their model
/// matrices at [instanceBase, instanceBase + count) of instances().
struct DrawRun {
  uint32_t first, count;
  uint32_t instanceBase;
};

struct ParticleVertex {
  float position[3];
  float uv[2];
  uint8_t color[4];
};

/// One particle system's quads: vertices [firstVertex, firstVertex + vertexCount).
struct ParticleRun {
  const ParticleSystem* system;
  const Material* material;
  uint32_t firstVertex, vertexCount;
  int particles;
};

struct CameraView {
  const Camera* camera = nullptr;
  CameraProjection projection;
  Mat4 viewProjection{1.f};
  int x = 0, y = 0, width = 1, height = 1;  ///< pixels
  /// The sky material draws behind everything; else the view clears to `clear`.
  const Material* sky = nullptr;
  Color clear{0};
  std::vector<DrawItem> opaque, transparent;
  std::vector<DrawRun> opaqueRuns, outlineRuns, transparentRuns;  // outline runs index opaque
  std::vector<ParticleRun> particles;
};

struct RenderQueueStats {
  // Counted once per camera.
  int objects = 0;  ///< renderers a camera draws
  int culled = 0;   ///< renderers left out as outside a camera's view
  int particles = 0;
};

class RenderQueue {
 public:
  /// One run per item when `instancing` is off.
  explicit RenderQueue(bool instancing = true) : _instancing(instancing) {}
  void SetInstancing(bool on) { _instancing = on; }

  /// Fills the queue from the World's live renderers, cameras and particle
  /// systems. Keeps its lists from frame to frame, so a steady frame
  /// allocates nothing.
  void Build(RenderWorld& world);

  std::span<const CameraView> views() const { return {_views.data(), _viewCount}; }
  /// Every view's model matrices: opaque, then outlined, then transparent.
  const std::vector<Mat4>& instances() const { return _instances; }
  const std::vector<ParticleVertex>& particleVertices() const { return _particleVerts; }
  const RenderQueueStats& stats() const { return _stats; }

  /// False when `bounds` under `model` lies wholly outside the frustum of
  /// `viewProjection`. Degenerate bounds (never computed) are always seen.
  static bool Visible(const Bounds& bounds, const Mat4& model, const Mat4& viewProjection);

 private:
  void Gather(RenderWorld& world, CameraView& view);
  void MakeRuns(const std::vector<DrawItem>& items, bool outlines, std::vector<DrawRun>& out);
  void Billboards(RenderWorld& world, CameraView& view);

  bool _instancing;
  std::vector<CameraView> _views;  // grown, never shrunk: views keep their lists
  size_t _viewCount = 0;
  std::vector<Camera*> _cameras;
  std::vector<Mat4> _instances;
  std::vector<ParticleVertex> _particleVerts;
  RenderQueueStats _stats;
};

/// Whether a material draws the outline hull pass.
bool IsOutlined(const Material& m);

}  // namespace wyrm
