// UISystem: lays out every Canvas, fills the render overlay with its
// graphics, and turns the pointer into press / drag / release callbacks on
// UI elements, or on 3D colliders when the press misses the UI.
#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/render/draw_list_2d.h"
#include "engine/render/draw_list_3d.h"
#include "engine/scene/event.h"
#include "engine/scene/ref.h"
#include "engine/scene/system.h"
#include "engine/ui/event_system.h"
#include "engine/ui/pointer_event.h"

namespace wyrm {

class Button;
class Canvas;
struct CameraProjection;
class Graphic;
class RectTransform;

/// The pointer for one frame (Input feeds it; tests may set it directly).
struct PointerState {
  Vec2 position{0};
  bool down = false;  ///< went down this frame
  bool held = false;  ///< down now (also in the down frame)
  bool up = false;    ///< released this frame
};

/// Screen-space insets (pixels) the safe area keeps clear.
struct SafeInsets {
  float left = 0, bottom = 0, right = 0, top = 0;
};

class UISystem final : public System {
 public:
  /// Pointer handling right after the input poll (-1000); drawing before the GL renderer (10000).
  static constexpr int kOrder = -900;

  static UISystem& Install(World& world);
  static UISystem* Find(World& world);

  int order() const override { return kOrder; }
  void OnInputPoll(World& world) override;
  void OnRender(World& world) override;

  /// Screen size in pixels: the render screen when there is one, else the
  /// input's, else 1080x1920; SetScreenSize overrides it.
  Vec2 screenSize(World& world) const;
  void SetScreenSize(Vec2 size) { _screenOverride = size; }
  /// The safe-area hook: the platform layer reports the screen's cut-outs.
  void SetSafeInsets(SafeInsets insets) { _safe = insets; }
  const SafeInsets& safeInsets() const { return _safe; }

  /// Pointer state to use instead of Input's (tests; a platform without Input).
  void SetPointerOverride(const PointerState& p) {
    _override = p;
    _hasOverride = true;
  }
  void ClearPointerOverride() { _hasOverride = false; }
  const PointerState& pointer() const { return _pointer; }

  /// Lays out every active screen canvas now and lists its graphics in draw
  /// order (world canvases are laid out as they are drawn, those in view).
  void Layout(World& world);
  /// Layout, then appends every graphic (and shadow) of the screen
  /// canvases to `list`.
  void BuildDrawList(World& world, DrawList2D& list);
  /// Layout, then lays out and appends the world canvases as seen by
  /// `camera`: each centred on its object, facing the camera, farthest
  /// first; those out of its view are left out.
  void BuildWorldDrawList(World& world, const CameraProjection& camera, DrawList3D& out);
  /// Canvases with a GraphicRaycaster, highest sort order first, topmost first.
  void RaycastAll(Vec2 screen, ScratchVector<RaycastResult>& out) const;
  /// Only the graphics of `canvas`.
  void RaycastCanvas(const Canvas& canvas, Vec2 screen, ScratchVector<RaycastResult>& out) const;
  bool IsPointerOverUI(Vec2 screen) const;

  void AddCanvas(Canvas& c);
  void RemoveCanvas(Canvas& c);

  /// The object a press on `hit` goes to: the nearest Button or Slider at
  /// or above it, else itself.
  static GameObject* PressTarget(GameObject& hit);

  /// Every click of every button, after the button's own calls (one place
  /// for what all buttons share, such as their sound).
  Event<Button&> buttonClicked;

 private:
  struct Entry {
    Ref<Graphic> graphic;
    Ref<RectTransform> rect;
    Ref<Canvas> canvas;
    int sortOrder = 0;
    int depth = 0;
    bool raycast = false;  // its canvas has a GraphicRaycaster
    int clip = -1;         // index in _clips of the mask above it, or -1
    // Screen -> local, recomputed only when the transform's version moves.
    mutable Mat4 toLocal{1};
    mutable uint32_t version = 0;
  };
  // A RectMask's rectangle and the mask enclosing it (-1: none).
  struct Clip {
    Ref<RectTransform> rect;
    int outer = -1;
  };
  bool Hit(const Entry& e, Vec2 screen) const;
  bool InsideClip(int clip, Vec2 screen) const;
  /// The clip's rectangle on screen, intersected with its outer clips.
  Rect2D ClipRect(int clip) const;
  void LayoutCanvas(Canvas& c);
  void LayoutWorldCanvases(const CameraProjection& camera);
  void LayoutObject(GameObject& o, Vec2 parentMin, Vec2 parentSize, const Canvas& canvas, bool raycast, int clip);
  struct CanvasRange {
    Canvas* canvas;
    size_t first, last;  // its entries
  };
  static void DrawEntry(const Entry& e, const Mat4& toTarget, float scale, float shadowScale, DrawList2D& list);
  void DrawWorldCanvases(const CameraProjection& camera, DrawList3D& out);
  void ReadPointer(World& world);
  void Deliver(GameObject& target, void (Behaviour::*fn)(const PointerEvent&));
  GameObject* HoveredTarget(Vec2 screen);

  std::vector<Entry> _entries;
  std::vector<Clip> _clips;
  std::vector<Ref<Canvas>> _canvases;       // screen space
  std::vector<Ref<Canvas>> _worldCanvases;  // world space
  ScratchVector<RaycastResult> _hits;  // on the heap: kept between frames
  std::vector<Ref<Behaviour>> _deliverScratch;
  std::vector<Canvas*> _canvasScratch;
  std::vector<CanvasRange> _ranges;                  // per laid-out canvas
  std::vector<std::pair<float, size_t>> _worldOrder;  // depth, range
  DrawList2D _flat;                                  // one world canvas in its own units
  std::vector<Graphic*> _graphicScratch;
  Vec2 _screenOverride{0};
  Vec2 _screen{1080, 1920};
  SafeInsets _safe;
  PointerState _override;
  bool _hasOverride = false;
  PointerState _pointer;
  Vec2 _lastPosition{0};
  PointerEvent _event;
  bool _pressActive = false;
  int _depthCounter = 0;
};

/// Adds Canvas, SafeArea, RectTransform, UIImage, UIText, Shadow, Button,
/// Slider, GraphicRaycaster and EventSystem to a type registry.
void RegisterUITypes(TypeRegistry& registry);

}  // namespace wyrm
