// A 2D draw list in screen pixels that the UI fills each frame and the
// renderer draws over the 3D scene. Screen space is the camera's: origin at
// the bottom-left corner, x right, y up, in drawable (framebuffer) pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/image.h"

namespace wyrm {

struct Vertex2D {
  Vec2 position;  ///< screen pixels, y up
  Vec2 uv;        ///< texture coordinates, (0, 0) = top-left texel of the image
  Color32 color;  ///< multiplied with the texture (straight alpha)
};

/// Axis-aligned rectangle in screen pixels; (x, y) is the bottom-left corner.
struct Rect2D {
  float x = 0, y = 0, width = 0, height = 0;
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
  /// The overlap of two rectangles (zero size when they do not meet).
  static Rect2D Intersect(const Rect2D& a, const Rect2D& b);
  friend bool operator==(const Rect2D&, const Rect2D&) = default;
};

/// A run of indexed triangles sharing one texture and clip rectangle.
struct DrawCommand2D {
  /// Image sampled by the run; null draws vertex colour only. The image
  /// must outlive the frame the list is drawn in.
  const Image* texture = nullptr;
  uint32_t indexOffset = 0;
  uint32_t indexCount = 0;
  bool clipped = false;
  Rect2D clipRect;
};

class DrawList2D {
 public:
  /// Empties the list, keeping its memory for the next frame.
  void Clear();

  /// Texture of the triangles added from now on (null: untextured).
  void SetTexture(const Image* texture) { _texture = texture; }
  const Image* texture() const { return _texture; }
  /// Clips what follows to `r`, intersected with the current clip rectangle.
  void PushClipRect(const Rect2D& r);
  void PopClipRect();

  void AddTriangle(const Vertex2D& a, const Vertex2D& b, const Vertex2D& c);
  /// Quad from `min` (bottom-left) to `max` (top-right); `uvTopLeft` maps to
  /// the top-left corner, `uvBottomRight` to the bottom-right one.
  void AddQuad(Vec2 min, Vec2 max, Vec2 uvTopLeft, Vec2 uvBottomRight, Color32 color);
  /// Solid rectangle, drawn untextured whatever texture is set.
  void AddRectFilled(Vec2 min, Vec2 max, Color32 color);
  /// Solid rectangle with rounded corners (radius clamped to half the short side).
  void AddRoundedRectFilled(Vec2 min, Vec2 max, float radius, Color32 color, int segmentsPerCorner = 6);
  /// Whole image stretched over the rectangle, tinted by `tint`.
  void AddImage(const Image* image, Vec2 min, Vec2 max, Color32 tint = {255, 255, 255, 255});
  /// Convex polygon as a fan around its first point, untextured.
  void AddConvexPolyFilled(const Vec2* points, int count, Color32 color);

  const std::vector<Vertex2D>& vertices() const { return _vertices; }
  const std::vector<uint32_t>& indices() const { return _indices; }
  const std::vector<DrawCommand2D>& commands() const { return _commands; }
  bool empty() const { return _indices.empty(); }
  /// True when an opaque, untextured, axis-aligned rectangle on the list
  /// (AddQuad, AddRectFilled, or two triangles sharing a diagonal; within
  /// the clip in force) covers all of `r`: whatever lies under the list
  /// there cannot show.
  bool Hides(const Rect2D& r) const;

 private:
  /// The command the next triangles go into, started anew when the
  /// texture or the clip changed.
  DrawCommand2D& Current(const Image* texture);
  /// Keeps the quad `corners` (in order round it, untextured) as the
  /// cover if it is an opaque rectangle larger than the one kept.
  void NoteCover(const Vertex2D (&corners)[4]);

  std::vector<Vertex2D> _vertices;
  std::vector<uint32_t> _indices;
  std::vector<DrawCommand2D> _commands;
  std::vector<Rect2D> _clipStack;
  const Image* _texture = nullptr;
  Rect2D _cover;  // the largest opaque rectangle drawn
  // The last AddTriangle's first vertex, while it is the last thing added:
  // its pair may complete a rectangle.
  size_t _lastTriangle = SIZE_MAX;
};

}  // namespace wyrm
