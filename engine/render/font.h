// A TrueType font baked into an atlas image at one pixel size; measures and
// lays out text and appends its quads to a DrawList2D at any size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/render/draw_list_2d.h"
#include "engine/render/image.h"

namespace wyrm {

inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDefaultBoldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

enum class TextAlign { Left, Center, Right };
enum class TextVAlign { Top, Middle, Bottom };

struct TextStyle {
  float size = 32;  ///< pixel height of the em box on screen
  Color32 color{255, 255, 255, 255};
  TextAlign align = TextAlign::Left;
  TextVAlign valign = TextVAlign::Top;
  float lineSpacing = 1.f;  ///< multiplier on the font's line height
};

class Font {
 public:
  /// Loads a .ttf file and bakes ASCII, Latin-1 and a few symbols at
  /// `bakeSize` pixels. Larger bakes stay sharp when drawn big.
  static Result<std::shared_ptr<Font>> Load(const std::string& path, float bakeSize = 64.f);
  static Result<std::shared_ptr<Font>> FromMemory(std::vector<uint8_t> ttf, float bakeSize, std::string name);

  /// White glyphs, coverage in alpha.
  const Image& atlas() const { return _atlas; }
  float bakeSize() const { return _bakeSize; }
  const std::string& name() const { return _name; }

  /// Metrics at a drawing size: ascent above the baseline (positive),
  /// descent below it (negative), and the distance between baselines.
  float Ascent(float size) const { return _ascent * size; }
  float Descent(float size) const { return _descent * size; }
  float LineHeight(float size) const { return _lineHeight * size; }
  bool HasGlyph(uint32_t codepoint) const { return Find(codepoint) >= 0; }

  /// Width of the widest line and height of the block of lines ('\n' breaks).
  Vec2 Measure(std::string_view utf8, float size, float lineSpacing = 1.f) const;
  /// Lays the text out inside `box` with the style's alignment and appends
  /// its quads (textured with the atlas). Text is not clipped to the box.
  void Draw(DrawList2D& list, std::string_view utf8, const Rect2D& box, const TextStyle& style) const;
  /// Draws a single block aligned around `anchor` (e.g. Center + Middle
  /// centres it on the point).
  void DrawAt(DrawList2D& list, std::string_view utf8, Vec2 anchor, const TextStyle& style) const;

 private:
  struct Glyph {
    uint32_t codepoint;
    float u0, v0, u1, v1;                 // atlas uv, v down
    float x0, y0, x1, y1;                 // quad relative to the pen, per unit size, y down
    float advance;                        // per unit size
  };
  Font() = default;
  int Find(uint32_t codepoint) const;
  int FindOrFallback(uint32_t codepoint) const;
  float Kern(int a, int b) const;
  float LineWidth(std::string_view line, float size) const;

  std::string _name;
  std::vector<uint8_t> _ttf;
  float _bakeSize = 0;
  float _ascent = 0, _descent = 0, _lineHeight = 0;  // per unit size
  Image _atlas;
  std::vector<Glyph> _glyphs;
  std::vector<int16_t> _low;  // codepoint < 256 -> glyph index or -1
  int _fallback = -1;
  static constexpr int kKernFirst = 32, kKernCount = 95;
  std::vector<float> _kern;   // printable ASCII pairs, per unit size
};

/// Decodes one UTF-8 code point at `i`, advancing it; malformed bytes give
/// U+FFFD and advance by one.
uint32_t DecodeUtf8(std::string_view s, size_t& i);

}  // namespace wyrm
