// A CPU RGBA8 image: sprites, icons, font atlases and screenshots. Row 0 is
// the top row, as in image files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/result.h"

namespace wyrm {

/// 8-bit RGBA colour, the pixel format of Image and of 2D vertices.
struct Color32 {
  uint8_t r = 0, g = 0, b = 0, a = 0;

  /// Rounds and clamps each 0..1 component.
  static Color32 From(const Color& c);
  Color ToColor() const { return Color(r / 255.f, g / 255.f, b / 255.f, a / 255.f); }
  friend bool operator==(const Color32&, const Color32&) = default;
};

class Image {
 public:
  Image();
  /// A width x height image filled with `fill`. Negative sizes count as 0.
  Image(int width, int height, Color32 fill = {});
  /// Copies get their own id, so a renderer never mistakes one for the other.
  Image(const Image& other);
  Image& operator=(const Image& other);
  Image(Image&& other) noexcept;
  Image& operator=(Image&& other) noexcept;

  int width() const { return _width; }
  int height() const { return _height; }
  bool empty() const { return _width == 0 || _height == 0; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < _width && y < _height; }

  /// Transparent black outside the image.
  Color32 GetPixel(int x, int y) const;
  /// Ignored outside the image, so shape drawing can clip by simply writing.
  void SetPixel(int x, int y, Color32 c);
  /// Source-over blend of `c` onto the pixel (straight alpha); ignored outside.
  void BlendPixel(int x, int y, Color32 c);
  void Fill(Color32 c);
  /// Fills the part of the rectangle that lies inside the image.
  void FillRect(int x, int y, int w, int h, Color32 c);
  /// Copies `src` with its top-left corner at (x, y), clipped to this image.
  void Blit(const Image& src, int x, int y);

  /// Tightly packed RGBA rows, top row first.
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(_pixels.data()); }
  const std::vector<Color32>& pixels() const { return _pixels; }
  /// Direct pixel access for bulk writers; call MarkChanged() afterwards.
  std::vector<Color32>& mutablePixels() { return _pixels; }

  /// Unique per image object for its lifetime (a GPU cache key).
  uint64_t id() const { return _id; }
  /// Changes whenever the pixels may have changed (re-upload check).
  uint32_t version() const { return _version; }
  void MarkChanged() { ++_version; }

  /// Writes a PNG; `withAlpha` false drops the alpha channel (screenshots).
  Status WritePng(const std::string& path, bool withAlpha = true) const;
  static Result<Image> LoadPng(const std::string& path);

 private:
  static uint64_t NextId();

  int _width = 0;
  int _height = 0;
  std::vector<Color32> _pixels;
  uint64_t _id;
  uint32_t _version = 0;
};

}  // namespace wyrm
