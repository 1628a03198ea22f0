#include "game/ui/ui_manager.h"

#include "engine/scene/world.h"
#include "game/core/singleton.h"
#include "game/input/input_manager.h"
#include "game/ui/cards_manager.h"
#include "game/ui/register_ui.h"

namespace wyrm::game {

UIManager* UIManager::instance(World& world) { return Instance<UIManager>(world); }

void UIManager::Awake() { RegisterSingleton(*this); }

void UIManager::Start() { InputManager::Events(world()).Clicked.Add(this, &UIManager::InitialClick); }

void UIManager::SetSprites() {
  spritesSet = true;
  log().Info("UIManager: skill slots filled");
}

void UIManager::OnLevelComplete() {
  failScreen = false;
  successScreen = true;
  log().Info("UIManager: success screen");
}

void UIManager::OnLevelFailed() {
  successScreen = false;
  failScreen = true;
  log().Info("UIManager: fail screen");
}

void UIManager::Unsubscribe() { InputManager::Events(world()).Clicked.Remove(this, &UIManager::InitialClick); }

void UIManager::InitialClick() { tapPromptHidden = true; }

void RegisterUiTypes(TypeRegistry& registry) {
  registry.Add<UIManager>();
  registry.Add<CardsManager>();
  registry.Add<CardsManager2>();
}

}  // namespace wyrm::game
