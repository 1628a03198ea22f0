/*
 * Turns shapes into one vertex and index buffer, cut into commands wherever the texture or clip
 * rectangle changes. Each shape asks Current for the command to extend, appends its vertices and
 * adds its indices to that command's count. Untextured quads, and triangle pairs that form one,
 * also go through NoteCover, which keeps the largest opaque rectangle for Hides to test against.
 */
#include "engine/render/draw_list_2d.h"

#include <algorithm>
#include <cmath>

#include "engine/core/assert.h"

namespace wyrm {

Rect2D Rect2D::Intersect(const Rect2D& a, const Rect2D& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  // Rectangles that do not meet would give a negative size, which is raised to 0.
  return Rect2D{x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

void DrawList2D::Clear() {
  _vertices.clear();
  _indices.clear();
  _commands.clear();
  _clipStack.clear();
  _texture = nullptr;
  // The cover describes the shapes just dropped; left in place, Hides would go on reporting them.
  _cover = {};
  _lastTriangle = SIZE_MAX;
}

bool DrawList2D::Hides(const Rect2D& r) const {
  return _cover.width > 0 && _cover.height > 0 && _cover.x <= r.x && _cover.y <= r.y && _cover.xMax() >= r.xMax() &&
         _cover.yMax() >= r.yMax();
}

void DrawList2D::NoteCover(const Vertex2D (&q)[4]) {
  for (const Vertex2D& v : q)
    if (v.color.a != 255) return;
  // q[0] and q[2] opposite corners, q[1] and q[3] the other two.
  const Vec2 a = q[0].position, c = q[2].position, b = q[1].position, d = q[3].position;
  if (a.x == c.x || a.y == c.y) return;
  // b and d must be exactly the two remaining corners, in either winding. For a = (0, 0) and c =
  // (4, 2) they are (4, 0) and (0, 2) or the reverse; a rotated or skewed quad fails.
  const bool across = (b == Vec2(c.x, a.y) && d == Vec2(a.x, c.y)) || (b == Vec2(a.x, c.y) && d == Vec2(c.x, a.y));
  if (!across) return;
  Rect2D r{std::min(a.x, c.x), std::min(a.y, c.y), std::abs(c.x - a.x), std::abs(c.y - a.y)};
  if (!_clipStack.empty()) r = Rect2D::Intersect(r, _clipStack.back());
  // One rectangle is kept, by area: 10 x 10 replaces 8 x 12. Two that cover an area only together
  // are therefore not seen by Hides, which errs towards false.
  if (r.width * r.height > _cover.width * _cover.height) _cover = r;
}

void DrawList2D::PushClipRect(const Rect2D& r) {
  // Storing the intersection makes the top of the stack the whole clip in force, so a pop restores
  // the outer one. (0, 0, 100, 100) followed by (50, 50, 100, 100) stores (50, 50, 50, 50).
  _clipStack.push_back(_clipStack.empty() ? r : Rect2D::Intersect(_clipStack.back(), r));
}

void DrawList2D::PopClipRect() {
  WYRM_ASSERT(!_clipStack.empty(), "DrawList2D::PopClipRect without a matching PushClipRect");
  if (!_clipStack.empty()) _clipStack.pop_back();
}

// Only the last command is compared, so going back to an earlier texture or clip starts a new run
// and drawing order is kept. The reference points into _commands and must not be held across
// another call, which may grow the vector.
DrawCommand2D& DrawList2D::Current(const Image* texture) {
  const bool clipped = !_clipStack.empty();
  const Rect2D clip = clipped ? _clipStack.back() : Rect2D{};
  if (!_commands.empty()) {
    DrawCommand2D& last = _commands.back();
    if (last.texture == texture && last.clipped == clipped && (!clipped || last.clipRect == clip)) return last;
  }
  _commands.push_back(DrawCommand2D{texture, static_cast<uint32_t>(_indices.size()), 0, clipped, clip});
  return _commands.back();
}

void DrawList2D::AddTriangle(const Vertex2D& a, const Vertex2D& b, const Vertex2D& c) {
  DrawCommand2D& cmd = Current(_texture);
  const auto base = static_cast<uint32_t>(_vertices.size());
  // A count of at least 3 shows that the previous triangle went into this same command, hence
  // under the same clip and texture. The unset SIZE_MAX wraps to 2 here, a vertex count that
  // shapes of three or more vertices cannot add up to.
  if (!_texture && _lastTriangle + 3 == base && cmd.indexCount >= 3) {
    // (p0, p1, p2) then (p0, p2, c): one quad split along its diagonal.
    const Vertex2D* p = &_vertices[_lastTriangle];
    auto same = [](const Vertex2D& x, const Vertex2D& y) { return x.position == y.position && x.color == y.color; };
    if (same(p[0], a) && same(p[2], b)) NoteCover({p[0], p[1], p[2], c});
  }
  _vertices.push_back(a);
  _vertices.push_back(b);
  _vertices.push_back(c);
  _indices.insert(_indices.end(), {base, base + 1, base + 2});
  cmd.indexCount += 3;
  _lastTriangle = base;
}

void DrawList2D::AddQuad(Vec2 mn, Vec2 mx, Vec2 uvTL, Vec2 uvBR, Color32 color) {
  DrawCommand2D& cmd = Current(_texture);
  const auto base = static_cast<uint32_t>(_vertices.size());
  // Positions grow upwards but v grows downwards, so the two bottom corners take uvBR.y.
  _vertices.push_back({{mn.x, mn.y}, {uvTL.x, uvBR.y}, color});
  _vertices.push_back({{mx.x, mn.y}, {uvBR.x, uvBR.y}, color});
  _vertices.push_back({{mx.x, mx.y}, {uvBR.x, uvTL.y}, color});
  _vertices.push_back({{mn.x, mx.y}, {uvTL.x, uvTL.y}, color});
  _indices.insert(_indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  cmd.indexCount += 6;
  if (!_texture) NoteCover({_vertices[base], _vertices[base + 1], _vertices[base + 2], _vertices[base + 3]});
}

void DrawList2D::AddRectFilled(Vec2 mn, Vec2 mx, Color32 color) {
  const Image* keep = _texture;
  _texture = nullptr;
  AddQuad(mn, mx, {0, 0}, {0, 0}, color);
  _texture = keep;
}

void DrawList2D::AddImage(const Image* image, Vec2 mn, Vec2 mx, Color32 tint) {
  const Image* keep = _texture;
  _texture = image;
  AddQuad(mn, mx, {0, 0}, {1, 1}, tint);
  _texture = keep;
}

void DrawList2D::AddConvexPolyFilled(const Vec2* points, int count, Color32 color) {
  if (count < 3) return;
  // Asks for an untextured run directly, leaving _texture as the caller set it.
  DrawCommand2D& cmd = Current(nullptr);
  const auto base = static_cast<uint32_t>(_vertices.size());
  for (int i = 0; i < count; ++i) _vertices.push_back({points[i], {0, 0}, color});
  // Four points give the triangles (0, 1, 2) and (0, 2, 3).
  for (int i = 1; i + 1 < count; ++i) {
    _indices.insert(_indices.end(), {base, base + i, base + i + 1});
    cmd.indexCount += 3;
  }
}

void DrawList2D::AddRoundedRectFilled(Vec2 mn, Vec2 mx, float radius, Color32 color, int segments) {
  const float w = mx.x - mn.x, h = mx.y - mn.y;
  radius = std::clamp(radius, 0.f, std::min(w, h) * 0.5f);
  segments = std::clamp(segments, 1, 32);
  if (radius <= 0.f || w <= 0.f || h <= 0.f) {
    AddRectFilled(mn, mx, color);
    return;
  }
  // Corner centres counter-clockwise from bottom-right; each corner sweeps 90 degrees.
  const Vec2 centres[4] = {{mx.x - radius, mn.y + radius}, {mx.x - radius, mx.y - radius},
                           {mn.x + radius, mx.y - radius}, {mn.x + radius, mn.y + radius}};
  // Room for four corners of at most 32 segments, each with one point more than its segments; 6
  // segments use 28 points.
  Vec2 pts[4 * 33];
  int n = 0;
  for (int c = 0; c < 4; ++c) {
    // Corner 0 sweeps from -90 to 0 degrees and corner 3 from 180 to 270, so the points follow the
    // outline in order, as the fan needs.
    const float start = -kPi * 0.5f + c * kPi * 0.5f;
    for (int s = 0; s <= segments; ++s) {
      const float a = start + (kPi * 0.5f) * s / segments;
      pts[n++] = centres[c] + Vec2(std::cos(a), std::sin(a)) * radius;
    }
  }
  AddConvexPolyFilled(pts, n, color);
}

}  // namespace wyrm
