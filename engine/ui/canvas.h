// Canvas: a screen-space overlay on a root object, or a panel placed in the
// world (a soldier's health bar) that turns to face the camera and is drawn
// with the scene's depth. A screen canvas's content is laid out in canvas
// units, scaled from a reference resolution (portrait 1080x1920) to the
// screen; SafeArea keeps a panel inside the screen's safe area.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/behaviour.h"

namespace wyrm {

enum class CanvasRenderMode : int {
  ScreenSpace = 0,  ///< over the scene, scaled to the screen
  /// In the world at its object, centred there, facing the camera: one
  /// canvas unit is one unit of the object's scale (0.01: a 100-unit wide
  /// bar is one unit wide). Not hit by the pointer.
  WorldSpace = 1,
};

class Canvas : public Behaviour {
  WYRM_BEHAVIOUR(Canvas, Behaviour)

 public:
  void Fields(FieldVisitor& v) override {
    v.Field("renderMode", _renderMode, CanvasRenderMode::ScreenSpace);
    v.Field("referenceResolution", referenceResolution, Vec2(1080, 1920));
    v.Field("match", match, 0.5f);
    v.Field("sortOrder", sortOrder, 0);
    v.Field("maxAspect", maxAspect, 0.f);
  }

  CanvasRenderMode renderMode() const { return _renderMode; }
  /// Switches the mode, at once for an enabled canvas: the UI keeps screen
  /// and world canvases apart, so a frame lays out only the screen ones.
  void SetRenderMode(CanvasRenderMode mode);
  bool worldSpace() const { return _renderMode == CanvasRenderMode::WorldSpace; }
  /// Screen canvases: the layout's size. World canvases: the canvas's size
  /// in canvas units.
  Vec2 referenceResolution{1080, 1920};
  /// 0 scales with the screen's width, 1 with its height, between blends
  /// the two (in log space, so halfway is their geometric mean).
  float match = 0.5f;
  /// Higher draws on top and is hit first.
  int sortOrder = 0;

  /// Widest width / height the canvas takes (0: the whole screen). A wider
  /// screen gets the canvas centred at this aspect, full height, so a
  /// portrait layout stays portrait in a landscape window.
  float maxAspect = 0;
  /// Screen pixels per canvas unit.
  float scaleFactor() const { return _scale; }
  /// Canvas size in canvas units.
  Vec2 size() const { return _size; }
  /// The canvas's rectangle on screen, pixels.
  Vec2 screenMin() const { return _screenMin; }
  Vec2 screenSize() const { return _screenSize; }

  /// Fits the canvas to the screen: its object sits at the screen origin,
  /// scaled by the scale factor (UISystem's layout pass). A world canvas
  /// keeps its object where the scene put it.
  void Layout(Vec2 screenSize);

  static float ScaleFor(Vec2 screen, Vec2 reference, float match);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  CanvasRenderMode _renderMode = CanvasRenderMode::ScreenSpace;
  float _scale = 1;
  Vec2 _size{1080, 1920};
  Vec2 _screenMin{0};
  Vec2 _screenSize{1080, 1920};
};

/// Makes its RectTransform cover the screen's safe area (UISystem's insets),
/// so HUD content keeps clear of notches and rounded corners.
class SafeArea : public Behaviour {
  WYRM_BEHAVIOUR(SafeArea, Behaviour)
};

/// Clips the graphics below it (not its own) to its RectTransform's
/// rectangle, drawing and hits alike: a column that scrolls past its frame.
/// An inner mask clips to the overlap with the outer one.
class RectMask : public Behaviour {
  WYRM_BEHAVIOUR(RectMask, Behaviour)
};

}  // namespace wyrm
