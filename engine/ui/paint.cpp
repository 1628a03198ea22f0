/*
 * Paints anti-aliased shapes, outlines and text into a CPU image, with y down and pixel centres at
 * half coordinates. The shape functions each pass a bounding box and a signed distance to Shade,
 * which takes the colour from Paint::At and blends by coverage. Outline composites a ring under
 * the existing pixels, and DrawText copies glyphs out of the font atlas, flipping y because fonts
 * lay out upwards. Whatever gets past its early checks ends with MarkChanged.
 */
#include "engine/ui/paint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace wyrm {

Color Paint::At(Vec2 p) const {
  switch (kind) {
    case Kind::Solid: return a;
    case Kind::Linear: {
      Vec2 d = p1 - p0;
      float len2 = glm::dot(d, d);
      // Projects p onto the line p0 to p1: with p0 (0,0) and p1 (10,0), the point (5,7) gives 50 /
      // 100 = 0.5. If both ends coincide, the result is colour a.
      float t = len2 > 0.f ? Clamp01(glm::dot(p - p0, d) / len2) : 0.f;
      return glm::mix(a, b, t);
    }
    case Kind::Radial: {
      // Colour a at p0, reaching b at the radius and staying b beyond it.
      float t = radius > 0.f ? Clamp01(glm::length(p - p0) / radius) : 0.f;
      return glm::mix(a, b, t);
    }
  }
  return a;
}

namespace paint {

namespace {

// Every shape is a signed distance (negative inside) evaluated per pixel in
// its bounding box; coverage is the distance's overlap with the pixel, which
// gives one-pixel anti-aliased edges without supersampling.
template <class Sdf>
void Shade(Image& img, Vec2 min, Vec2 max, const Paint& paint, Sdf&& sdf) {
  // One pixel of margin, because coverage reaches half a pixel past the edge. Clamping to the
  // image leaves the loops empty for a shape wholly outside it.
  int x0 = std::max(0, static_cast<int>(std::floor(min.x)) - 1);
  int y0 = std::max(0, static_cast<int>(std::floor(min.y)) - 1);
  int x1 = std::min(img.width() - 1, static_cast<int>(std::ceil(max.x)) + 1);
  int y1 = std::min(img.height() - 1, static_cast<int>(std::ceil(max.y)) + 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      Vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      // A distance of 0 at the pixel centre gives half coverage, -0.5 or less gives full and 0.5
      // or more none. The distance must therefore be in pixels.
      float cover = Clamp01(0.5f - sdf(p));
      if (cover <= 0.f) continue;
      Color c = paint.At(p);
      // Only alpha is scaled, as the colour is straight, not premultiplied.
      c.a *= cover;
      img.BlendPixel(x, y, Color32::From(c));
    }
  img.MarkChanged();
}

// The radius is limited to half the shorter side, which gives a pill shape. max must not lie below
// min, since std::clamp needs an upper bound of at least 0. At the centre of a 10x10 square with r
// 2, q is -3 and the result -3 - 2 = -5.
float RoundedRectSdf(Vec2 p, Vec2 min, Vec2 max, float r) {
  Vec2 c = (min + max) * 0.5f;
  Vec2 h = (max - min) * 0.5f;
  r = std::clamp(r, 0.f, std::min(h.x, h.y));
  Vec2 q = glm::abs(p - c) - h + Vec2(r);
  return glm::length(glm::max(q, Vec2(0))) + std::min(std::max(q.x, q.y), 0.f) - r;
}

float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
  Vec2 ab = b - a;
  float len2 = glm::dot(ab, ab);
  // Clamping t to the ends gives strokes round caps and joins; a zero-length segment becomes the
  // distance to a point.
  float t = len2 > 0.f ? Clamp01(glm::dot(p - a, ab) / len2) : 0.f;
  return glm::length(p - (a + ab * t));
}

// An empty span would leave the bounds inverted at 1e30, so callers return before this when there
// are no points.
void Bounds(std::span<const Vec2> pts, Vec2& mn, Vec2& mx) {
  mn = Vec2(1e30f);
  mx = Vec2(-1e30f);
  for (Vec2 p : pts) mn = glm::min(mn, p), mx = glm::max(mx, p);
}

}  // namespace

void FillCircle(Image& img, Vec2 c, float r, const Paint& paint) {
  Shade(img, c - Vec2(r), c + Vec2(r), paint, [&](Vec2 p) { return glm::length(p - c) - r; });
}

void StrokeCircle(Image& img, Vec2 c, float r, float width, const Paint& paint) {
  float h = width * 0.5f;
  // The stroke straddles the circle, half its width on each side of r.
  Shade(img, c - Vec2(r + h), c + Vec2(r + h), paint, [&](Vec2 p) { return std::abs(glm::length(p - c) - r) - h; });
}

void FillRoundedRect(Image& img, Vec2 min, Vec2 max, float radius, const Paint& paint) {
  Shade(img, min, max, paint, [&](Vec2 p) { return RoundedRectSdf(p, min, max, radius); });
}

void StrokeRoundedRect(Image& img, Vec2 min, Vec2 max, float radius, float width, const Paint& paint) {
  Shade(img, min, max, paint, [&](Vec2 p) {
    float d = RoundedRectSdf(p, min, max, radius);
    // The stroke lies wholly inside the rectangle. With width 3, d = -1 gives max(-1, -2) = -1,
    // painted; d = -4 gives max(-4, 1) = 1, left clear.
    return std::max(d, -(d + width));
  });
}

void FillPolygon(Image& img, std::span<const Vec2> pts, const Paint& paint) {
  if (pts.size() < 3) return;
  Vec2 mn, mx;
  Bounds(pts, mn, mx);
  Shade(img, mn, mx, paint, [&](Vec2 p) {
    float d = 1e30f;
    bool inside = false;
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      Vec2 a = pts[j], b = pts[i];
      d = std::min(d, SegmentDistance(p, a, b));
      // Even-odd rule: each edge crossed to the right of p flips the state, so areas covered twice
      // become holes. The test on y also rules out horizontal edges, which would divide by zero.
      if ((b.y > p.y) != (a.y > p.y) && p.x < (a.x - b.x) * (p.y - b.y) / (a.y - b.y) + b.x) inside = !inside;
    }
    return inside ? -d : d;
  });
}

void StrokePolyline(Image& img, std::span<const Vec2> pts, bool closed, float width, const Paint& paint) {
  if (pts.empty()) return;
  Vec2 mn, mx;
  Bounds(pts, mn, mx);
  float h = width * 0.5f;
  // A closed line gets one more segment, from the last point back to the first. A single open
  // point has no segments and is drawn as a dot.
  size_t segs = closed ? pts.size() : pts.size() - 1;
  Shade(img, mn - Vec2(h), mx + Vec2(h), paint, [&](Vec2 p) {
    float d = pts.size() == 1 ? glm::length(p - pts[0]) : 1e30f;
    for (size_t i = 0; i < segs; ++i) d = std::min(d, SegmentDistance(p, pts[i], pts[(i + 1) % pts.size()]));
    return d - h;
  });
}

void Outline(Image& img, float width, Color color) {
  if (img.empty() || !(width > 0.f)) return;
  const int w = img.width(), h = img.height();
  // A whole number of pixels is enough: the next offset along an axis is at least width + 1 away,
  // where the fade is already zero.
  const int r = static_cast<int>(std::ceil(width));
  // Coverage of the ring at a pixel: the best alpha within `width`, faded
  // over the last pixel so the outer edge is smooth too. The fade of each
  // offset is worked out once, and offsets it zeroes are never visited.
  struct Tap {
    int offset;  // into the padded alpha plane
    float fade;
  };
  const int pw = w + 2 * r;
  std::vector<Tap> taps;
  float centre = 0.f;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      float dist = std::sqrt(static_cast<float>(dx * dx + dy * dy));
      float fade = Clamp01(width + 0.5f - dist);
      if (fade > 0.f) taps.push_back({dy * pw + dx, fade});
      if (dx == 0 && dy == 0) centre = fade;
    }
  // Alpha with a transparent border of r, so no tap needs a bounds check.
  std::vector<float> alpha(static_cast<size_t>(pw) * static_cast<size_t>(h + 2 * r), 0.f);
  const std::vector<Color32>& src = img.pixels();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      alpha[static_cast<size_t>(y + r) * pw + static_cast<size_t>(x + r)] =
          src[static_cast<size_t>(y) * w + static_cast<size_t>(x)].a / 255.f;
  // Whether any pixel within r is drawn at all: rows of the square first,
  // then its columns.
  std::vector<uint8_t> rowNear(static_cast<size_t>(w) * static_cast<size_t>(h), 0), near(rowNear.size(), 0);
  // The scan runs r pixels ahead of the pixel it marks, so last is the newest drawn pixel up to at
  // + r. With r 2, a drawn pixel at 5 marks 3 to 7. Starting last at -1 - r keeps an empty row
  // unmarked.
  for (int y = 0; y < h; ++y)
    for (int x = 0, last = -1 - r; x < w + r; ++x) {
      if (x < w && src[static_cast<size_t>(y) * w + static_cast<size_t>(x)].a) last = x;
      const int at = x - r;
      if (at >= 0 && at < w && last >= at - r) rowNear[static_cast<size_t>(y) * w + static_cast<size_t>(at)] = 1;
    }
  // The same scan down the columns of rowNear completes the square, which contains every tap, so
  // skipping unmarked pixels loses no part of the ring.
  for (int x = 0; x < w; ++x)
    for (int y = 0, last = -1 - r; y < h + r; ++y) {
      if (y < h && rowNear[static_cast<size_t>(y) * w + static_cast<size_t>(x)]) last = y;
      const int at = y - r;
      if (at >= 0 && at < h && last >= at - r) near[static_cast<size_t>(at) * w + static_cast<size_t>(x)] = 1;
    }
  std::vector<float> ring(static_cast<size_t>(w) * static_cast<size_t>(h), 0.f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + static_cast<size_t>(x);
      if (!near[i]) continue;
      // Points into the padded plane, where even the negative tap offsets of an edge pixel stay
      // inside the allocation.
      const float* at = &alpha[static_cast<size_t>(y + r) * pw + static_cast<size_t>(x + r)];
      float best = *at * centre;
      for (const Tap& t : taps) {
        if (best >= 1.f) break;
        float a = at[t.offset];
        // A fade is at most 1, so a tap whose alpha does not exceed best cannot improve it.
        if (a <= best) continue;
        best = std::max(best, a * t.fade);
      }
      ring[i] = best;
    }
  std::vector<Color32>& px = img.mutablePixels();
  for (size_t i = 0; i < px.size(); ++i) {
    Color under = color;
    under.a *= ring[i];
    Color top = px[i].ToColor();
    // Existing pixel over the ring (straight alpha source-over).
    float outA = top.a + under.a * (1.f - top.a);
    // Stays transparent black when neither layer has alpha, which avoids dividing by zero.
    Color out(0);
    if (outA > 0.f) {
      Vec3 rgb = (Vec3(top) * top.a + Vec3(under) * under.a * (1.f - top.a)) / outA;
      out = Color(rgb, outA);
    }
    px[i] = Color32::From(out);
  }
  img.MarkChanged();
}

void DrawText(Image& img, const Font& font, std::string_view utf8, Vec2 topLeft, float size, Color color,
              TextAlign align) {
  // Lay the text out with the font's own code into a scratch list (y up,
  // origin at the image's bottom edge) and copy each glyph quad out of the
  // font atlas with bilinear sampling.
  DrawList2D list;
  TextStyle style;
  style.size = size;
  style.color = Color32::From(color);
  style.align = align;
  style.valign = TextVAlign::Top;
  Vec2 extent = font.Measure(utf8, size);
  // topLeft.x is the left edge, centre or right edge according to align: for text 100 wide at x
  // 200, Center starts at 150 and Right at 100.
  float boxX = topLeft.x;
  if (align == TextAlign::Center) boxX -= extent.x * 0.5f;
  if (align == TextAlign::Right) boxX -= extent.x;
  float H = static_cast<float>(img.height());
  // In an image 100 high, text 20 high at y 10 gets its bottom edge at 70, measured upwards.
  Rect2D box{boxX, H - topLeft.y - extent.y, extent.x, extent.y};
  font.Draw(list, utf8, box, style);
  const Image& atlas = font.atlas();
  auto sample = [&](Vec2 uv) {
    // Subtracting 0.5 puts texel centres on whole numbers, so the fractions below are the bilinear
    // weights. Only the atlas alpha is read; the colour comes from the parameter.
    float fx = uv.x * static_cast<float>(atlas.width()) - 0.5f, fy = uv.y * static_cast<float>(atlas.height()) - 0.5f;
    int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
    auto a = [&](int x, int y) { return atlas.GetPixel(x, y).a / 255.f; };
    return Lerp(Lerp(a(ix, iy), a(ix + 1, iy), tx), Lerp(a(ix, iy + 1), a(ix + 1, iy + 1), tx), ty);
  };
  const auto& v = list.vertices();
  for (size_t q = 0; q + 3 < v.size(); q += 4) {
    // AddQuad order: (min.x,min.y) (max.x,min.y) (max.x,max.y) (min.x,max.y).
    Vec2 pmin = v[q].position, pmax = v[q + 2].position;
    Vec2 uvBL = v[q].uv, uvTR = v[q + 2].uv;
    int x0 = std::max(0, static_cast<int>(std::floor(pmin.x))), x1 = std::min(img.width(), static_cast<int>(std::ceil(pmax.x)));
    // The quad's upper edge pmax.y gives the smaller image row, because y is flipped here.
    int yTop = std::max(0, static_cast<int>(std::floor(H - pmax.y))), yBot = std::min(img.height(), static_cast<int>(std::ceil(H - pmin.y)));
    for (int y = yTop; y < yBot; ++y)
      for (int x = x0; x < x1; ++x) {
        float u = (static_cast<float>(x) + 0.5f - pmin.x) / (pmax.x - pmin.x);
        float t = (H - (static_cast<float>(y) + 0.5f) - pmin.y) / (pmax.y - pmin.y);
        // The rounded-out bounds can include pixels whose centre is outside the quad; sampling
        // those would read beyond the glyph's own part of the atlas.
        if (u < 0.f || u > 1.f || t < 0.f || t > 1.f) continue;
        Vec2 uv(Lerp(uvBL.x, uvTR.x, u), Lerp(uvBL.y, uvTR.y, t));
        float cover = sample(uv);
        if (cover <= 0.f) continue;
        Color c = color;
        c.a *= cover;
        img.BlendPixel(x, y, Color32::From(c));
      }
  }
  img.MarkChanged();
}

}  // namespace paint
}  // namespace wyrm
