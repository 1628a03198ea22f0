/*
 * Copies a flat list into world space, merging neighbouring commands that share a texture even
 * where their clips differ.
 */
#include "engine/render/draw_list_3d.h"

namespace wyrm {

void DrawList3D::Clear() {
  _vertices.clear();
  _indices.clear();
  _commands.clear();
}

void DrawList3D::AddPlane(const DrawList2D& flat, Vec3 origin, Vec3 right, Vec3 up) {
  const uint32_t base = static_cast<uint32_t>(_vertices.size());
  for (const Vertex2D& v : flat.vertices()) _vertices.push_back(Vertex3D{origin + right * v.position.x + up * v.position.y, v.uv, v.color});
  for (const DrawCommand2D& c : flat.commands()) {
    if (c.indexCount == 0) continue;
    if (_commands.empty() || _commands.back().texture != c.texture)
      _commands.push_back(DrawCommand3D{c.texture, static_cast<uint32_t>(_indices.size()), 0});
    // Indices of the flat list count from its own first vertex: with 8 vertices already here,
    // index 2 becomes 10.
    for (uint32_t i = c.indexOffset; i < c.indexOffset + c.indexCount; ++i) _indices.push_back(base + flat.indices()[i]);
    _commands.back().indexCount += c.indexCount;
  }
}

}  // namespace wyrm
