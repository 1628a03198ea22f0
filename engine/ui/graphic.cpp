/*
 * Resolves sprites and fonts by name, turns images and text into geometry on a draw list, and
 * tests local points for hits. Awake passes the serialized names to the setters; each setter
 * installs its resource or leaves a state in which Draw emits nothing. Draw works in the
 * rectangle's local space, y up, and reaches the screen through the matrix in GraphicDraw. A
 * filled image is drawn and hit-tested from the same fill(). Draw is const but writes mutable
 * caches, so one graphic must not be drawn from two threads at once.
 */
#include "engine/ui/graphic.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "engine/ui/rect_transform.h"

namespace wyrm {

bool Graphic::HitLocal(const RectTransform& rect, Vec2 p) const {
  Vec2 mn = rect.localMin(), mx = rect.localMax();
  return p.x >= mn.x && p.y >= mn.y && p.x <= mx.x && p.y <= mx.y;
}

// ------------------------------------------------------------------ image

void UIImage::Awake() {
  // A sprite set from code before the image woke stays.
  if (!_spritePath.empty() && !_sprite) {
    Status s = SetSprite(_spritePath);
    if (!s) log().Error("{}", s.error());
  }
}

// On failure the current sprite is dropped and _missing set, so Draw shows nothing instead of the
// plain rectangle an image without a sprite gets. _spritePath changes only on success.
Status UIImage::SetSprite(const std::string& path) {
  auto r = SpriteAtlases::Install(world()).Find(path);
  if (!r) {
    _sprite = {};
    _missing = true;
    return MakeError(fmt::format("UIImage on \"{}\": field \"sprite\": {}", gameObject().path(), r.error()));
  }
  _spritePath = path;
  SetSprite(r.value());
  return {};
}

// Clears the missing flag even for an empty Sprite, which then draws as a plain coloured
// rectangle. _spritePath is left alone.
void UIImage::SetSprite(Sprite sprite) {
  _sprite = std::move(sprite);
  _missing = false;
}

// The sprite's alpha is not consulted: outside Filled, the whole rectangle counts, transparent
// texels included.
bool UIImage::HitLocal(const RectTransform& rect, Vec2 p) const {
  if (type == ImageType::Filled) return FillContains(rect.localMin(), rect.localMax(), fill(), p);
  return Graphic::HitLocal(rect, p);
}

void UIImage::Draw(const GraphicDraw& d) const {
  if (_missing) return;
  Color32 c = Color32::From(d.color);
  if (c.a == 0) return;
  Vec2 mn = d.rect.localMin(), mx = d.rect.localMax();
  if (mx.x <= mn.x || mx.y <= mn.y) return;
  const Image* tex = _sprite ? &_sprite.atlas->image() : nullptr;
  Vec2 uv0(0), uv1(0);
  if (_sprite) uv0 = _sprite.def().uvMin, uv1 = _sprite.def().uvMax;
  // unit (0..1, y up) across the sprite -> texture coordinates (v down).
  auto uvAt = [&](Vec2 unit) { return Vec2(Lerp(uv0.x, uv1.x, unit.x), Lerp(uv1.y, uv0.y, unit.y)); };
  auto vert = [&](Vec2 local, Vec2 unit) {
    return Vertex2D{Vec2(d.toScreen * Vec4(local, 0, 1)), uvAt(unit), c};
  };
  // The list is shared with whatever draws next, so its texture is put back at the end.
  const Image* keep = d.list.texture();
  d.list.SetTexture(tex);
  // a is the lower left corner and b the upper right in local space; the quad is split along the
  // a-b diagonal.
  auto quad = [&](Vec2 a, Vec2 b, Vec2 ua, Vec2 ub) {
    Vertex2D v0 = vert(a, ua), v1 = vert({b.x, a.y}, {ub.x, ua.y}), v2 = vert(b, ub), v3 = vert({a.x, b.y}, {ua.x, ub.y});
    d.list.AddTriangle(v0, v1, v2);
    d.list.AddTriangle(v0, v2, v3);
  };
  // Border order as used below: x left, y bottom, z right, w top, in sprite pixels.
  Vec4 border = _sprite ? _sprite.def().border : Vec4(0);
  if (type == ImageType::Filled) {
    BuildFillPolygon(mn, mx, fill(), _fillScratch);
    // Fan around point 0. A quarter radial fill has centre, start, one corner and end, so two
    // triangles; an empty polygon gives none, and writing i + 1 < size avoids the unsigned
    // underflow of size - 1.
    for (size_t i = 1; i + 1 < _fillScratch.size(); ++i)
      d.list.AddTriangle(vert(_fillScratch[0].position, _fillScratch[0].unit),
                         vert(_fillScratch[i].position, _fillScratch[i].unit),
                         vert(_fillScratch[i + 1].position, _fillScratch[i + 1].unit));
  } else if (type == ImageType::Sliced && _sprite && border != Vec4(0)) {
    // Nine patches: corners keep their pixel size, edges and middle stretch.
    Vec2 spriteSize(static_cast<float>(_sprite.def().width), static_cast<float>(_sprite.def().height));
    Vec2 lo(border.x, border.y), hi(border.z, border.w);
    Vec2 size = mx - mn;
    // Borders too big for the rectangle shrink per axis: 20 + 20 across a width of 30 gives 0.75,
    // so each takes 15 and the middle column has no width and is skipped. The 1e-6 avoids dividing
    // by zero on an axis without borders.
    Vec2 squeeze = glm::min(Vec2(1), size / glm::max(lo + hi, Vec2(1e-6f)));
    lo *= squeeze, hi *= squeeze;
    float xs[4] = {mn.x, mn.x + lo.x, mx.x - hi.x, mx.x};
    float ys[4] = {mn.y, mn.y + lo.y, mx.y - hi.y, mx.y};
    // Taken from the unsqueezed border, so a squeezed corner shows its whole art smaller instead
    // of cropped. A border of 8 in a 32 pixel sprite cuts at 0.25 and 0.75.
    float us[4] = {0, border.x / spriteSize.x, 1 - border.z / spriteSize.x, 1};
    float vs[4] = {0, border.y / spriteSize.y, 1 - border.w / spriteSize.y, 1};
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        if (xs[i + 1] > xs[i] && ys[j + 1] > ys[j])
          quad({xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {us[i], vs[j]}, {us[i + 1], vs[j + 1]});
  } else {
    // Also reached by Sliced without a sprite or with a zero border.
    quad(mn, mx, {0, 0}, {1, 1});
  }
  d.list.SetTexture(keep);
}

// ------------------------------------------------------------------- text

void UIText::Awake() {
  // Runs for the default name too, so text with no font field still gets one.
  Status s = SetFont(_fontName);
  if (!s) log().Error("{}", s.error());
}

Status UIText::SetFont(const std::string& name) {
  auto r = UIFonts::Install(world()).Get(world(), name);
  if (!r) {
    _font = nullptr;
    return MakeError(fmt::format("UIText on \"{}\": field \"font\": {}", gameObject().path(), r.error()));
  }
  _fontName = name;
  _font = r.value();
  // The wrap cache is not keyed by font; an impossible size forces new line breaks, which would
  // otherwise keep the old font's widths.
  _wrappedSize = -1;
  return {};
}

// Greedy wrap, one paragraph per '\n', keeping blank lines. With room for two words, "aa bb cc"
// becomes "aa bb\ncc": the space at the break is replaced by the newline.
std::string WrapText(const Font& font, std::string_view text, float size, float width) {
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    std::string line;
    size_t i = 0;
    while (i < para.size()) {
      size_t sp = para.find(' ', i);
      std::string_view word = para.substr(i, sp == std::string_view::npos ? std::string_view::npos : sp - i);
      std::string trial = line.empty() ? std::string(word) : line + " " + std::string(word);
      // The first word of a line is accepted unmeasured, so an overlong word neither splits nor
      // leaves an empty line before it.
      if (!line.empty() && font.Measure(trial, size).x > width) {
        out += line;
        out += '\n';
        line = std::string(word);
      } else {
        line = std::move(trial);
      }
      if (sp == std::string_view::npos) break;
      i = sp + 1;
    }
    out += line;
    if (nl == std::string_view::npos) break;
    out += '\n';
    start = nl + 1;
  }
  return out;
}

void UIText::Draw(const GraphicDraw& d) const {
  if (!_font || text.empty()) return;
  Color32 c = Color32::From(d.color);
  if (c.a == 0) return;
  Vec2 mn = d.rect.localMin(), mx = d.rect.localMax();
  Vec2 corners[2] = {Vec2(d.toScreen * Vec4(mn, 0, 1)), Vec2(d.toScreen * Vec4(mx, 0, 1))};
  // Sorting the mapped corners keeps the box's size positive when the matrix mirrors an axis.
  Vec2 smin = glm::min(corners[0], corners[1]), smax = glm::max(corners[0], corners[1]);
  Rect2D box{smin.x, smin.y, smax.x - smin.x, smax.y - smin.y};
  std::string_view shown = text;
  float size = fontSize;
  Vec2 localSize = mx - mn;
  if (overflow == TextOverflow::Wrap || overflow == TextOverflow::Truncate) {
    // text and fontSize are public and change without notice, so they are compared on each draw.
    // Line spacing is left out because it does not move the breaks.
    if (_wrappedFrom != text || _wrappedSize != fontSize || _wrappedWidth != localSize.x) {
      _wrapped = WrapText(*_font, text, fontSize, localSize.x);
      _wrappedFrom = text;
      _wrappedSize = fontSize;
      _wrappedWidth = localSize.x;
    }
    shown = _wrapped;
  } else if (overflow == TextOverflow::Shrink) {
    // One proportional step: text measuring 200x50 in a 100x40 box gives min(0.5, 0.8) = 0.5, so
    // size 48 becomes 24.
    Vec2 m = _font->Measure(text, fontSize, lineSpacing);
    float k = 1.f;
    if (m.x > localSize.x && m.x > 0.f) k = std::min(k, localSize.x / m.x);
    if (m.y > localSize.y && m.y > 0.f) k = std::min(k, localSize.y / m.y);
    size *= k;
  }
  TextStyle style;
  style.size = size * d.scale;
  style.color = c;
  style.lineSpacing = lineSpacing;
  int a = static_cast<int>(alignment);
  // TextAnchor counts in rows of three: LowerCenter is 7, and 7 % 3 = 1 is centre, 7 / 3 = 2 is
  // bottom.
  style.align = a % 3 == 0 ? TextAlign::Left : a % 3 == 1 ? TextAlign::Center : TextAlign::Right;
  style.valign = a / 3 == 0 ? TextVAlign::Top : a / 3 == 1 ? TextVAlign::Middle : TextVAlign::Bottom;
  if (overflow == TextOverflow::Truncate) d.list.PushClipRect(box);
  _font->Draw(d.list, shown, box, style);
  if (overflow == TextOverflow::Truncate) d.list.PopClipRect();
}

// ------------------------------------------------------------------ fonts

UIFonts& UIFonts::Install(World& world) {
  if (auto* f = world.FindService<UIFonts>()) return *f;
  return world.AddService<UIFonts>(std::make_unique<UIFonts>());
}

// Only successful loads are cached, so a failing name is tried again on each call. The empty name
// and "bold" use the same path but get separate entries.
Result<std::shared_ptr<const Font>> UIFonts::Get(World& world, std::string_view name) {
  for (auto& [n, f] : _fonts)
    if (n == name) return f;
  std::string path;
  if (name.empty() || name == "bold") {
    path = kDefaultBoldFontPath;
  } else if (name == "regular") {
    path = kDefaultFontPath;
  } else {
    auto p = world.assets().Resolve(std::string(name));
    if (!p) return MakeError(fmt::format("font \"{}\": {}", name, p.error()));
    path = p.value().string();
  }
  auto f = Font::Load(path);
  if (!f) return MakeError(fmt::format("font \"{}\": {}", name, f.error()));
  std::shared_ptr<const Font> font = f.value();
  _fonts.emplace_back(std::string(name), font);
  return font;
}

}  // namespace wyrm
