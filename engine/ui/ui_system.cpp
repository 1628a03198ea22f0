/*
 * Lays out canvases, draws their graphics and routes the pointer to behaviours. Layout walks the
 * active screen canvases in sort order and flattens them into one entry list, which drawing reads
 * forwards and hit tests read backwards, so what is drawn last is hit first. World canvases join
 * that list only when a camera is known, after Layout, because Layout clears it. Polling input
 * lays out first, then finds the target under the pointer and delivers down, drag and up to it. A
 * press keeps its target until it ends, wherever the pointer moves.
 */
#include "engine/ui/ui_system.h"

#include <algorithm>

#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/render_world.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/sprite_atlas.h"

namespace wyrm {

namespace {
constexpr InputName kFire1{"Fire1"};
}

UISystem& UISystem::Install(World& world) {
  // A second call returns the installed system, so it is not registered for updates or screen
  // changes twice.
  if (auto* s = world.FindService<UISystem>()) return *s;
  SpriteAtlases::Install(world);
  UIFonts::Install(world);
  UISystem& s = world.AddService<UISystem>(std::make_unique<UISystem>());
  world.AddSystem(s);
  // A screen full of stacked graphics (the success cards) under the pointer
  // must not grow the hover list mid-level.
  s._hits.reserve(64);
  // Canvases follow a resize at once, so presses before the next render
  // already hit the new layout.
  if (RenderWorld* rw = RenderWorld::Find(world))
    rw->screenChanged.Add(&s, [&s, &world](const Screen&) { s.Layout(world); });
  return s;
}

UISystem* UISystem::Find(World& world) { return world.FindService<UISystem>(); }

void UISystem::AddCanvas(Canvas& c) {
  Ref<Canvas> r(c);
  // The list is chosen by the mode at this moment; the layout passes move a canvas whose mode
  // changes later.
  auto& list = c.worldSpace() ? _worldCanvases : _canvases;
  if (std::find(list.begin(), list.end(), r) == list.end()) list.push_back(r);
}

void UISystem::RemoveCanvas(Canvas& c) {
  Ref<Canvas> r(c);
  // Erased from both lists, since the mode may have changed since the canvas was added.
  std::erase(_canvases, r);
  std::erase(_worldCanvases, r);
}

Vec2 UISystem::screenSize(World& world) const {
  // The override counts only when both sides are positive; then come the render world, the input
  // service and a fixed portrait size.
  if (_screenOverride.x > 0.f && _screenOverride.y > 0.f) return _screenOverride;
  if (RenderWorld* rw = RenderWorld::Find(world))
    return Vec2(static_cast<float>(rw->screen().width), static_cast<float>(rw->screen().height));
  if (Input* in = world.FindService<Input>()) return in->screenSize();
  return Vec2(1080, 1920);
}

void UISystem::Layout(World& world) {
  // Set before any canvas is laid out: LayoutCanvas and the safe-area insets read it.
  _screen = screenSize(world);
  _entries.clear();
  // A screen opening mid-level (the win's cards) must not grow the list.
  if (_entries.capacity() < 1024) _entries.reserve(1024);
  _clips.clear();
  _canvasScratch.clear();
  // World canvases never take the pointer: they are laid out when drawn, and
  // kept in a list of their own so this walk never meets a level's hundreds.
  size_t kept = 0;
  // Compacts the list in place: kept never passes the read position, and canvases that are gone
  // drop out by not being copied back.
  for (Ref<Canvas>& c : _canvases) {
    Canvas* p = c.get();
    if (!p) continue;
    // Its mode was written past SetRenderMode (fields read again): it moves.
    if (p->worldSpace()) {
      _worldCanvases.push_back(c);
      continue;
    }
    _canvases[kept++] = c;
    if (p->isActiveAndEnabled()) _canvasScratch.push_back(p);
  }
  _canvases.resize(kept);
  // Insertion sort: stable like stable_sort, which would allocate a buffer
  // every frame; there are only a few canvases.
  for (size_t i = 1; i < _canvasScratch.size(); ++i)
    for (size_t j = i; j > 0 && _canvasScratch[j]->sortOrder < _canvasScratch[j - 1]->sortOrder; --j)
      std::swap(_canvasScratch[j], _canvasScratch[j - 1]);
  _ranges.clear();
  for (Canvas* c : _canvasScratch) LayoutCanvas(*c);
}

void UISystem::LayoutCanvas(Canvas& c) {
  c.Layout(_screen);
  auto* rc = c.GetComponent<GraphicRaycaster>();
  // A world canvas is scenery to the pointer: presses pass through it.
  bool raycast = rc && rc->enabled() && !c.worldSpace();
  // Depth restarts for each canvas, so it orders graphics within one canvas and sortOrder orders
  // the canvases.
  _depthCounter = 0;
  Transform& t = c.transform();
  const size_t first = _entries.size();
  // A world canvas is laid out around its transform: size 200x100 starts at (-100, -50). A screen
  // canvas starts at its corner.
  const Vec2 origin = c.worldSpace() ? -c.size() * 0.5f : Vec2(0);
  for (int i = 0; i < t.childCount(); ++i) LayoutObject(t.GetChild(i)->gameObject(), origin, c.size(), c, raycast, -1);
  // The range is half-open, [first, last), and stays right because entries are only appended until
  // the next Layout.
  _ranges.push_back(CanvasRange{&c, first, _entries.size()});
}

// Adds the visible world canvases behind the entries Layout has just made, so it must run after
// Layout and before DrawWorldCanvases.
void UISystem::LayoutWorldCanvases(const CameraProjection& camera) {
  // Bars out of view (a level's other groups, those behind the camera) wait
  // until they come into it.
  const ViewVolume view = camera.Volume();
  size_t kept = 0;
  for (Ref<Canvas>& r : _worldCanvases) {
    Canvas* c = r.get();
    if (!c) continue;
    if (!c->worldSpace()) {  // laid out on the screen from the next frame on
      _canvases.push_back(r);
      continue;
    }
    _worldCanvases[kept++] = r;
    if (!c->isActiveAndEnabled()) continue;
    const Transform& t = c->transform();
    const Vec3 s = glm::abs(t.lossyScale());
    // Half the reference diagonal times the largest axis scale: 300x400 at scale 0.01 gives 250 *
    // 0.01 = 2.5. A sphere makes the test independent of the canvas's rotation.
    const float radius = 0.5f * glm::length(c->referenceResolution) * std::max({s.x, s.y, s.z});
    if (view.Touches(t.position(), radius)) LayoutCanvas(*c);
  }
  _worldCanvases.resize(kept);
}

// Depth first: an object's graphics are entered before its children's, so children draw on top and
// are hit first. parentMin is in the parent's own space. An inactive or destroyed object takes its
// whole subtree out of drawing and hit tests.
void UISystem::LayoutObject(GameObject& o, Vec2 parentMin, Vec2 parentSize, const Canvas& canvas, bool raycast,
                            int clip) {
  if (!o.activeSelf() || o.destroyed()) return;
  Vec2 myMin, mySize;
  if (RectTransform* rt = o.GetComponent<RectTransform>()) {
    if (o.GetComponent<SafeArea>()) {
      // Insets are the screen's; a canvas narrower than the screen already
      // keeps clear of part of them.
      float s = canvas.scaleFactor();
      // lo and hi are the gaps between screen and canvas on the near and far sides. For a
      // 1000-pixel screen with the canvas at 50 and 900 wide, hi is 1000 - 50 - 900 = 50; a safe
      // inset of 80 leaves 30 pixels, or 15 canvas units at scale 2.
      Vec2 lo = canvas.screenMin(), hi = _screen - canvas.screenMin() - canvas.screenSize();
      Vec2 minInset = glm::max(Vec2(_safe.left, _safe.bottom) - lo, Vec2(0));
      Vec2 maxInset = glm::max(Vec2(_safe.right, _safe.top) - hi, Vec2(0));
      rt->Stretch(minInset / s, maxInset / s);
    }
    // Must come before localMin and size are read, as it computes the size both depend on.
    rt->Layout(parentMin, parentSize);
    myMin = rt->localMin();
    mySize = rt->size();
    _graphicScratch.clear();
    o.GetComponents(_graphicScratch);
    for (Graphic* g : _graphicScratch)
      _entries.push_back(Entry{Ref<Graphic>(g), Ref<RectTransform>(rt), Ref<Canvas>(const_cast<Canvas*>(&canvas)),
                               canvas.sortOrder, _depthCounter++, raycast, clip});
    // Checked after the object's own graphics are entered, so a mask clips its descendants and not
    // itself. clip is this call's own copy: siblings visited later keep the outer clip.
    if (RectMask* mask = o.GetComponent<RectMask>(); mask && mask->isActiveAndEnabled()) {
      _clips.push_back(Clip{Ref<RectTransform>(rt), clip});
      clip = static_cast<int>(_clips.size()) - 1;
    }
  } else {
    // A plain grouping object: its children lay out in the same rectangle.
    myMin = parentMin - Vec2(o.transform().localPosition());
    mySize = parentSize;
  }
  Transform& t = o.transform();
  for (int i = 0; i < t.childCount(); ++i)
    LayoutObject(t.GetChild(i)->gameObject(), myMin, mySize, canvas, raycast, clip);
}

// Intersects the mask's rectangle with those of its outer masks, following the outer indices up to
// -1. Taking the min and max of the two corners keeps the size positive under a mirrored scale.
Rect2D UISystem::ClipRect(int clip) const {
  const Clip& c = _clips[static_cast<size_t>(clip)];
  Rect2D r{0, 0, 0, 0};
  if (RectTransform* rt = c.rect.get()) {
    const Mat4& m = rt->transform().localToWorldMatrix();
    Vec2 a(m * Vec4(rt->localMin(), 0, 1)), b(m * Vec4(rt->localMax(), 0, 1));
    Vec2 lo = glm::min(a, b), hi = glm::max(a, b);
    r = Rect2D{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
  }
  return c.outer >= 0 ? Rect2D::Intersect(r, ClipRect(c.outer)) : r;
}

bool UISystem::InsideClip(int clip, Vec2 p) const {
  // A negative index means no mask applies.
  if (clip < 0) return true;
  Rect2D r = ClipRect(clip);
  return p.x >= r.x && p.y >= r.y && p.x <= r.x + r.width && p.y <= r.y + r.height;
}

// m takes the rectangle's own space to the list's space, and scale is the matching size factor.
// shadowScale turns the shadow's distance into list units.
void UISystem::DrawEntry(const Entry& e, const Mat4& m, float scale, float shadowScale, DrawList2D& list) {
  Graphic* g = e.graphic.get();
  RectTransform* rt = e.rect.get();
  // Entries hold references, so a graphic destroyed or disabled since the layout is skipped here.
  if (!g || !rt || !e.canvas || !g->isActiveAndEnabled()) return;
  Color color = g->color * g->tint;
  if (Shadow* sh = g->GetComponent<Shadow>(); sh && sh->isActiveAndEnabled()) {
    // The shift is applied after m, so the shadow falls along the list's axes however the
    // rectangle is turned. It is drawn first, to lie behind the graphic.
    Mat4 shifted = glm::translate(Mat4(1), Vec3(sh->effectDistance * shadowScale, 0)) * m;
    Color sc = sh->effectColor;
    // The shadow fades with its graphic: a 0.5 shadow on a graphic at 0.5 draws at 0.25.
    sc.a *= color.a;
    g->Draw(GraphicDraw{list, *rt, shifted, sc, scale});
  }
  g->Draw(GraphicDraw{list, *rt, m, color, scale});
}

void UISystem::BuildDrawList(World& world, DrawList2D& list) {
  Layout(world);
  for (const CanvasRange& r : _ranges) {
    if (r.canvas->worldSpace()) continue;
    for (size_t i = r.first; i < r.last; ++i) {
      const Entry& e = _entries[i];
      RectTransform* rt = e.rect.get();
      if (!rt) continue;
      // Each entry pushes and pops its own clip, as neighbours in the list may sit under different
      // masks.
      if (e.clip >= 0) list.PushClipRect(ClipRect(e.clip));
      DrawEntry(e, rt->transform().localToWorldMatrix(), std::abs(rt->transform().lossyScale().y), r.canvas->scaleFactor(), list);
      if (e.clip >= 0) list.PopClipRect();
    }
  }
}

void UISystem::BuildWorldDrawList(World& world, const CameraProjection& camera, DrawList3D& out) {
  // The order matters: Layout empties the entries and ranges, the next call appends the world
  // canvases, and the last one draws them.
  Layout(world);
  LayoutWorldCanvases(camera);
  DrawWorldCanvases(camera, out);
}

void UISystem::DrawWorldCanvases(const CameraProjection& camera, DrawList3D& out) {
  const Vec3 forward = camera.rotation * kForward;
  _worldOrder.clear();
  for (size_t i = 0; i < _ranges.size(); ++i) {
    Canvas* c = _ranges[i].canvas;
    if (!c->worldSpace()) continue;
    // Distance along the view direction, not straight to the camera; canvases at or behind the
    // camera's plane are left out.
    const float depth = glm::dot(c->transform().position() - camera.position, forward);
    if (depth > 0) _worldOrder.emplace_back(depth, i);
  }
  // Far to near: a nearer bar blends over a farther one.
  std::sort(_worldOrder.begin(), _worldOrder.end(),
            [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
  // Planes are spanned by the camera's axes rather than the canvas's, so world canvases face the
  // view whatever their own rotation.
  const Vec3 right = camera.rotation * kRight, up = camera.rotation * kUp;
  for (const auto& [depth, index] : _worldOrder) {
    const CanvasRange& r = _ranges[index];
    const Transform& ct = r.canvas->transform();
    // Removes the canvas's position, rotation and scale, leaving the flat list in canvas units;
    // AddPlane gets position and scale back separately.
    const Mat4 toCanvas = ct.worldToLocalMatrix();
    const float canvasScale = std::abs(ct.lossyScale().y);
    _flat.Clear();
    for (size_t i = r.first; i < r.last; ++i) {
      const Entry& e = _entries[i];
      RectTransform* rt = e.rect.get();
      if (!rt) continue;
      // Scale relative to the canvas: an element at 0.02 on a canvas at 0.01 gives 2. A canvas of
      // zero scale uses 1 instead of dividing by zero.
      const float scale = canvasScale > 0 ? std::abs(rt->transform().lossyScale().y) / canvasScale : 1.f;
      DrawEntry(e, toCanvas * rt->transform().localToWorldMatrix(), scale, 1.f, _flat);
    }
    const Vec3 s = ct.lossyScale();
    out.AddPlane(_flat, ct.position(), right * s.x, up * s.y);
  }
}

bool UISystem::Hit(const Entry& e, Vec2 screen) const {
  Graphic* g = e.graphic.get();
  RectTransform* rt = e.rect.get();
  if (!g || !rt || !g->raycastTarget || !g->isActiveAndEnabled()) return false;
  if (!InsideClip(e.clip, screen)) return false;
  const Transform& tr = rt->transform();
  // The inverse is kept in the entry and recomputed only when the transform's version differs, so
  // repeated casts against one layout share it.
  if (tr.version() != e.version) {
    e.toLocal = tr.worldToLocalMatrix();
    e.version = tr.version();
  }
  return g->HitLocal(*rt, Vec2(e.toLocal * Vec4(screen, 0, 1)));
}

// Asks one canvas directly, so the entries' raycast flag is not consulted. Results are appended
// top first.
void UISystem::RaycastCanvas(const Canvas& canvas, Vec2 screen, ScratchVector<RaycastResult>& out) const {
  if (canvas.worldSpace()) return;
  for (size_t i = _entries.size(); i-- > 0;) {
    const Entry& e = _entries[i];
    if (e.canvas.get() != &canvas) continue;
    if (!Hit(e, screen)) continue;
    Graphic* g = e.graphic.get();
    out.push_back(RaycastResult{g->gameObject().ref(), Ref<Graphic>(g), e.sortOrder, e.depth, screen});
  }
}

void UISystem::RaycastAll(Vec2 screen, ScratchVector<RaycastResult>& out) const {
  // Entries run in draw order, so walking them backwards meets the top first.
  for (size_t i = _entries.size(); i-- > 0;) {
    const Entry& e = _entries[i];
    if (!e.raycast) continue;
    if (!Hit(e, screen)) continue;
    Graphic* g = e.graphic.get();
    out.push_back(RaycastResult{g->gameObject().ref(), Ref<Graphic>(g), e.sortOrder, e.depth, screen});
  }
}

// The same walk as RaycastAll, but it stops at the first hit and collects nothing.
bool UISystem::IsPointerOverUI(Vec2 screen) const {
  for (size_t i = _entries.size(); i-- > 0;) {
    const Entry& e = _entries[i];
    if (!e.raycast) continue;
    if (Hit(e, screen)) return true;
  }
  return false;
}

GameObject* UISystem::PressTarget(GameObject& hit) {
  // Climbs from the graphic that was hit to the nearest button or slider, so pressing a label
  // inside a button presses the button. With neither above it, the hit object itself is the
  // target.
  for (GameObject* o = &hit; o;) {
    if (o->GetComponent<Button>() || o->GetComponent<Slider>()) return o;
    Transform* p = o->transform().parent();
    o = p ? &p->gameObject() : nullptr;
  }
  return &hit;
}

GameObject* UISystem::HoveredTarget(Vec2 screen) {
  _hits.clear();
  RaycastAll(screen, _hits);
  if (_hits.empty()) return nullptr;
  // RaycastAll adds the topmost graphic first.
  GameObject* top = _hits.front().gameObject.get();
  return top ? PressTarget(*top) : nullptr;
}

void UISystem::ReadPointer(World& world) {
  if (_hasOverride) {
    _pointer = _override;
    return;
  }
  if (Input* in = world.FindService<Input>()) {
    _pointer.position = in->pointerPosition();
    _pointer.down = in->GetButtonDown(kFire1);
    _pointer.held = in->GetButton(kFire1);
    _pointer.up = in->GetButtonUp(kFire1);
  } else {
    // Clears the edges so that an old down or up does not repeat each frame; position and held
    // keep their last values.
    _pointer.down = _pointer.up = false;
  }
}

void UISystem::Deliver(GameObject& target, void (Behaviour::*fn)(const PointerEvent&)) {
  // Handlers may add or destroy behaviours: call the ones there now.
  size_t first = _deliverScratch.size();
  for (const auto& b : target.behaviours())
    if (!b->destroyed()) _deliverScratch.push_back(Ref<Behaviour>(b.get()));
  for (size_t i = first; i < _deliverScratch.size(); ++i)
    if (Behaviour* b = _deliverScratch[i].get(); b && b->isActiveAndEnabled()) (b->*fn)(_event);
  _deliverScratch.resize(first);
}

void UISystem::OnInputPoll(World& world) {
  ReadPointer(world);
  // Every frame, so ray casts from game code see this frame's layout.
  Layout(world);
  // Idle frames only track the position, so the first event's delta covers one frame's motion and
  // not the whole idle time.
  if (!_pointer.down && !_pointer.up && !(_pointer.held && _pressActive)) {
    _lastPosition = _pointer.position;
    return;
  }
  PointerEvent& e = _event;
  e.position = _pointer.position;
  e.delta = _pointer.position - _lastPosition;
  _lastPosition = _pointer.position;
  e.hovered = HoveredTarget(e.position);
  if (_pointer.down) {
    e.pressPosition = e.position;
    e.pressed = nullptr;
    e.onUI = false;
    e.worldPoint = Vec3(0);
    // UI comes before the world: the picker is asked only when no UI object is under the pointer.
    if (e.hovered) {
      e.pressed = e.hovered;
      e.onUI = true;
    } else if (auto* picker = world.FindService<WorldPointerPicker>()) {
      WorldPointerHit hit;
      if (picker->Pick(world, e.position, hit) && hit.object) {
        e.pressed = hit.object;
        e.worldPoint = hit.point;
      }
    }
    // A press that met nothing stays inactive, so the following hold and release deliver nothing.
    _pressActive = static_cast<bool>(e.pressed);
    if (GameObject* t = e.pressed.get()) Deliver(*t, &Behaviour::OnPointerDown);
  } else if (_pointer.held && _pressActive) {
    // If the target is destroyed during the press, the press ends here and no release is
    // delivered.
    if (GameObject* t = e.pressed.get()) {
      Deliver(*t, &Behaviour::OnPointerDrag);
    } else {
      _pressActive = false;
    }
  }
  // Not an else branch: a tap that goes down and up within one frame gets both events, without a
  // drag between. pressed is cleared only after the handlers have read it.
  if (_pointer.up && _pressActive) {
    _pressActive = false;
    if (GameObject* t = e.pressed.get()) Deliver(*t, &Behaviour::OnPointerUp);
    e.pressed = nullptr;
  }
}

void UISystem::OnRender(World& world) {
  RenderWorld* rw = RenderWorld::Find(world);
  if (!rw) return;
  // Runs the frame's Layout, so the world canvases are appended directly below; BuildWorldDrawList
  // would lay the screen out a second time.
  BuildDrawList(world, rw->overlay());
  if (Camera* cam = rw->mainCamera()) {
    const CameraProjection view = cam->projection();
    LayoutWorldCanvases(view);
    DrawWorldCanvases(view, rw->worldOverlay());
  }
}

void GraphicRaycaster::Raycast(Vec2 screen, ScratchVector<RaycastResult>& out) const {
  UISystem* ui = UISystem::Find(world());
  // The canvas must sit on the same object; without it, or without a UI system, out is left as it
  // was.
  const Canvas* c = GetComponent<Canvas>();
  if (ui && c) ui->RaycastCanvas(*c, screen, out);
}

PointerEvent EventSystem::CurrentPointer() const {
  // Only the position is filled in; the other members keep their defaults. The UI system's pointer
  // comes first because it respects an override.
  PointerEvent e;
  if (UISystem* ui = UISystem::Find(world())) {
    e.position = ui->pointer().position;
  } else if (Input* in = world().FindService<Input>()) {
    e.position = in->pointerPosition();
  }
  return e;
}

bool EventSystem::IsPointerOverUI() const { return IsPointerOverUI(CurrentPointer().position); }

bool EventSystem::IsPointerOverUI(Vec2 screen) const {
  UISystem* ui = UISystem::Find(world());
  return ui && ui->IsPointerOverUI(screen);
}

void EventSystem::RaycastAll(Vec2 screen, ScratchVector<RaycastResult>& out) const {
  if (UISystem* ui = UISystem::Find(world())) ui->RaycastAll(screen, out);
}

// A new UI behaviour type needs its own line here before the registry knows it.
void RegisterUITypes(TypeRegistry& r) {
  r.Add<Canvas>();
  r.Add<SafeArea>();
  r.Add<RectMask>();
  r.Add<RectTransform>();
  r.Add<Graphic>();
  r.Add<UIImage>();
  r.Add<UIText>();
  r.Add<Shadow>();
  r.Add<Button>();
  r.Add<Slider>();
  r.Add<GraphicRaycaster>();
  r.Add<EventSystem>();
}

}  // namespace wyrm
