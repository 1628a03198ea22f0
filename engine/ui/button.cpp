/*
 * Turns pointer input into clicks and clicks into calls. BindClicks resolves the onClick entries
 * once, at Start or at an earlier Click, into _calls. Click then invokes those, raises clicked and
 * last the UI system's buttonClicked, while LateUpdate picks the tint from the state the pointer
 * handlers leave.
 */
#include "engine/ui/button.h"

#include <fmt/format.h>

#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "engine/ui/pointer_event.h"
#include "engine/ui/ui_system.h"

namespace wyrm {

void Button::Start() {
  if (!_bound) BindClicks();
}

void Button::BindClicks() {
  // Not reset afterwards, so changes made to onClick once bound have no effect on the calls.
  _bound = true;
  _calls.clear();
  _problems.clear();
  for (size_t i = 0; i < onClick.size(); ++i) {
    const ClickBinding& c = onClick[i];
    // Named only when something is wrong: a button bound mid-level must
    // not build strings.
    auto where = [&] { return fmt::format("Button on \"{}\": onClick[{}]", gameObject().path(), i); };
    GameObject* target = c.target.get();
    if (!target) {
      _problems.push_back(fmt::format("{}: no target object", where()));
      continue;
    }
    if (c.method.empty()) {
      _problems.push_back(fmt::format("{}: no method", where()));
      continue;
    }
    bool any = false;
    for (const auto& b : target->behaviours()) {
      if (b->destroyed()) continue;
      const MethodInfo* m = b->Type().FindMethod(c.method);
      if (!m) continue;
      Bound bound{Ref<Behaviour>(b.get()), m, {}};
      // The kind comes from the method found, not from the binding; all three values are copied
      // whatever it is.
      bound.arg.kind = m->arg;
      bound.arg.i = c.intArg;
      bound.arg.f = c.floatArg;
      bound.arg.s = c.stringArg;
      _calls.push_back(std::move(bound));
      any = true;
      break;  // the first behaviour with the method, as the scene shows it
    }
    if (!any)
      _problems.push_back(fmt::format("{}: no behaviour on \"{}\" has a method \"{}\"", where(), target->path(), c.method));
  }
  for (const std::string& p : _problems) log().Error("{}", p);
}

Graphic* Button::Target() const {
  if (Graphic* g = targetGraphic.get()) return g;
  return GetComponent<Graphic>();
}

void Button::Click() {
  if (!interactable || !isActiveAndEnabled()) return;
  if (!_bound) BindClicks();
  // A click may destroy this button (a screen closing): keep going only
  // while it is alive.
  Ref<Button> self(this);
  for (size_t i = 0; i < _calls.size() && self; ++i)
    if (Behaviour* b = _calls[i].behaviour.get()) _calls[i].method->invoke(*b, _calls[i].arg);
  if (self) clicked.Raise();
  if (self)
    if (UISystem* ui = UISystem::Find(world())) ui->buttonClicked.Raise(*this);
}

void Button::OnPointerDown(const PointerEvent&) {
  if (!interactable) return;
  _pressed = true;
  _over = true;
}

void Button::OnPointerDrag(const PointerEvent& e) {
  // Dragging off keeps the press but drops the pressed tint; coming back before release restores
  // it and still clicks.
  if (_pressed) _over = e.hovered.get() == &gameObject();
}

void Button::OnPointerUp(const PointerEvent& e) {
  bool click = _pressed && e.hovered.get() == &gameObject();
  // State is cleared before Click, since a click may destroy this button.
  _pressed = false;
  _over = false;
  if (click) Click();
}

void Button::LateUpdate() {
  // Disabled wins over pressed. The tint is written on each call, so one set elsewhere does not
  // last.
  if (Graphic* g = Target()) g->tint = !interactable ? disabledColor : (_pressed && _over) ? pressedColor : normalColor;
}

}  // namespace wyrm
