// Button: a pressable UI element. Tints its graphic while pressed and, when
// released over itself, calls the methods its onClick list names (bound in
// the scene file: target object, method name, optional argument) and then
// its code listeners.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/scene/event.h"
#include "engine/scene/game_object.h"
#include "engine/ui/graphic.h"

namespace wyrm {

/// One scene-file binding: `{"target": "UI/Manager", "method": "OnNextButton"}`,
/// with "int", "float" or "string" for a method that takes one.
struct ClickBinding {
  Ref<GameObject> target;
  std::string method;
  int intArg = 0;
  float floatArg = 0;
  std::string stringArg;

  void Fields(FieldVisitor& v) {
    v.Field("target", target);
    v.Field("method", method);
    v.Field("int", intArg, 0);
    v.Field("float", floatArg, 0.f);
    v.Field("string", stringArg);
  }
};

class Button : public Behaviour {
  WYRM_BEHAVIOUR(Button, Behaviour)

 public:
  // Made with its scene, bound on first activation: often mid-level (a
  // screen opening), when the list must not grow.
  Button() { _calls.reserve(2); }
  void Fields(FieldVisitor& v) override {
    v.Field("interactable", interactable, true);
    v.Field("targetGraphic", targetGraphic);
    v.Field("normalColor", normalColor, Color(1));
    v.Field("pressedColor", pressedColor, Color(0.78f, 0.78f, 0.78f, 1));
    v.Field("disabledColor", disabledColor, Color(0.78f, 0.78f, 0.78f, 0.5f));
    v.Field("onClick", onClick);
  }

  bool interactable = true;
  /// Tinted graphic; the Graphic on this object when not set.
  Ref<Graphic> targetGraphic;
  Color normalColor{1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  std::vector<ClickBinding> onClick;

  /// Code listeners, after the scene bindings.
  Event<> clicked;

  bool pressed() const { return _pressed; }
  /// Problems found binding onClick (target missing, no such method, wrong
  /// argument); those entries are skipped.
  const std::vector<std::string>& bindProblems() const { return _problems; }
  /// Runs the click now (as a release over the button would).
  void Click();

  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerDrag(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;

 protected:
  void Start() override;
  void LateUpdate() override;

 private:
  struct Bound {
    Ref<Behaviour> behaviour;
    const MethodInfo* method = nullptr;
    MethodArg arg;
  };
  void BindClicks();
  Graphic* Target() const;

  bool _pressed = false;
  bool _over = false;
  bool _bound = false;
  std::vector<Bound> _calls;
  std::vector<std::string> _problems;
};

}  // namespace wyrm
