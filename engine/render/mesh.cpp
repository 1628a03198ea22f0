/*
 * Builds, checks and deforms triangle meshes on the CPU. MeshBuilder's primitives work out points
 * and normals, pass them through Vertex, which applies the current transform, colour and bone, and
 * then join them with Triangle, which settles the winding. Round shapes share Ring, which revolves
 * a profile about Y. Build copies the gathered arrays into a Mesh, either as they are or with
 * every triangle split off for flat shading, and leaves the builder usable. Transform, colour and
 * bone affect just the vertices added after they are set.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <atomic>
#include <numeric>

namespace wyrm {

namespace {
uint64_t NextMeshId() {
  // Identity only, never game state.
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

Mesh::Mesh() : _id(NextMeshId()) {}
// Every field is listed by hand because the id must be new; a field added to Mesh has to be added
// here as well.
Mesh::Mesh(const Mesh& o)
    : name(o.name), positions(o.positions), normals(o.normals), colors(o.colors), uvs(o.uvs), indices(o.indices),
      subMeshes(o.subMeshes), blendShapes(o.blendShapes), boneIndices(o.boneIndices), bounds(o.bounds), _id(NextMeshId()) {}
Mesh& Mesh::operator=(const Mesh& o) {
  // Self-assignment keeps the id, as the content is unchanged. Otherwise the full copy is made
  // before anything here is touched, so a failed allocation leaves this mesh as it was.
  if (this != &o) {
    Mesh copy(o);  // new content gets a new id, so GPU caches refresh
    *this = std::move(copy);
  }
  return *this;
}

void Mesh::Renumber() { _id = NextMeshId(); }

// With duplicate names the first shape wins. The result is also the shape's position in the
// weights given to ApplyBlendShapes.
int Mesh::FindBlendShape(std::string_view shapeName) const {
  for (size_t i = 0; i < blendShapes.size(); ++i)
    if (blendShapes[i].name == shapeName) return static_cast<int>(i);
  return -1;
}

void Mesh::RecalculateBounds() {
  if (positions.empty()) {
    bounds = {};
    return;
  }
  // Starting from a real vertex matters: starting from zero would stretch the box to the origin
  // for a mesh that lies away from it.
  bounds.min = bounds.max = positions[0];
  for (const Vec3& p : positions) {
    bounds.min = glm::min(bounds.min, p);
    bounds.max = glm::max(bounds.max, p);
  }
  // Blend shapes can push vertices outside the rest pose.
  for (const BlendShape& s : blendShapes)
    for (size_t i = 0; i < s.deltaPositions.size() && i < positions.size(); ++i) {
      // Each shape is measured alone at full weight, on top of the rest position.
      bounds.min = glm::min(bounds.min, positions[i] + s.deltaPositions[i]);
      bounds.max = glm::max(bounds.max, positions[i] + s.deltaPositions[i]);
    }
}

namespace {
// Sums the face normals at each vertex and then normalises. Because the sum is weighted by area, a
// large triangle bends a shared vertex's normal more than a sliver does. The indices must already
// be in range; nothing here checks them.
void AccumulateNormals(const std::vector<Vec3>& pos, const std::vector<uint32_t>& idx, std::vector<Vec3>& out) {
  out.assign(pos.size(), Vec3(0));
  for (size_t t = 0; t + 2 < idx.size(); t += 3) {
    const Vec3 a = pos[idx[t]], b = pos[idx[t + 1]], c = pos[idx[t + 2]];
    const Vec3 n = glm::cross(b - a, c - a);  // length = twice the area: area weighting
    out[idx[t]] += n;
    out[idx[t + 1]] += n;
    out[idx[t + 2]] += n;
  }
  for (Vec3& n : out) {
    const float l = glm::length(n);
    // Vertices used by no triangle, or whose faces cancel out, get straight up instead of a
    // division by zero.
    n = l > 1e-12f ? n / l : Vec3(0, 1, 0);
  }
}
}  // namespace

void Mesh::RecalculateNormals() { AccumulateNormals(positions, indices, normals); }

// Stops at the first problem found. Normals are required for every vertex, while colours, uvs,
// bone indices and a shape's normal offsets may be empty but not partly filled.
Status Mesh::Validate() const {
  const size_t n = positions.size();
  auto err = [&](const std::string& what) { return MakeError("mesh '" + name + "': " + what); };
  if (normals.size() != n) return err("has " + std::to_string(normals.size()) + " normals for " + std::to_string(n) + " vertices");
  if (!colors.empty() && colors.size() != n) return err("colour count differs from the vertex count");
  if (!uvs.empty() && uvs.size() != n) return err("uv count differs from the vertex count");
  if (!boneIndices.empty() && boneIndices.size() != n) return err("bone index count differs from the vertex count");
  if (indices.size() % 3 != 0) return err("index count is not a multiple of 3");
  for (uint32_t i : indices)
    if (i >= n) return err("index " + std::to_string(i) + " is out of range (" + std::to_string(n) + " vertices)");
  for (const SubMesh& s : subMeshes)
    if (s.indexOffset % 3 || s.indexCount % 3 || size_t(s.indexOffset) + s.indexCount > indices.size())
      return err("a sub-mesh does not cover whole triangles inside the index buffer");
  for (const BlendShape& s : blendShapes) {
    if (s.deltaPositions.size() != n) return err("blend shape '" + s.name + "' has the wrong vertex count");
    if (!s.deltaNormals.empty() && s.deltaNormals.size() != n)
      return err("blend shape '" + s.name + "' has the wrong normal count");
  }
  return {};
}

// Fails without changing the mesh when the offset count is wrong. The indices must be set
// beforehand, since both sets of normals are derived from them.
Status Mesh::AddBlendShape(std::string shapeName, std::vector<Vec3> deltas) {
  if (deltas.size() != positions.size())
    return MakeError("mesh '" + name + "': blend shape '" + shapeName + "' has " + std::to_string(deltas.size()) +
                     " offsets for " + std::to_string(positions.size()) + " vertices");
  BlendShape s;
  s.name = std::move(shapeName);
  std::vector<Vec3> moved(positions.size());
  for (size_t i = 0; i < moved.size(); ++i) moved[i] = positions[i] + deltas[i];
  std::vector<Vec3> movedNormals;
  AccumulateNormals(moved, indices, movedNormals);
  // Re-derived normals are smooth; keep flat meshes flat by deriving the
  // rest pose the same way and storing only the difference.
  std::vector<Vec3> restNormals;
  AccumulateNormals(positions, indices, restNormals);
  s.deltaNormals.resize(moved.size());
  for (size_t i = 0; i < moved.size(); ++i) s.deltaNormals[i] = movedNormals[i] - restNormals[i];
  // Moved only now, because the loop that fills the moved positions still reads the offsets.
  s.deltaPositions = std::move(deltas);
  blendShapes.push_back(std::move(s));
  RecalculateBounds();
  return {};
}

// Adds the weighted offsets to a copy of the rest pose. Each shape must have one position offset
// per vertex, as AddBlendShape and Validate demand. Surplus weights are ignored.
void Mesh::ApplyBlendShapes(std::span<const float> weights, std::vector<Vec3>& outP, std::vector<Vec3>& outN) const {
  // Assigning into the caller's buffers reuses their capacity, so repeated calls with the same
  // buffers need not allocate.
  outP.assign(positions.begin(), positions.end());
  outN.assign(normals.begin(), normals.end());
  bool any = false;
  for (size_t s = 0; s < blendShapes.size() && s < weights.size(); ++s) {
    // Percent to factor: weight 50 with an offset of (0, 2, 0) moves the vertex by (0, 1, 0).
    const float w = weights[s] * 0.01f;
    if (w == 0.f) continue;
    any = true;
    const BlendShape& shape = blendShapes[s];
    for (size_t i = 0; i < outP.size(); ++i) outP[i] += shape.deltaPositions[i] * w;
    if (!shape.deltaNormals.empty())
      for (size_t i = 0; i < outN.size(); ++i) outN[i] += shape.deltaNormals[i] * w;
  }
  // Adding offsets changes the length of the normals. With no active shape they stay exact copies
  // and the square roots are saved.
  if (any)
    for (Vec3& n : outN) {
      const float l = glm::length(n);
      if (l > 1e-12f) n /= l;
    }
}

// ---------------------------------------------------------------------------

MeshBuilder& MeshBuilder::SetTransform(const Mat4& m) {
  _xf = m;
  _normalXf = glm::transpose(glm::inverse(Mat3(_xf)));
  return *this;
}

MeshBuilder& MeshBuilder::SetTransform(Vec3 position, Vec3 euler, Vec3 scale) {
  // Read from right to left: a point is scaled, then rotated, then moved, so the scale follows the
  // primitive's own axes and the position is not scaled.
  return SetTransform(glm::translate(Mat4(1.f), position) * glm::mat4_cast(EulerToQuat(euler)) *
                      glm::scale(Mat4(1.f), scale));
}

// Appends to all five vertex arrays together, which keeps one index valid in each of them, and
// returns that index for Triangle.
uint32_t MeshBuilder::Vertex(Vec3 p, Vec3 n, Vec2 uv) {
  const Vec4 wp = _xf * Vec4(p, 1.f);
  Vec3 wn = _normalXf * n;
  const float l = glm::length(wn);
  wn = l > 1e-12f ? wn / l : Vec3(0, 1, 0);
  _positions.push_back(Vec3(wp));
  _normals.push_back(wn);
  _colors.push_back(_color);
  _uvs.push_back(uv);
  _bones.push_back(_bone);
  return static_cast<uint32_t>(_positions.size() - 1);
}

// Works on transformed positions and normals, so callers may pass corners in either order and a
// mirroring transform still gives outward faces. The three vertices must already have been added.
void MeshBuilder::Triangle(uint32_t a, uint32_t b, uint32_t c) {
  const Vec3 face = glm::cross(_positions[b] - _positions[a], _positions[c] - _positions[a]);
  const Vec3 wanted = _normals[a] + _normals[b] + _normals[c];
  if (glm::dot(face, face) < 1e-20f) return;  // degenerate (poles, zero-size caps): draws nothing
  // Swapping two corners reverses the face when it points against the summed vertex normals.
  if (glm::dot(face, wanted) < 0.f) std::swap(b, c);
  _indices.push_back(a);
  _indices.push_back(b);
  _indices.push_back(c);
}

void MeshBuilder::AddBox(Vec3 size) {
  const Vec3 h = size * 0.5f;
  // Each face: normal, and two axes spanning it.
  const Vec3 faces[6][3] = {{{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                            {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                            {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}};
  for (const auto& f : faces) {
    const Vec3 n = f[0], u = f[1], v = f[2];
    // For size (2, 4, 6), h is (1, 2, 3); the +X face has its centre at (1, 0, 0) and its first
    // corner at (1, -2, -3). Each face adds four vertices of its own, 24 in all, so edges stay
    // hard even with smooth shading.
    const Vec3 c = n * h;
    const Vec3 du = u * h, dv = v * h;
    const uint32_t i0 = Vertex(c - du - dv, n, {0, 1}), i1 = Vertex(c + du - dv, n, {1, 1});
    const uint32_t i2 = Vertex(c + du + dv, n, {1, 0}), i3 = Vertex(c - du + dv, n, {0, 0});
    Triangle(i0, i1, i2);
    Triangle(i0, i2, i3);
  }
}

// Turns each (radius, y) row into a circle of vertices and joins neighbouring rows with quads.
// Both spans need one entry per row. Fewer than 3 segments would enclose no volume, so the count
// is raised to 3.
void MeshBuilder::Ring(std::span<const Vec2> prof, std::span<const Vec2> nrm, int segments) {
  segments = std::max(3, segments);
  const uint32_t base = static_cast<uint32_t>(_positions.size());
  // The first column is repeated at the end so that u can reach 1 there; sharing it would squeeze
  // the whole texture backwards into the last segment. 16 segments give 17 vertices a row.
  const int cols = segments + 1;
  // The same angles on every row: worked out once.
  _angles.resize(2 * static_cast<size_t>(cols));
  for (int s = 0; s <= segments; ++s) {
    const float a = 2.f * kPi * s / segments;
    _angles[2 * s] = std::cos(a), _angles[2 * s + 1] = std::sin(a);
  }
  for (size_t r = 0; r < prof.size(); ++r)
    for (int s = 0; s <= segments; ++s) {
      const float ca = _angles[2 * s], sa = _angles[2 * s + 1];
      Vertex({prof[r].x * ca, prof[r].y, prof[r].x * sa}, {nrm[r].x * ca, nrm[r].y, nrm[r].x * sa},
             {float(s) / segments, prof.size() > 1 ? float(r) / (prof.size() - 1) : 0.f});
    }
  // Written as r + 1 < size, since size - 1 would wrap round for an empty profile.
  for (size_t r = 0; r + 1 < prof.size(); ++r)
    for (int s = 0; s < segments; ++s) {
      // With 4 segments a row has 5 vertices, so r = 1, s = 2 gives base + 7 and 8 on this row and
      // 12 and 13 on the next.
      const uint32_t i0 = base + r * cols + s, i1 = i0 + 1, i2 = i0 + cols, i3 = i2 + 1;
      Triangle(i0, i1, i3);
      Triangle(i0, i3, i2);
    }
}

void MeshBuilder::AddSphere(float radius, int segments, int rings) {
  rings = std::max(2, rings);
  std::vector<Vec2> prof, nrm;
  for (int r = 0; r <= rings; ++r) {
    // Runs from the bottom pole to the top: 4 rings give -90, -45, 0, 45 and 90 degrees.
    const float a = -kPi * 0.5f + kPi * r / rings;
    const Vec2 n(std::cos(a), std::sin(a));
    prof.push_back(n * radius);
    nrm.push_back(n);
  }
  // The cosine of a rounded quarter turn is not exactly 0. Forcing it makes all vertices of a pole
  // row coincide, so Triangle can drop the collapsed half of each quad.
  prof.front().x = prof.back().x = 0.f;
  Ring(prof, nrm, segments);
}

void MeshBuilder::AddCapsule(float radius, float height, int segments, int capRings) {
  capRings = std::max(1, capRings);
  // Distance from the centre to each cap's centre. Radius 0.5 and height 2 give 0.5, so the poles
  // lie at -1 and 1. A height below twice the radius clamps to 0 and leaves a sphere.
  const float half = std::max(0.f, height * 0.5f - radius);
  std::vector<Vec2> prof, nrm;
  for (int r = 0; r <= capRings; ++r) {  // bottom cap, pole to equator
    const float a = -kPi * 0.5f + (kPi * 0.5f) * r / capRings;
    const Vec2 n(std::cos(a), std::sin(a));
    prof.push_back(Vec2(n.x * radius, n.y * radius - half));
    nrm.push_back(n);
  }
  // The equator comes a second time, shifted up; the quads between the two equator rows form the
  // straight wall.
  for (int r = 0; r <= capRings; ++r) {  // top cap, equator to pole
    const float a = (kPi * 0.5f) * r / capRings;
    const Vec2 n(std::cos(a), std::sin(a));
    prof.push_back(Vec2(n.x * radius, n.y * radius + half));
    nrm.push_back(n);
  }
  prof.front().x = prof.back().x = 0.f;
  Ring(prof, nrm, segments);
}

// Wall and caps are separate rings, so the rim has two sets of vertices and shades as a hard edge.
// A bottom radius of 1, top 0 and height 1 give a wall normal leaning up at 45 degrees.
void MeshBuilder::AddCylinder(float rb, float rt, float height, int segments, bool caps) {
  const float h = height * 0.5f;
  // Side normal leans by the slope of the side.
  const Vec2 side = glm::normalize(Vec2(height, rb - rt));
  const Vec2 wall[2] = {{rb, -h}, {rt, h}}, wallNormals[2] = {side, side};
  Ring(wall, wallNormals, segments);
  if (!caps) return;
  const Vec2 bottom[2] = {{0, -h}, {rb, -h}}, down[2] = {{0, -1}, {0, -1}};
  const Vec2 top[2] = {{rt, h}, {0, h}}, up[2] = {{0, 1}, {0, 1}};
  // An end of radius 0 is a point and needs no cap.
  if (rb > 0) Ring(bottom, down, segments);
  if (rt > 0) Ring(top, up, segments);
}

// Lays out a grid of shared vertices: 2 subdivisions give 9 vertices and 8 triangles. The
// texture's v is flipped, so it is 1 along the -Z edge and 0 along +Z.
void MeshBuilder::AddPlane(Vec2 size, int subdivisions) {
  subdivisions = std::max(1, subdivisions);
  const uint32_t base = static_cast<uint32_t>(_positions.size());
  const int n = subdivisions + 1;
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      const float u = float(x) / subdivisions, v = float(z) / subdivisions;
      Vertex({(u - 0.5f) * size.x, 0, (v - 0.5f) * size.y}, {0, 1, 0}, {u, 1 - v});
    }
  for (int z = 0; z < subdivisions; ++z)
    for (int x = 0; x < subdivisions; ++x) {
      const uint32_t i0 = base + z * n + x, i1 = i0 + 1, i2 = i0 + n, i3 = i2 + 1;
      Triangle(i0, i1, i3);
      Triangle(i0, i3, i2);
    }
}

void MeshBuilder::AddLathe(std::span<const Vec2> profile, int segments) {
  if (profile.size() < 2) return;
  std::vector<Vec2> prof(profile.begin(), profile.end()), nrm(prof.size());
  // Which side is "out" depends on the profile's direction; the normal of a
  // segment (dr, dy) is (dy, -dr) for a bottom-to-top profile, flipped when
  // the profile runs top to bottom.
  const float dir = prof.back().y >= prof.front().y ? 1.f : -1.f;
  for (size_t i = 0; i < prof.size(); ++i) {
    // The direction at a point runs from its previous to its next neighbour, which smooths
    // corners; the end points use their single segment. For (1, 0) to (1, 2) it is (0, 2), giving
    // the outward normal (1, 0).
    const Vec2 a = prof[i > 0 ? i - 1 : i], b = prof[i + 1 < prof.size() ? i + 1 : i];
    Vec2 d = b - a;
    if (glm::dot(d, d) < 1e-12f) d = Vec2(0, 1);
    nrm[i] = glm::normalize(Vec2(d.y, -d.x)) * dir;
  }
  Ring(prof, nrm, segments);
}

namespace {
// Shoelace sum, positive for counter-clockwise outlines: the unit square starting (0, 0), (1, 0)
// gives +1, and reversed it gives -1.
float SignedArea(const std::vector<Vec2>& p) {
  float a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const Vec2 u = p[i], v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return a * 0.5f;
}
// Expects a counter-clockwise triangle. Points on an edge count as inside, so an outline point
// touching a candidate ear blocks it.
bool PointInTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  auto cross = [](Vec2 o, Vec2 u, Vec2 v) { return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x); };
  const float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
  return d1 >= 0 && d2 >= 0 && d3 >= 0;
}
/// Ear clipping of a counter-clockwise simple polygon; O(n^2), fine for art outlines.
std::vector<int> Triangulate(const std::vector<Vec2>& p) {
  std::vector<int> idx(p.size()), out;
  std::iota(idx.begin(), idx.end(), 0);
  int guard = 0;
  while (idx.size() > 3 && guard++ < 10000) {
    bool clipped = false;
    for (size_t i = 0; i < idx.size(); ++i) {
      const int ia = idx[(i + idx.size() - 1) % idx.size()], ib = idx[i], ic = idx[(i + 1) % idx.size()];
      const Vec2 a = p[ia], b = p[ib], c = p[ic];
      // Zero is passed over too: a straight corner would give a triangle without area.
      if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) <= 0) continue;  // reflex
      bool inside = false;
      for (int j : idx)
        if (j != ia && j != ib && j != ic && PointInTriangle(p[j], a, b, c)) {
          inside = true;
          break;
        }
      if (inside) continue;
      out.insert(out.end(), {ia, ib, ic});
      // Erasing shifts the later entries, so the scan starts again from the front. A polygon of n
      // corners that clips fully yields n - 2 triangles.
      idx.erase(idx.begin() + i);
      clipped = true;
      break;
    }
    if (!clipped) break;  // not simple: give up on the rest rather than loop
  }
  if (idx.size() == 3) out.insert(out.end(), {idx[0], idx[1], idx[2]});
  return out;
}
}  // namespace

void MeshBuilder::AddExtrude(std::span<const Vec2> outline, float depth) {
  if (outline.size() < 3) return;
  std::vector<Vec2> p(outline.begin(), outline.end());
  // Both the outward side normals and the ear clipping below rely on counter-clockwise order.
  if (SignedArea(p) < 0) std::reverse(p.begin(), p.end());
  const float h = depth * 0.5f;
  const size_t n = p.size();
  for (size_t i = 0; i < n; ++i) {  // sides, one flat quad per edge
    const Vec2 a = p[i], b = p[(i + 1) % n];
    const Vec2 e = b - a;
    // Skips repeated points, such as an outline that ends on its first point, where there is no
    // direction to normalise.
    if (glm::dot(e, e) < 1e-12f) continue;
    // Turning a counter-clockwise edge clockwise points it outward: the bottom edge (1, 0) gives
    // (0, -1).
    const Vec3 nrm(glm::normalize(Vec2(e.y, -e.x)), 0.f);
    const uint32_t i0 = Vertex({a, -h}, nrm), i1 = Vertex({b, -h}, nrm), i2 = Vertex({b, h}, nrm), i3 = Vertex({a, h}, nrm);
    Triangle(i0, i1, i2);
    Triangle(i0, i2, i3);
  }
  const std::vector<int> tris = Triangulate(p);
  // Both caps use the same triangle list; Triangle reverses the one facing -Z to match its
  // normals.
  for (float side : {-1.f, 1.f}) {
    const uint32_t base = static_cast<uint32_t>(_positions.size());
    for (const Vec2& v : p) Vertex({v, side * h}, {0, 0, side});
    for (size_t t = 0; t + 2 < tris.size(); t += 3) Triangle(base + tris[t], base + tris[t + 1], base + tris[t + 2]);
  }
}

// Vertices take the builder's current bone; the source's own bones, sub-meshes and blend shapes
// are not carried over. Missing normals become up and missing uvs zero.
void MeshBuilder::AddMesh(const Mesh& m, bool recolor) {
  const uint32_t base = static_cast<uint32_t>(_positions.size());
  const Color32 keep = _color;
  for (size_t i = 0; i < m.positions.size(); ++i) {
    // Vertex reads the colour from _color, so the source's colours are lent to it one by one and
    // the builder's own is put back after the loop.
    if (!recolor && i < m.colors.size()) _color = m.colors[i];
    Vertex(m.positions[i], i < m.normals.size() ? m.normals[i] : Vec3(0, 1, 0), i < m.uvs.size() ? m.uvs[i] : Vec2(0));
  }
  _color = keep;
  // A mirroring placement flips the winding; keep faces pointing out.
  const bool mirrored = glm::determinant(Mat3(_xf)) < 0.f;
  // Goes round Triangle, so the source's winding is kept as it is instead of being judged by its
  // normals.
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const uint32_t a = base + m.indices[t], b = base + m.indices[t + 1], c = base + m.indices[t + 2];
    if (mirrored) _indices.insert(_indices.end(), {a, c, b});
    else _indices.insert(_indices.end(), {a, b, c});
  }
}

void MeshBuilder::NextSubMesh() {
  const auto here = static_cast<uint32_t>(_indices.size());
  // Calling this twice in a row, or before any triangle, adds nothing. The list starts with 0, so
  // back() has an entry to read.
  if (_subMeshStarts.back() != here) _subMeshStarts.push_back(here);
}

Mesh MeshBuilder::Build(Shading shading, std::string name) const {
  Mesh m;
  m.name = std::move(name);
  std::vector<uint32_t> starts = _subMeshStarts;
  if (shading == Shading::Smooth) {
    m.positions = _positions;
    m.normals = _normals;
    m.colors = _colors;
    m.uvs = _uvs;
    m.boneIndices = _bones;
    m.indices = _indices;
  } else {
    // Unweld: three vertices per triangle, all with the face normal.
    const size_t n = _indices.size() - _indices.size() % 3;
    m.positions.resize(n), m.normals.resize(n), m.colors.resize(n), m.uvs.resize(n), m.boneIndices.resize(n);
    m.indices.resize(n);
    for (size_t t = 0; t < n; t += 3) {
      const uint32_t ia = _indices[t], ib = _indices[t + 1], ic = _indices[t + 2];
      const Vec3 nrm = glm::normalize(glm::cross(_positions[ib] - _positions[ia], _positions[ic] - _positions[ia]));
      const uint32_t from[3] = {ia, ib, ic};
      for (size_t k = 0; k < 3; ++k) {
        const uint32_t i = from[k];
        // Triangles keep their places in the index buffer, so the sub-mesh starts recorded while
        // building still fit the unwelded mesh.
        m.indices[t + k] = static_cast<uint32_t>(t + k);
        m.positions[t + k] = _positions[i];
        m.normals[t + k] = nrm;
        m.colors[t + k] = _colors[i];
        m.uvs[t + k] = _uvs[i];
        m.boneIndices[t + k] = _bones[i];
      }
    }
  }
  // An empty array means no bones, so one holding just negative entries is dropped.
  if (std::all_of(m.boneIndices.begin(), m.boneIndices.end(), [](int16_t b) { return b < 0; })) m.boneIndices.clear();
  const auto total = static_cast<uint32_t>(m.indices.size());
  for (size_t i = 0; i < starts.size(); ++i) {
    const uint32_t end = i + 1 < starts.size() ? starts[i + 1] : total;
    // Starts 0 and 36 with 60 indices give ranges of 36 and 24. If nothing followed the second
    // start, its empty range is dropped, but a lone start is kept even when empty, so the mesh has
    // at least one sub-mesh.
    if (end > starts[i] || starts.size() == 1) m.subMeshes.push_back({starts[i], end - starts[i]});
  }
  m.RecalculateBounds();
  return m;
}

}  // namespace wyrm
