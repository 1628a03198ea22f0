/*
 * Holds RGBA pixels in one row-by-row array and edits, copies, loads and saves them on the CPU.
 * Each image carries an id and a version: the id tells images apart and edits raise the version,
 * so a cache keyed on both can notice stale content. Drawing calls clip to the image instead of
 * failing, while file calls report errors through their result.
 */
#include "engine/render/image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace wyrm {

namespace {
uint8_t ToByte(float v) {
  // Clamping first keeps the cast in range; adding 0.5 makes truncation round to nearest, so 0.5
  // gives 128 and 1 gives 255.
  v = Clamp01(v) * 255.f + 0.5f;
  return static_cast<uint8_t>(v);
}
}  // namespace

Color32 Color32::From(const Color& c) { return Color32{ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }

uint64_t Image::NextId() {
  // Identity only (never part of game state), so a process-wide counter is
  // harmless to determinism.
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

Image::Image() : _id(NextId()) {}

Image::Image(int width, int height, Color32 fill) : _id(NextId()) {
  // Negative sizes become 0, giving an empty image.
  _width = std::max(0, width);
  _height = std::max(0, height);
  _pixels.assign(static_cast<size_t>(_width) * _height, fill);
}

Image::Image(const Image& o) : _width(o._width), _height(o._height), _pixels(o._pixels), _id(NextId()) {}

Image& Image::operator=(const Image& o) {
  if (this != &o) {
    _width = o._width;
    _height = o._height;
    _pixels = o._pixels;
    // The target keeps its id, so only the version shows that its content changed.
    ++_version;
  }
  return *this;
}

Image::Image(Image&& o) noexcept
    : _width(o._width), _height(o._height), _pixels(std::move(o._pixels)), _id(o._id), _version(o._version) {
  o._width = o._height = 0;
  o._pixels.clear();
  // The id moves along with the pixels, so the emptied source needs a new one to keep ids unique.
  o._id = NextId();
}

Image& Image::operator=(Image&& o) noexcept {
  if (this != &o) {
    _width = o._width;
    _height = o._height;
    _pixels = std::move(o._pixels);
    ++_version;
    o._width = o._height = 0;
    o._pixels.clear();
    // The source keeps its id but lost its pixels, which counts as a change.
    ++o._version;
  }
  return *this;
}

Color32 Image::GetPixel(int x, int y) const {
  if (!Contains(x, y)) return {};
  return _pixels[static_cast<size_t>(y) * _width + x];
}

void Image::SetPixel(int x, int y, Color32 c) {
  if (!Contains(x, y)) return;
  _pixels[static_cast<size_t>(y) * _width + x] = c;
  ++_version;
}

void Image::BlendPixel(int x, int y, Color32 c) {
  if (!Contains(x, y)) return;
  Color32& d = _pixels[static_cast<size_t>(y) * _width + x];
  const int sa = c.a;
  // Destination alpha left showing through the source. With source alpha 128 over an opaque pixel,
  // da is 127 and oa 255, so red 255 over 0 gives 128.
  const int da = d.a * (255 - sa) / 255;
  const int oa = sa + da;
  // Both are fully transparent; dividing by oa would fail.
  if (oa == 0) {
    d = {};
  } else {
    d.r = static_cast<uint8_t>((c.r * sa + d.r * da) / oa);
    d.g = static_cast<uint8_t>((c.g * sa + d.g * da) / oa);
    d.b = static_cast<uint8_t>((c.b * sa + d.b * da) / oa);
    d.a = static_cast<uint8_t>(oa);
  }
  ++_version;
}

void Image::Fill(Color32 c) {
  std::fill(_pixels.begin(), _pixels.end(), c);
  ++_version;
}

void Image::FillRect(int x, int y, int w, int h, Color32 c) {
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  // The end is taken from the unclipped x, so x -3 with width 5 fills columns 0 and 1.
  const int x1 = std::min(_width, x + std::max(0, w)), y1 = std::min(_height, y + std::max(0, h));
  for (int yy = y0; yy < y1; ++yy)
    std::fill_n(_pixels.begin() + static_cast<ptrdiff_t>(yy) * _width + x0, std::max(0, x1 - x0), c);
  ++_version;
}

// Overwrites pixels, alpha included, without blending. Subtracting x and y maps back into src when
// the left or top is clipped.
void Image::Blit(const Image& src, int x, int y) {
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(_width, x + src._width), y1 = std::min(_height, y + src._height);
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx)
      _pixels[static_cast<size_t>(yy) * _width + xx] = src._pixels[static_cast<size_t>(yy - y) * src._width + (xx - x)];
  ++_version;
}

Status Image::WritePng(const std::string& path, bool withAlpha) const {
  if (empty()) return MakeError("cannot write '" + path + "': the image is empty");
  int ok = 0;
  if (withAlpha) {
    ok = stbi_write_png(path.c_str(), _width, _height, 4, data(), _width * 4);
  } else {
    // Repacked to three bytes per pixel; alpha is dropped, not blended in.
    std::vector<uint8_t> rgb(static_cast<size_t>(_width) * _height * 3);
    for (size_t i = 0; i < _pixels.size(); ++i) {
      rgb[i * 3 + 0] = _pixels[i].r;
      rgb[i * 3 + 1] = _pixels[i].g;
      rgb[i * 3 + 2] = _pixels[i].b;
    }
    ok = stbi_write_png(path.c_str(), _width, _height, 3, rgb.data(), _width * 3);
  }
  if (!ok) return MakeError("cannot write '" + path + "': check that the directory exists and is writable");
  return {};
}

Result<Image> Image::LoadPng(const std::string& path) {
  int w = 0, h = 0, n = 0;
  // The final 4 forces RGBA whatever the file holds, matching the four bytes per pixel copied
  // below.
  stbi_uc* px = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!px) {
    const char* why = stbi_failure_reason();
    return MakeError("cannot read image '" + path + "': " + (why ? why : "unknown error"));
  }
  Image img(w, h);
  std::memcpy(img._pixels.data(), px, static_cast<size_t>(w) * h * 4);
  stbi_image_free(px);
  return img;
}

}  // namespace wyrm
