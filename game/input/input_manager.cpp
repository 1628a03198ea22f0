#include "game/input/input_manager.h"

#include "engine/input/input.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "game/core/singleton.h"
#include "game/input/register_input.h"

namespace wyrm::game {

InputManager* InputManager::instance(World& world) { return Instance<InputManager>(world); }

TapEvents& InputManager::Events(World& world) { return world.Persistent<TapEvents>(); }

void InputManager::Awake() {
  if (!RegisterSingleton(*this)) return;
  _registered = true;
  // Created before any start step, so the relay is the first Clicked handler.
  // It belongs to this manager: should the manager go without Unsubscribe,
  // its relay is dropped rather than left to fire for a later manager.
  Events(world()).Clicked.Add(this, &InputManager::OnInitialClick);
}

void InputManager::Update() {
  if (_registered) CheckInput();
}

void InputManager::CheckInput() {
  if (isUserInputLocked) return;
  Input* input = world().FindService<Input>();
  if (!input) {
    log().Once(LogLevel::Warning, "InputManager.noInput", "InputManager: no Input service; taps are not read");
    return;
  }
  // While game time stands still (the pause panel is up) presses are the
  // panel's; only the end of a press the game saw begin still reaches it,
  // so a breath held into a pause stops.
  if (!(time().timeScale > 0)) {
    if (_pressSeen && input->GetButtonUp(ButtonName)) OnClickedUp();
    return;
  }
  if (input->GetButtonDown(ButtonName)) OnClicked();
  if (input->GetButton(ButtonName)) OnClickHold();
  if (input->GetButtonUp(ButtonName)) OnClickedUp();
}

void InputManager::OnClicked() {
  _pressSeen = true;
  Events(world()).Clicked.Raise();
}
void InputManager::OnClickHold() { Events(world()).ClickHold.Raise(); }
void InputManager::OnClickedUp() {
  _pressSeen = false;
  Events(world()).ClickedUp.Raise();
}

void InputManager::OnInitialClick() {
  TapEvents& e = Events(world());
  e.Clicked.Remove(this, &InputManager::OnInitialClick);
  e.InitialClick.Raise();
}

void InputManager::Unsubscribe() { Events(world()).Clicked.Remove(this, &InputManager::OnInitialClick); }

void RegisterInputTypes(TypeRegistry& registry) { registry.Add<InputManager>(); }

}  // namespace wyrm::game
