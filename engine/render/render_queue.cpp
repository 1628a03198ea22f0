/*
 * Turns the World's registered cameras, mesh renderers and particle systems into lists a renderer
 * can submit. Build sorts the live cameras by depth, then for one view after another gathers and
 * sorts the visible draws, merges neighbours into runs and expands particles into quads. The views
 * share one matrix array and one particle vertex array, and runs point into them by index, so both
 * are emptied once per Build and not per view. Draw items hold raw pointers, good only while the
 * renderers, meshes and materials they name live.
 */
#include "engine/render/render_queue.h"

#include <algorithm>
#include <cstring>

#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_world.h"
#include "engine/scene/game_object.h"

namespace wyrm {

bool IsOutlined(const Material& m) { return m.GetFloat(props::kUseOutline) > 0.5f; }

bool RenderQueue::Visible(const Bounds& b, const Mat4& model, const Mat4& viewProjection) {
  // True only when no axis has extent. A flat box, say a ground plane with equal y values, still
  // has x or z extent and is tested. NaN bounds fail the comparisons too and count as visible.
  if (!(b.max.x > b.min.x || b.max.y > b.min.y || b.max.z > b.min.z)) return true;
  const Mat4 mvp = viewProjection * model;
  // Outside when every corner is beyond the same clip plane (depth 0..w).
  int outside[6] = {0, 0, 0, 0, 0, 0};
  // The bits of i pick min or max per axis: i = 5 (binary 101) is max.x, min.y, max.z.
  for (int i = 0; i < 8; ++i) {
    const Vec4 c = mvp * Vec4(i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z, 1.f);
    // Tested before the divide by w, so corners behind the camera need no special case. A corner
    // at x = 3, w = 2 adds one to the right-hand plane's count.
    outside[0] += c.x < -c.w;
    outside[1] += c.x > c.w;
    outside[2] += c.y < -c.w;
    outside[3] += c.y > c.w;
    outside[4] += c.z < 0;
    outside[5] += c.z > c.w;
  }
  // Errs towards drawing: a box whose corners are split between two planes, with neither holding
  // 8, is kept even if none of it shows.
  for (int n : outside)
    if (n == 8) return false;
  return true;
}

void RenderQueue::Build(RenderWorld& rw) {
  _stats = {};
  _instances.clear();
  _particleVerts.clear();
  _cameras.clear();
  for (Camera* c : rw.cameras())
    if (c->isActiveAndEnabled() && !c->gameObject().destroyed()) _cameras.push_back(c);
  // In depth order, ties as registered (insertion: a few cameras, no buffer).
  for (size_t i = 1; i < _cameras.size(); ++i)
    for (size_t j = i; j > 0 && _cameras[j]->depth < _cameras[j - 1]->depth; --j) std::swap(_cameras[j], _cameras[j - 1]);
  // Grown before the loop takes references into it. Views beyond _viewCount keep old contents,
  // which views() leaves out.
  if (_views.size() < _cameras.size()) _views.resize(_cameras.size());
  _viewCount = _cameras.size();

  const RenderSettings& rs = rw.settings();
  for (size_t v = 0; v < _viewCount; ++v) {
    Camera* cam = _cameras[v];
    CameraView& view = _views[v];
    view.camera = cam;
    view.projection = cam->projection();
    const Vec2 off = view.projection.pixelOffset(), size = view.projection.pixelSize();
    view.x = static_cast<int>(off.x), view.y = static_cast<int>(off.y);
    // Truncation could give 0 for a tiny viewport; the size is held to at least 1 pixel.
    view.width = std::max(1, static_cast<int>(size.x)), view.height = std::max(1, static_cast<int>(size.y));
    view.viewProjection = view.projection.ViewProjection();
    view.sky = cam->clearWithSky ? rs.skybox.get() : nullptr;
    view.clear = cam->clearWithSky ? rs.fogColor : cam->backgroundColor;
    // Gather sorts the lists the runs are cut from, so it goes first. The order of the MakeRuns
    // calls fixes the order of matrices within the view.
    Gather(rw, view);
    MakeRuns(view.opaque, false, view.opaqueRuns);
    MakeRuns(view.opaque, true, view.outlineRuns);
    MakeRuns(view.transparent, false, view.transparentRuns);
    Billboards(rw, view);
  }
}

void RenderQueue::Gather(RenderWorld& rw, CameraView& view) {
  view.opaque.clear();
  view.transparent.clear();
  const Vec3 camPos = view.projection.position;
  const Vec3 camFwd = view.projection.rotation * kForward;
  for (MeshRenderer* r : rw.renderers()) {
    if (!r->isActiveAndEnabled() || r->gameObject().destroyed() || !r->mesh()) continue;
    const Mesh* mesh = r->mesh().get();
    if (mesh->indices.empty()) continue;
    const Mat4& model = r->transform().localToWorldMatrix();
    // Blend shapes and bones move vertices past the rest bounds: never culled.
    const bool blended = r->deforms();
    if (!blended && !Visible(mesh->bounds, model, view.viewProjection)) {
      ++_stats.culled;
      continue;
    }
    ++_stats.objects;
    // Column 3 of the model matrix is the object's origin. This is depth along the view axis, not
    // straight-line distance: with forward (0, 0, 1), an origin at offset (3, 0, 4) gives 4, not
    // 5.
    const float dist = glm::dot(Vec3(model[3]) - camPos, camFwd);
    const auto& slots = r->sharedMaterials();
    const size_t subs = std::max<size_t>(1, mesh->subMeshes.size());
    for (size_t s = 0; s < subs; ++s) {
      // A mesh without sub-meshes draws as one range over its whole index list.
      const SubMesh sm =
          mesh->subMeshes.empty() ? SubMesh{0, static_cast<uint32_t>(mesh->indices.size())} : mesh->subMeshes[s];
      if (sm.indexCount == 0) continue;
      // Extra slots beyond the sub-meshes are not drawn; missing ones use the last.
      const Material* mat =
          slots.empty() ? rw.ShaderMaterial(DefaultShader()).get() : slots[std::min(s, slots.size() - 1)].get();
      DrawItem item{r, mesh, mat, sm.indexOffset, sm.indexCount, model, dist, blended};
      (mat->shader().blend == BlendMode::Opaque ? view.opaque : view.transparent).push_back(item);
    }
  }
  // Puts draws that share program, material, mesh and range next to each other, which is what lets
  // MakeRuns merge them.
  std::sort(view.opaque.begin(), view.opaque.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.material->shader().program != b.material->shader().program)
      return a.material->shader().program < b.material->shader().program;
    // By ids, not addresses: where two draws meet at one depth the picture
    // is the same whichever thread or heap made them.
    if (a.material->id() != b.material->id()) return a.material->id() < b.material->id();
    if (a.mesh->id() != b.mesh->id()) return a.mesh->id() < b.mesh->id();
    return a.indexOffset < b.indexOffset;
  });
  // Farthest first, so nearer surfaces blend over those behind. Equal draws merge into a run only
  // where depth happens to make them neighbours.
  std::sort(view.transparent.begin(), view.transparent.end(),
            [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });
}

// Cuts a sorted list into runs and appends their matrices to _instances. With _instances empty,
// items A, A, B give runs {0, 2, 0} and {2, 1, 2}: first item, count, first matrix. The outline
// pass appends its own matrices, so its instanceBase differs from the opaque run's while both
// index the same items.
void RenderQueue::MakeRuns(const std::vector<DrawItem>& items, bool outlines, std::vector<DrawRun>& out) {
  out.clear();
  for (size_t i = 0; i < items.size();) {
    const DrawItem& it = items[i];
    if (outlines && !IsOutlined(*it.material)) {
      ++i;
      continue;
    }
    // A run of the same mesh, range and material is one instanced draw;
    // blended meshes have vertices of their own and draw alone.
    size_t j = i + 1;
    // Outlines need no check while extending: the same material pointer gives the same answer.
    if (_instancing && !it.blended)
      while (j < items.size() && items[j].mesh == it.mesh && items[j].material == it.material &&
             items[j].indexOffset == it.indexOffset && !items[j].blended)
        ++j;
    // Records _instances.size() before the matrices are pushed, so instanceBase is the run's first
    // one.
    out.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(j - i), static_cast<uint32_t>(_instances.size())});
    for (size_t k = i; k < j; ++k) _instances.push_back(items[k].model);
    i = j;
  }
}

void RenderQueue::Billboards(RenderWorld& rw, CameraView& view) {
  view.particles.clear();
  const Vec3 right = view.projection.rotation * kRight, up = view.projection.rotation * kUp;
  for (ParticleSystem* ps : rw.particleSystems()) {
    if (!ps->isActiveAndEnabled() || ps->gameObject().destroyed()) continue;
    const ParticleSim& sim = ps->sim();
    const int n = sim.particleCount();
    if (n == 0) continue;
    const bool local = sim.settings.space == SimulationSpace::Local;
    // Local particles are stored relative to the emitter and follow its present pose; world-space
    // ones are used as they are.
    const Mat4 xf = local ? ps->emitterMatrix() : Mat4(1.f);
    const auto first = static_cast<uint32_t>(_particleVerts.size());
    for (int i = 0; i < n; ++i) {
      const Vec3 c = local ? Vec3(xf * Vec4(sim.positions()[i], 1.f)) : sim.positions()[i];
      // Half the size, as corners lie either side of the centre. The emitter's scale moves local
      // centres but does not enlarge the quads.
      const float h = sim.Size(i) * 0.5f;
      const Color32 col = Color32::From(glm::clamp(sim.ColorOf(i), Color(0), Color(1)));
      const Vec3 corners[4] = {c - right * h - up * h, c + right * h - up * h, c + right * h + up * h,
                               c - right * h + up * h};
      const Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      // Two triangles sharing the diagonal 0-2, written without an index buffer: 6 vertices a
      // particle, so 100 particles take 600.
      for (int k : {0, 1, 2, 0, 2, 3}) {
        ParticleVertex pv;
        std::memcpy(pv.position, &corners[k], sizeof pv.position);
        pv.uv[0] = uvs[k].x, pv.uv[1] = uvs[k].y;
        pv.color[0] = col.r, pv.color[1] = col.g, pv.color[2] = col.b, pv.color[3] = col.a;
        _particleVerts.push_back(pv);
      }
    }
    static const Shader* const kParticles = FindShader("Particles");  // looked up once, not per frame
    const Material* pm = ps->material() ? ps->material().get() : rw.ShaderMaterial(*kParticles).get();
    view.particles.push_back({ps, pm, first, static_cast<uint32_t>(_particleVerts.size()) - first, n});
    _stats.particles += n;
  }
}

}  // namespace wyrm
