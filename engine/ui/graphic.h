// Graphics of the UI: Image (sprite, colour, simple, sliced or filled) and
// Text, both on an object with a RectTransform; Shadow gives the graphic
// on its object a drop shadow. Drawn by UISystem into the render overlay.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/result.h"
#include "engine/render/draw_list_2d.h"
#include "engine/render/font.h"
#include "engine/scene/behaviour.h"
#include "engine/ui/fill.h"
#include "engine/ui/sprite_atlas.h"

namespace wyrm {

class RectTransform;

/// What a graphic draws with this frame.
struct GraphicDraw {
  DrawList2D& list;
  const RectTransform& rect;
  Mat4 toScreen;    ///< the object's local-to-screen matrix (shadow offset included)
  Color color;      ///< final colour (tint, or the shadow's colour)
  float scale = 1;  ///< screen pixels per local unit
};

class Graphic : public Behaviour {
  WYRM_BEHAVIOUR(Graphic, Behaviour)

 public:
  void Fields(FieldVisitor& v) override {
    v.Field("color", color, Color(1));
    v.Field("raycastTarget", raycastTarget, true);
  }

  Color color{1};
  /// Hit by the pointer (and so blocks presses to what lies below).
  bool raycastTarget = true;
  /// Multiplied into the colour (a Button's press tint).
  Color tint{1};

  virtual void Draw(const GraphicDraw& d) const = 0;
  /// `local` is in the object's own space; the default is the whole rectangle.
  virtual bool HitLocal(const RectTransform& rect, Vec2 local) const;
};

enum class ImageType : int { Simple = 0, Sliced = 1, Filled = 2 };

/// Named UIImage because the CPU image of the renderer is Image.
class UIImage : public Graphic {
  WYRM_BEHAVIOUR(UIImage, Graphic)

 public:
  void Fields(FieldVisitor& v) override {
    Graphic::Fields(v);
    v.Field("sprite", _spritePath);
    v.Field("type", type, ImageType::Simple);
    v.Field("fillMethod", fillMethod, FillMethod::Radial360);
    v.Field("fillOrigin", fillOrigin, FillOrigin::Bottom);
    v.Field("fillClockwise", fillClockwise, true);
    v.Field("fillAmount", fillAmount, 1.f);
  }

  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  FillOrigin fillOrigin = FillOrigin::Bottom;
  bool fillClockwise = true;
  float fillAmount = 1;

  /// "atlas/sprite"; an unknown name is an error naming this object and the
  /// image draws nothing until a sprite is set.
  Status SetSprite(const std::string& path);
  void SetSprite(Sprite sprite);
  const Sprite& sprite() const { return _sprite; }
  /// No sprite: a plain coloured rectangle (unless the sprite is missing).
  bool spriteMissing() const { return _missing; }

  FillSpec fill() const { return FillSpec{fillMethod, fillOrigin, fillClockwise, fillAmount}; }
  void Draw(const GraphicDraw& d) const override;
  bool HitLocal(const RectTransform& rect, Vec2 local) const override;

 protected:
  void Awake() override;

 private:
  std::string _spritePath;
  Sprite _sprite;
  bool _missing = false;
  mutable std::vector<FillPoint> _fillScratch;
};

enum class TextAnchor : int {
  UpperLeft = 0, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

enum class TextOverflow : int {
  Overflow = 0,  ///< one line per '\n', drawn past the box if long
  Wrap = 1,      ///< wrapped at spaces to the box width, may run past its bottom
  Truncate = 2,  ///< wrapped and clipped to the box
  Shrink = 3,    ///< made smaller until it fits the box (never larger than fontSize)
};

/// Named UIText to sit beside UIImage.
class UIText : public Graphic {
  WYRM_BEHAVIOUR(UIText, Graphic)

 public:
  void Fields(FieldVisitor& v) override {
    Graphic::Fields(v);
    v.Field("text", text);
    v.Field("font", _fontName, "bold");
    v.Field("fontSize", fontSize, 48.f);
    v.Field("alignment", alignment, TextAnchor::MiddleCenter);
    v.Field("overflow", overflow, TextOverflow::Wrap);
    v.Field("lineSpacing", lineSpacing, 1.f);
  }

  std::string text;
  float fontSize = 48;
  TextAnchor alignment = TextAnchor::MiddleCenter;
  TextOverflow overflow = TextOverflow::Wrap;
  float lineSpacing = 1;

  /// "bold", "regular" or a .ttf under the asset root; errors name this object.
  Status SetFont(const std::string& name);
  const Font* font() const { return _font.get(); }

  void Draw(const GraphicDraw& d) const override;

 protected:
  void Awake() override;

 private:
  std::string _fontName = "bold";
  std::shared_ptr<const Font> _font;
  // Wrapping is redone only when the text, size or width changes.
  mutable std::string _wrapped;
  mutable std::string _wrappedFrom;
  mutable float _wrappedSize = -1, _wrappedWidth = -1;
};

/// Breaks `text` at spaces so no line is wider than `width` (a word longer
/// than the width gets a line of its own).
std::string WrapText(const Font& font, std::string_view text, float size, float width);

/// Drop shadow under the graphic on the same object; switch it on and off
/// with SetEnabled.
class Shadow : public Behaviour {
  WYRM_BEHAVIOUR(Shadow, Behaviour)

 public:
  void Fields(FieldVisitor& v) override {
    v.Field("effectColor", effectColor, Color(0, 0, 0, 0.5f));
    v.Field("effectDistance", effectDistance, Vec2(4, -4));
  }
  Color effectColor{0, 0, 0, 0.5f};
  Vec2 effectDistance{4, -4};  ///< canvas units, y up
};

/// Fonts by name for one World, loaded once.
class UIFonts {
 public:
  static UIFonts& Install(World& world);
  Result<std::shared_ptr<const Font>> Get(World& world, std::string_view name);

 private:
  std::vector<std::pair<std::string, std::shared_ptr<const Font>>> _fonts;
};

}  // namespace wyrm
