// A list of textured, coloured triangles in world space that the UI's world
// canvases fill each frame. The renderer draws it after the scene's
// transparent surfaces, tested against the depth the scene left, without
// writing depth, in the order it was filled (the UI fills far to near).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/draw_list_2d.h"

namespace wyrm {

struct Vertex3D {
  Vec3 position;
  Vec2 uv;        ///< (0, 0) = top-left texel of the image
  Color32 color;  ///< multiplied with the texture (straight alpha)
};

/// A run of triangles sharing one texture (null: vertex colour only).
struct DrawCommand3D {
  const Image* texture = nullptr;
  uint32_t indexOffset = 0;
  uint32_t indexCount = 0;
};

class DrawList3D {
 public:
  /// Empties the list, keeping its memory for the next frame.
  void Clear();
  /// Appends every triangle of `flat`, its point (x, y) placed at
  /// origin + right * x + up * y. Clip rectangles of `flat` do not apply.
  void AddPlane(const DrawList2D& flat, Vec3 origin, Vec3 right, Vec3 up);

  const std::vector<Vertex3D>& vertices() const { return _vertices; }
  const std::vector<uint32_t>& indices() const { return _indices; }
  const std::vector<DrawCommand3D>& commands() const { return _commands; }
  bool empty() const { return _indices.empty(); }

 private:
  std::vector<Vertex3D> _vertices;
  std::vector<uint32_t> _indices;
  std::vector<DrawCommand3D> _commands;
};

}  // namespace wyrm
