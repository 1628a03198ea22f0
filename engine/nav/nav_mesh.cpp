/*
 * Turns triangles and agent settings into Detour tile bytes that crowds can load. Geometry is
 * collected as one flat list of world-space triangles, boxes and meshes alike, with the winding
 * corrected so that floors face up. The build checks its input, voxelises the triangles, shrinks
 * the walkable area by the agent radius, traces polygons around what is left and packs them for
 * Detour. Each stage reads the result of the one before, so their order is fixed, and a failure at
 * any stage returns an error instead of a partial mesh. A hash over the same input identifies the
 * result, so callers can find an equal mesh without building it.
 */
#include "engine/nav/nav_mesh.h"

#include <DetourAlloc.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <fmt/format.h>

#include "engine/core/hash.h"

namespace wyrm {

// Reports the first bad field only. NaN and infinity are refused too, since these values later
// become divisors and integer cell counts. A maxClimb or maxSlope of 0 is allowed.
Status NavAgentSettings::Validate() const {
  auto positive = [](float v) { return std::isfinite(v) && v > 0; };
  if (!positive(radius)) return MakeError(fmt::format("radius {} must be positive", radius));
  if (!positive(height)) return MakeError(fmt::format("height {} must be positive", height));
  if (!std::isfinite(maxClimb) || maxClimb < 0) return MakeError(fmt::format("maxClimb {} must not be negative", maxClimb));
  if (!std::isfinite(maxSlope) || maxSlope < 0 || maxSlope >= 90)
    return MakeError(fmt::format("maxSlope {} must be in [0, 90) degrees", maxSlope));
  if (!positive(cellSize)) return MakeError(fmt::format("cellSize {} must be positive", cellSize));
  if (!positive(cellHeight)) return MakeError(fmt::format("cellHeight {} must be positive", cellHeight));
  return {};
}

// Fields absent from the JSON keep their defaults, so an empty object is valid. An unknown key is
// an error, which stops a misspelt field from silently leaving its default in place. A new setting
// needs an entry in `fields`, and also a place in Validate and NavContentHash.
Result<NavAgentSettings> NavAgentSettings::Parse(std::string_view text, const std::string& file) {
  // With exceptions turned off, a syntax error comes back as a discarded value, which the next
  // line tests.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return MakeError(fmt::format("{}: expected a JSON object of agent settings", file));
  NavAgentSettings s;
  struct F {
    const char* name;
    float* v;
  } fields[] = {{"radius", &s.radius},     {"height", &s.height},     {"maxClimb", &s.maxClimb},
                {"maxSlope", &s.maxSlope}, {"cellSize", &s.cellSize}, {"cellHeight", &s.cellHeight}};
  for (auto& [key, value] : j.items()) {
    F* f = nullptr;
    for (F& x : fields)
      if (key == x.name) f = &x;
    if (!f) return MakeError(fmt::format("{}: unknown field \"{}\"", file, key));
    if (!value.is_number()) return MakeError(fmt::format("{}: field \"{}\" must be a number", file, key));
    *f->v = value.get<float>();
  }
  if (Status st = s.Validate(); !st) return MakeError(fmt::format("{}: {}", file, st.error()));
  return s;
}

// Adds 24 vertices and 36 indices: each of the six faces has its own four corners and two
// triangles. The face loop takes +axis and -axis in turn, with the other two axes spanning the
// face.
void NavGeometry::AddBox(const Mat4& m, Vec3 center, Vec3 size) {
  // Each face wound so that cross(b - a, c - a) points outwards (Recast's
  // up test), whatever the handedness of the rest of the engine.
  bool flip = glm::determinant(Mat3(m)) < 0;
  Vec3 h = size * 0.5f;
  for (int axis = 0; axis < 3; ++axis)
    for (float sgn : {1.f, -1.f}) {
      Vec3 n(0), u(0), v(0);
      n[axis] = sgn * h[axis];
      u[(axis + 1) % 3] = h[(axis + 1) % 3];
      v[(axis + 2) % 3] = h[(axis + 2) % 3];
      // The first triangle's normal points along cross(v, u). For the +X face u starts as Y and v
      // as Z, which would give -X; swapping them gives cross(Y, Z) = +X, outwards. The negative
      // faces are already right.
      if (sgn > 0) std::swap(u, v);
      Vec3 c = center + n;
      Vec3 q[4] = {c - u - v, c - u + v, c + u - v, c + u + v};
      uint32_t base = uint32_t(vertices.size());
      for (Vec3 p : q) vertices.push_back(Vec3(m * Vec4(p, 1)));
      uint32_t t[6] = {0, 1, 2, 2, 1, 3};
      // A mirroring matrix reverses the winding, so the last two corners of both triangles trade
      // places: 0,1,2 and 2,1,3 become 0,2,1 and 2,3,1. Without this a mirrored floor would face
      // down and not be walkable.
      if (flip) t[1] = 2, t[2] = 1, t[4] = 3, t[5] = 1;
      for (uint32_t k : t) indices.push_back(base + k);
    }
}

// Indices in `tris` count from the start of `verts`, so they are shifted by the vertices already
// present: after one box, index 0 becomes 24. One or two indices left over at the end are dropped.
// Range is not checked here; BuildNavMesh refuses an index past the vertices.
void NavGeometry::AddMesh(const Mat4& m, const std::vector<Vec3>& verts, const std::vector<uint32_t>& tris) {
  bool flip = glm::determinant(Mat3(m)) < 0;
  uint32_t base = uint32_t(vertices.size());
  for (Vec3 p : verts) vertices.push_back(Vec3(m * Vec4(p, 1)));
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    indices.push_back(base + tris[i]);
    indices.push_back(base + tris[i + (flip ? 2 : 1)]);
    indices.push_back(base + tris[i + (flip ? 1 : 2)]);
  }
}

// Every setting takes part, because a field left out would let meshes built with different values
// share one cache entry. The order of vertices and triangles counts as well: the same floor
// gathered in another order hashes differently.
uint64_t NavContentHash(const NavGeometry& g, const NavAgentSettings& s) {
  Hasher64 h;
  h.Pod(s.radius), h.Pod(s.height), h.Pod(s.maxClimb), h.Pod(s.maxSlope), h.Pod(s.cellSize), h.Pod(s.cellHeight);
  // The counts go in ahead of the arrays, so that bytes cannot move from one array to the other
  // and still give the same input.
  uint64_t nv = g.vertices.size(), ni = g.indices.size();
  h.Pod(nv);
  h.Bytes(g.vertices.data(), g.vertices.size() * sizeof(Vec3));
  h.Pod(ni);
  h.Bytes(g.indices.data(), g.indices.size() * sizeof(uint32_t));
  return h.value;
}

namespace {
// Owners for Recast's C-style allocations.
struct Heightfield {
  rcHeightfield* p = rcAllocHeightfield();
  ~Heightfield() { rcFreeHeightField(p); }
};
struct Compact {
  rcCompactHeightfield* p = rcAllocCompactHeightfield();
  ~Compact() { rcFreeCompactHeightfield(p); }
};
struct Contours {
  rcContourSet* p = rcAllocContourSet();
  ~Contours() { rcFreeContourSet(p); }
};
struct PolyMesh {
  rcPolyMesh* p = rcAllocPolyMesh();
  ~PolyMesh() { rcFreePolyMesh(p); }
};
struct Detail {
  rcPolyMeshDetail* p = rcAllocPolyMeshDetail();
  ~Detail() { rcFreePolyMeshDetail(p); }
};
}  // namespace

// All input is checked before Recast sees it, as Recast reads vertices through raw pointers and
// the indices unchecked. The finished data is immutable and shared by pointer.
Result<std::shared_ptr<const NavMeshData>> BuildNavMesh(const NavGeometry& g, const NavAgentSettings& s) {
  if (Status st = s.Validate(); !st) return MakeError("navigation agent settings: " + st.error());
  if (g.vertices.empty() || g.indices.empty())
    return MakeError("navigation geometry is empty: mark the level's walkable floors as navigation sources");
  if (g.indices.size() % 3 != 0)
    return MakeError(fmt::format("navigation geometry needs a multiple of 3 indices, has {}", g.indices.size()));
  for (const Vec3& v : g.vertices)
    if (!IsFinite(v)) return MakeError("navigation geometry has a non-finite vertex");
  for (uint32_t i : g.indices)
    if (i >= g.vertices.size()) return MakeError(fmt::format("navigation geometry index {} is past its {} vertices", i, g.vertices.size()));

  const float* verts = &g.vertices[0].x;
  const int nverts = int(g.vertices.size());
  // Recast takes signed indices, hence the copy.
  std::vector<int> tris(g.indices.begin(), g.indices.end());
  const int ntris = int(tris.size() / 3);

  rcConfig cfg;
  std::memset(&cfg, 0, sizeof cfg);
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.maxSlope;
  // Height and radius round up and climb rounds down, so the agent in whole voxels is never
  // smaller or more agile than the real one. With the defaults, height 2 / 0.1 gives 20 cells,
  // climb 0.4 / 0.1 gives 4, and radius 0.5 / 0.2 = 2.5 gives 3.
  cfg.walkableHeight = int(std::ceil(s.height / cfg.ch));
  cfg.walkableClimb = int(std::floor(s.maxClimb / cfg.ch));
  cfg.walkableRadius = int(std::ceil(s.radius / cfg.cs));
  cfg.maxEdgeLen = int(12.f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  // Areas are in cells: at a cell size of 0.2, 64 cells are 2.56 square units. Isolated patches
  // below that are discarded, and regions under 400 cells are merged into a neighbour where
  // possible.
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  // Detour accepts at most 6 vertices per polygon.
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = 6 * cfg.cs;
  cfg.detailSampleMaxError = cfg.ch;
  rcCalcBounds(verts, nverts, cfg.bmin, cfg.bmax);
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  if (cfg.width <= 0 || cfg.height <= 0)
    return MakeError("navigation geometry is degenerate: it has no horizontal extent");
  // The product is taken in 64 bits because two large int sizes could overflow. At a cell size of
  // 0.2 the limit is a square of about 819 units a side.
  if (int64_t(cfg.width) * cfg.height > int64_t(4096) * 4096)
    return MakeError(fmt::format("navigation geometry spans {}x{} cells; raise cellSize", cfg.width, cfg.height));

  rcContext ctx(false);
  Heightfield hf;
  if (!rcCreateHeightfield(&ctx, *hf.p, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return MakeError("navigation build: out of memory for the height field");
  // Zero is Recast's unwalkable area; the marking step changes only triangles within the slope
  // limit. The rest are still rasterised, so walls and steep faces block the way.
  std::vector<unsigned char> areas(size_t(ntris), 0);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nverts, tris.data(), ntris, areas.data());
  if (!rcRasterizeTriangles(&ctx, verts, nverts, tris.data(), areas.data(), ntris, *hf.p, cfg.walkableClimb))
    return MakeError("navigation build: rasterising the geometry failed");
  // This filter can make low obstacles walkable again, so it has to run before the ledge filter,
  // whose decisions it would otherwise override.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf.p);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf.p);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf.p);

  Compact chf;
  if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf.p, *chf.p))
    return MakeError("navigation build: compacting the height field failed");
  // After erosion, the centre of an agent can stand anywhere on the mesh without its body touching
  // a wall, to voxel precision.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf.p)) return MakeError("navigation build: eroding by the agent radius failed");
  if (!rcBuildDistanceField(&ctx, *chf.p)) return MakeError("navigation build: distance field failed");
  if (!rcBuildRegions(&ctx, *chf.p, 0, cfg.minRegionArea, cfg.mergeRegionArea))
    return MakeError("navigation build: region partition failed");
  Contours cset;
  if (!rcBuildContours(&ctx, *chf.p, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset.p))
    return MakeError("navigation build: contours failed");
  PolyMesh pmesh;
  if (!rcBuildPolyMesh(&ctx, *cset.p, cfg.maxVertsPerPoly, *pmesh.p)) return MakeError("navigation build: polygon mesh failed");
  Detail dmesh;
  if (!rcBuildPolyMeshDetail(&ctx, *pmesh.p, *chf.p, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh.p))
    return MakeError("navigation build: detail mesh failed");
  // Checked here to give a helpful message; dtCreateNavMeshData would also refuse zero polygons,
  // but without a reason.
  if (pmesh.p->npolys == 0)
    return MakeError(
        "navigation geometry has no walkable surface for this agent: floors must face up, be within the slope limit "
        "and be wider than the agent");
  // Detour's default filter excludes polygons without flags.
  for (int i = 0; i < pmesh.p->npolys; ++i) pmesh.p->flags[i] = pmesh.p->areas[i] == RC_WALKABLE_AREA ? 1 : 0;

  dtNavMeshCreateParams params;
  std::memset(&params, 0, sizeof params);
  params.verts = pmesh.p->verts;
  params.vertCount = pmesh.p->nverts;
  params.polys = pmesh.p->polys;
  params.polyAreas = pmesh.p->areas;
  params.polyFlags = pmesh.p->flags;
  params.polyCount = pmesh.p->npolys;
  params.nvp = pmesh.p->nvp;
  params.detailMeshes = dmesh.p->meshes;
  params.detailVerts = dmesh.p->verts;
  params.detailVertsCount = dmesh.p->nverts;
  params.detailTris = dmesh.p->tris;
  params.detailTriCount = dmesh.p->ntris;
  // Detour wants these three in world units, unlike the cell counts in `cfg`.
  params.walkableHeight = s.height;
  params.walkableRadius = s.radius;
  params.walkableClimb = s.maxClimb;
  rcVcopy(params.bmin, pmesh.p->bmin);
  rcVcopy(params.bmax, pmesh.p->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) return MakeError("navigation build: creating the mesh data failed");

  auto out = std::make_shared<NavMeshData>();
  out->_bytes.assign(data, data + size);
  // Detour allocated the buffer, so Detour's own free must release it once the bytes are copied.
  dtFree(data);
  out->_settings = s;
  out->_hash = NavContentHash(g, s);
  out->_polys = pmesh.p->npolys;
  // These are the bounds of the input geometry, walls included, not of the walkable polygons.
  out->_bmin = Vec3(cfg.bmin[0], cfg.bmin[1], cfg.bmin[2]);
  out->_bmax = Vec3(cfg.bmax[0], cfg.bmax[1], cfg.bmax[2]);
  return std::shared_ptr<const NavMeshData>(std::move(out));
}

}  // namespace wyrm
