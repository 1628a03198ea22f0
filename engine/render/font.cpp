/*
 * Bakes TrueType bytes into one atlas image and a glyph table, then uses both to measure text and
 * emit textured quads. Load reads the file and hands it to FromMemory, which stores metrics
 * divided by the bake size, so the const methods only multiply by a drawing size. LineWidth and
 * Draw walk a line the same way: decode UTF-8, find the glyph, add kerning and advance. Alignment
 * depends on the two staying in step.
 */
#include "engine/render/font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace wyrm {

// The caller must pass i < s.size(), as the lead byte is read unchecked. Each continuation byte
// adds six bits: E2 80 A6 gives (2 << 12) | (0 << 6) | 0x26 = 0x2026 and moves i by three. i
// always advances, so decoding loops end.
uint32_t DecodeUtf8(std::string_view s, size_t& i) {
  const auto c0 = static_cast<uint8_t>(s[i]);
  auto cont = [&](size_t k) { return i + k < s.size() && (static_cast<uint8_t>(s[i + k]) & 0xC0) == 0x80; };
  auto bits = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(s[i + k]) & 0x3F); };
  uint32_t cp = 0xFFFD;
  size_t len = 1;
  if (c0 < 0x80) {
    cp = c0;
  } else if ((c0 & 0xE0) == 0xC0 && cont(1)) {
    cp = ((c0 & 0x1Fu) << 6) | bits(1);
    // Overlong forms are refused: C0 80 would decode to 0, below 0x80, so it yields U+FFFD and
    // only the lead byte is consumed.
    len = cp >= 0x80 ? 2 : 1;
    if (len == 1) cp = 0xFFFD;
  } else if ((c0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
    cp = ((c0 & 0x0Fu) << 12) | (bits(1) << 6) | bits(2);
    len = 3;
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD, len = 1;
  } else if ((c0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
    cp = ((c0 & 0x07u) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
    len = 4;
    if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD, len = 1;
  }
  i += len;
  return cp;
}

Result<std::shared_ptr<Font>> Font::Load(const std::string& path, float bakeSize) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return MakeError("cannot open font '" + path + "' (is fonts-dejavu-core installed?)");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return FromMemory(std::move(bytes), bakeSize, path);
}

Result<std::shared_ptr<Font>> Font::FromMemory(std::vector<uint8_t> ttf, float bakeSize, std::string name) {
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  if (!(bakeSize >= 4.f && bakeSize <= 256.f))
    return MakeError("font '" + name + "': bake size " + std::to_string(bakeSize) + " is outside 4..256 pixels");
  if (ttf.size() < 12) return MakeError("font '" + name + "' is not a TrueType file (too short)");
  const int offset = stbtt_GetFontOffsetForIndex(ttf.data(), 0);
  stbtt_fontinfo info;
  if (offset < 0 || !stbtt_InitFont(&info, ttf.data(), offset))
    return MakeError("font '" + name + "' is not a TrueType file stb_truetype can read");

  std::shared_ptr<Font> f(new Font());
  f->_name = std::move(name);
  f->_bakeSize = bakeSize;

  // Codepoints to bake: printable ASCII, Latin-1, and symbols the game's
  // text uses. Missing ones are skipped so they fall back to '?'.
  std::vector<int> cps;
  for (int c = 32; c < 127; ++c) cps.push_back(c);
  for (int c = 160; c < 256; ++c) cps.push_back(c);
  for (int c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x2190, 0x2191, 0x2192, 0x2193,
                0x2605, 0x2606, 0x2665, 0x2713, 0x2715, 0x221E})
    cps.push_back(c);
  cps.erase(std::remove_if(cps.begin(), cps.end(), [&](int c) { return c != 32 && stbtt_FindGlyphIndex(&info, c) == 0; }),
            cps.end());

  std::vector<stbtt_packedchar> packed(cps.size());
  std::vector<uint8_t> alpha;
  int w = 512, h = 256;
  // Doubles one side until everything fits: 512x256, 512x512, 1024x512 and so on up to 4096x4096,
  // after which w becomes 8192 and the bake fails. Each try starts from a cleared buffer.
  for (;;) {
    alpha.assign(static_cast<size_t>(w) * h, 0);
    stbtt_pack_context pc;
    if (!stbtt_PackBegin(&pc, alpha.data(), w, h, 0, 1, nullptr)) return MakeError("font '" + f->_name + "': out of memory");
    stbtt_PackSetOversampling(&pc, bakeSize < 40.f ? 2 : 1, 1);
    stbtt_pack_range range{};
    range.font_size = bakeSize;
    range.array_of_unicode_codepoints = cps.data();
    range.num_chars = static_cast<int>(cps.size());
    range.chardata_for_range = packed.data();
    const int ok = stbtt_PackFontRanges(&pc, ttf.data(), 0, &range, 1);
    stbtt_PackEnd(&pc);
    if (ok) break;
    if (w <= h) w *= 2; else h *= 2;
    if (w > 4096) return MakeError("font '" + f->_name + "': glyphs do not fit a 4096 atlas; lower the bake size");
  }

  // Colour is white even where alpha is 0, so linear filtering at a glyph's edge fades coverage
  // without darkening the colour.
  f->_atlas = Image(w, h, Color32{255, 255, 255, 0});
  auto& px = f->_atlas.mutablePixels();
  for (size_t i = 0; i < alpha.size(); ++i) px[i].a = alpha[i];
  f->_atlas.MarkChanged();

  // Metrics are kept per unit size: an advance of 32 px baked at 64 becomes 0.5, which is 10 px at
  // size 20.
  const float inv = 1.f / bakeSize;
  f->_low.assign(256, -1);
  f->_glyphs.reserve(cps.size());
  for (size_t i = 0; i < cps.size(); ++i) {
    const stbtt_packedchar& p = packed[i];
    Glyph g{static_cast<uint32_t>(cps[i]),
            p.x0 / float(w), p.y0 / float(h), p.x1 / float(w), p.y1 / float(h),
            p.xoff * inv, p.yoff * inv, p.xoff2 * inv, p.yoff2 * inv, p.xadvance * inv};
    if (cps[i] < 256) f->_low[cps[i]] = static_cast<int16_t>(f->_glyphs.size());
    f->_glyphs.push_back(g);
  }
  // Stays -1 when the font has no '?'; characters without a glyph are then skipped by LineWidth
  // and Draw.
  f->_fallback = f->_low['?'];

  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  // stb_truetype scales ascent minus descent to the pixel height, so after the division _ascent -
  // _descent comes to about 1 and a single line measures as tall as its size.
  const float scale = stbtt_ScaleForPixelHeight(&info, bakeSize) * inv;
  f->_ascent = ascent * scale;
  f->_descent = descent * scale;
  f->_lineHeight = (ascent - descent + gap) * scale;

  f->_kern.assign(kKernCount * kKernCount, 0.f);
  for (int a = 0; a < kKernCount; ++a)
    for (int b = 0; b < kKernCount; ++b)
      f->_kern[a * kKernCount + b] = stbtt_GetCodepointKernAdvance(&info, kKernFirst + a, kKernFirst + b) * scale;
  // info points into these bytes, so the move waits until after the last stb_truetype call.
  f->_ttf = std::move(ttf);
  return f;
}

int Font::Find(uint32_t cp) const {
  if (cp < 256) return _low[cp];
  for (size_t i = 0; i < _glyphs.size(); ++i)
    if (_glyphs[i].codepoint == cp) return static_cast<int>(i);
  return -1;
}

int Font::FindOrFallback(uint32_t cp) const {
  const int g = Find(cp);
  return g >= 0 ? g : _fallback;
}

// Takes glyph indices, but the table is laid out by code point. A negative index, such as prev at
// the start of a line, gives 0.
float Font::Kern(int a, int b) const {
  if (a < 0 || b < 0) return 0.f;
  const int ca = static_cast<int>(_glyphs[a].codepoint) - kKernFirst, cb = static_cast<int>(_glyphs[b].codepoint) - kKernFirst;
  if (ca < 0 || cb < 0 || ca >= kKernCount || cb >= kKernCount) return 0.f;
  return _kern[ca * kKernCount + cb];
}

float Font::LineWidth(std::string_view line, float size) const {
  float x = 0;
  int prev = -1;
  for (size_t i = 0; i < line.size();) {
    const int g = FindOrFallback(DecodeUtf8(line, i));
    if (g < 0) continue;
    x += (Kern(prev, g) + _glyphs[g].advance) * size;
    prev = g;
  }
  return x;
}

namespace {
// Calls f at least once: an empty string gives one empty line, and "a\n" gives "a" and then an
// empty one.
template <class F>
void ForEachLine(std::string_view s, F&& f) {
  size_t start = 0;
  for (;;) {
    const size_t nl = s.find('\n', start);
    f(s.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}
}  // namespace

Vec2 Font::Measure(std::string_view utf8, float size, float lineSpacing) const {
  float w = 0;
  int lines = 0;
  ForEachLine(utf8, [&](std::string_view line) {
    w = std::max(w, LineWidth(line, size));
    ++lines;
  });
  const float h = (_ascent - _descent) * size + (lines - 1) * _lineHeight * size * lineSpacing;
  return {w, h};
}

void Font::Draw(DrawList2D& list, std::string_view utf8, const Rect2D& box, const TextStyle& st) const {
  const float size = st.size;
  const float step = _lineHeight * size * st.lineSpacing;
  const Vec2 block = Measure(utf8, size, st.lineSpacing);
  float baseline = 0;  // of the first line, y up
  switch (st.valign) {
    case TextVAlign::Top: baseline = box.yMax() - _ascent * size; break;
    // Top of the centred block minus the ascent. With y 0, height 100, block height 40 and ascent
    // 30 the baseline is 50 + 20 - 30 = 40, and the text fills 30..70.
    case TextVAlign::Middle: baseline = box.y + box.height * 0.5f + block.y * 0.5f - _ascent * size; break;
    case TextVAlign::Bottom: baseline = box.y + block.y - _ascent * size; break;
  }
  // Put back at the end, so the caller's next quads are not drawn with the atlas.
  const Image* keep = list.texture();
  list.SetTexture(&_atlas);
  ForEachLine(utf8, [&](std::string_view line) {
    const float lw = LineWidth(line, size);
    float x = box.x;
    if (st.align == TextAlign::Center) x = box.x + (box.width - lw) * 0.5f;
    if (st.align == TextAlign::Right) x = box.xMax() - lw;
    int prev = -1;
    for (size_t i = 0; i < line.size();) {
      const int gi = FindOrFallback(DecodeUtf8(line, i));
      if (gi < 0) continue;
      const Glyph& g = _glyphs[gi];
      x += Kern(prev, gi) * size;
      // A glyph with no area, such as a space, adds no quad, yet its advance still moves the pen.
      if (g.x1 > g.x0 && g.y1 > g.y0)
        list.AddQuad({x + g.x0 * size, baseline - g.y1 * size}, {x + g.x1 * size, baseline - g.y0 * size},
                     {g.u0, g.v0}, {g.u1, g.v1}, st.color);
      x += g.advance * size;
      prev = gi;
    }
    baseline -= step;
  });
  list.SetTexture(keep);
}

void Font::DrawAt(DrawList2D& list, std::string_view utf8, Vec2 anchor, const TextStyle& st) const {
  Rect2D box{anchor.x, anchor.y, 0, 0};
  Draw(list, utf8, box, st);
}

}  // namespace wyrm
