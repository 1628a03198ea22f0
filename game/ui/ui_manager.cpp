/*
 * Runs a scene's HUD: it switches between four screens, fills the level bar, skill slots and
 * health bar, and answers calls that arrive through links. Awake registers the instance and
 * installs those links, which look up the UI manager at each call. Start shows the start screen
 * and loads the skill icons that SetSprites later hands to the slots, so SetSprites has to come
 * after Start. Level number, picked skills and hit points are asked for through HudLinks at the
 * moment they are shown.
 */
#include "game/ui/ui_manager.h"

#include <algorithm>
#include <fmt/format.h>

#include "engine/scene/game_object.h"
#include "engine/scene/show.h"
#include "engine/scene/world.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "game/core/hud_links.h"
#include "game/core/route_links.h"
#include "game/core/selection_links.h"
#include "game/core/singleton.h"
#include "game/input/input_manager.h"
#include "game/ui/hud_art.h"
#include "game/ui/skill_button.h"

namespace wyrm::game {

void UIManager::Fields(FieldVisitor& v) {
  v.Field("next", next);
  v.Field("retry", retry);
  v.Field("finished", finished);
  v.Field("tapToStart", tapToStart);
  v.Field("startScreen", startScreen);
  v.Field("gameScreen", gameScreen);
  v.Field("failScreen", failScreen);
  v.Field("successScreen", successScreen);
  v.Field("skillScreens", skillScreens);
  v.Field("levelNo", levelNo);
  v.Field("pill1", pill1);
  v.Field("pill2", pill2);
  v.Field("pill3", pill3);
  v.Field("pill4", pill4);
  v.Field("pill5", pill5);
  v.Field("bossImage", bossImage);
  // The "hud/" paths name sprites of the atlas that Awake installs; FieldSprite looks them up from
  // Start on.
  v.Field("boss1", boss1, "hud/boss1");
  v.Field("boss2", boss2, "hud/boss2");
  v.Field("boss3", boss3, "hud/boss3");
  v.Field("healthFillImage", healthFillImage);
  v.Field("healthFrameImage", healthFrameImage);
  v.Field("healthIconImage", healthIconImage);
  v.Field("skillImages", skillImages);
  v.Field("skillButtons", skillButtons);
  v.Field("fire", fire, "hud/fire");
  v.Field("ice", ice, "hud/ice");
  v.Field("acid", acid, "hud/acid");
  v.Field("electric", electric, "hud/electric");
  v.Field("laser", laser, "hud/laser");
  v.Field("stone", stone, "hud/stone");
  v.Field("sonic", sonic, "hud/sonic");
  v.Field("teeth", teeth, "hud/teeth");
  v.Field("magic", magic, "hud/magic");
}

void UIManager::Describe(TypeBuilder<UIManager>& t) {
  t.Method("HideStartScreen", &UIManager::HideStartScreen);
  t.Method("ShowGameScreen", &UIManager::ShowGameScreen);
  t.Method("ShowSkillButtons", &UIManager::ShowSkillButtons);
  t.Method("HideSkillButtons", &UIManager::HideSkillButtons);
  t.Method("SetSprites", &UIManager::SetSprites);
  t.Method("SetFirstSkillActive", &UIManager::SetFirstSkillActive);
  t.Method("UpdatePlayerHealth", &UIManager::UpdatePlayerHealth);
  t.Method("FadeInHealthBar", &UIManager::FadeInHealthBar);
  t.Method("FadeOutHealthBar", &UIManager::FadeOutHealthBar);
  t.Method("Unsubscribe", &UIManager::Unsubscribe);
  t.Method("OnRetryButton", &UIManager::OnRetryButton);
  t.Method("OnNextButton", &UIManager::OnNextButton);
  t.Method("OnFinishedButton", &UIManager::OnFinishedButton);
}

UIManager* UIManager::instance(World& world) { return Instance<UIManager>(world); }

// The HUD's art is drawn before any image under the HUD asks for it: this
// behaviour sits on the HUD's root, which wakes before its children.
void UIManager::Awake() {
  // A UI manager that is refused as the singleton installs neither the art nor the links.
  if (!RegisterSingleton(*this)) return;
  InstallHudArt(world());
  // The route's HUD calls reach the UI manager of the scene loaded at the
  // time. A link a test or tool has set stays.
  if (RouteLinks& route = Links(world()); !route.ui) route.ui = [](World& w, RouteUi call) { Answer(w, call); };
  if (SelectionLinks& sel = Selection(world()); !sel.hideStartScreen)
    sel.hideStartScreen = [](World& w) {
      // The function captures nothing and finds the UI manager when called, so it stays valid
      // after the scene that installed it is gone. With none to be found the call is dropped.
      if (UIManager* ui = InstanceFor<UIManager>(w, "UIManager", "HideStartScreen")) ui->HideStartScreen();
    };
  if (SelectionLinks& sel = Selection(world()); !sel.showFinishedButton)
    sel.showFinishedButton = [](World& w, bool on) {
      if (UIManager* ui = InstanceFor<UIManager>(w, "UIManager", "ShowFinishedButton")) ui->ShowFinishedButton(on);
    };
}

// Turns the route's enum into a method call on the UI manager found now. A RouteUi value without a
// case here does nothing, so a new one needs its own line.
void UIManager::Answer(World& world, RouteUi call) {
  UIManager* ui = InstanceFor<UIManager>(world, "UIManager", RouteUiName(call));
  if (!ui) return;
  switch (call) {
    case RouteUi::ShowGameScreen: ui->ShowGameScreen(); break;
    case RouteUi::UpdatePlayerHealth: ui->UpdatePlayerHealth(); break;
    case RouteUi::FadeInHealthBar: ui->FadeInHealthBar(); break;
    case RouteUi::FadeOutHealthBar: ui->FadeOutHealthBar(); break;
    case RouteUi::ShowSkillButtons: ui->ShowSkillButtons(); break;
    case RouteUi::HideSkillButtons: ui->HideSkillButtons(); break;
    case RouteUi::SetFirstSkillActive: ui->SetFirstSkillActive(); break;
  }
}

void UIManager::Start() {
  // Stays subscribed until Unsubscribe removes the same object and method.
  InputManager::Events(world()).Clicked.Add(this, &UIManager::InitialClick);
  ShowStartScreen();
  BuildDictionary();
  SetLevelStartBar();
}

// A path that is not found is logged with the object and field name and gives an empty sprite, so
// one bad path costs one picture and the rest of the HUD is still built.
Sprite UIManager::FieldSprite(const char* field, const std::string& path) {
  auto r = SpriteAtlases::Install(world()).Find(path);
  if (!r) {
    log().Error("UIManager on \"{}\": field \"{}\": {}", gameObject().path(), field, r.error());
    return {};
  }
  return r.value();
}

// Each icon is stored at its skill's enum value, so the order of the rows is free. A skill without
// a row would keep an empty sprite.
void UIManager::BuildDictionary() {
  const std::pair<Skills, std::pair<const char*, const std::string*>> table[] = {
      {Skills::Fire, {"fire", &fire}},          {Skills::Acid, {"acid", &acid}},
      {Skills::Ice, {"ice", &ice}},             {Skills::Electric, {"electric", &electric}},
      {Skills::Teeth, {"teeth", &teeth}},       {Skills::StoneGaze, {"stone", &stone}},
      {Skills::Magic, {"magic", &magic}},       {Skills::Laser, {"laser", &laser}},
      {Skills::Sonic, {"sonic", &sonic}},
  };
  for (const auto& [skill, field] : table)
    _spriteDictionary[static_cast<size_t>(skill)] = FieldSprite(field.first, *field.second);
}

// The count starts at zero. For d = 7 the label reads 8, 7 % 3 = 1 picks boss2 and 7 % 5 = 2
// lights pill3. Without the link d is 0: label 1, boss1, pill1.
void UIManager::SetLevelStartBar() {
  const HudLinks& links = Hud(world());
  const auto* shown = HudLink(world(), links.levelNumberToDisplay, "levelNumberToDisplay");
  const int d = shown ? (*shown)(world()) : 0;
  if (UIText* t = levelNo.get()) t->text = fmt::format("{}", d + 1);
  // A negative count (a damaged store) still picks a picture and a pill.
  const int m3 = ((d % 3) + 3) % 3;
  // In C++ -1 % 3 is -1, so d = -1 gives -1 + 3 = 2 and boss3; the same step with 5 gives 4, the
  // last pill.
  if (UIImage* boss = bossImage.get()) {
    const char* field = m3 == 0 ? "boss1" : m3 == 1 ? "boss2" : "boss3";
    boss->SetSprite(FieldSprite(field, m3 == 0 ? boss1 : m3 == 1 ? boss2 : boss3));
  }
  SetLevelPills(((d % 5) + 5) % 5);
}

// current indexes the array directly and must be 0 to 4, which the caller's remainder ensures. The
// pills are all reset first, so a repeated call leaves no earlier one lit.
void UIManager::SetLevelPills(int current) {
  UIImage* pills[] = {pill1.get(), pill2.get(), pill3.get(), pill4.get(), pill5.get()};
  for (UIImage* p : pills)
    if (p) p->color = kPillColor;
  if (UIImage* p = pills[current]) p->color = kCurrentPillColor;
}

// Sets all four screens at every switch, so the caller need not know which one was up before.
void UIManager::ShowScreens(bool start, bool game, bool fail, bool success) {
  Show(startScreen, start);
  Show(gameScreen, game);
  Show(failScreen, fail);
  Show(successScreen, success);
}

void UIManager::ShowStartScreen() { ShowScreens(true, false, false, false); }
void UIManager::ShowGameScreen() { ShowScreens(false, true, false, false); }
void UIManager::ShowFailScreen() { ShowScreens(false, false, true, false); }
void UIManager::ShowSuccessScreen() { ShowScreens(false, false, false, true); }

// Leaves the other three screens as they are, so after the start screen none shows until a later
// call brings one up.
void UIManager::HideStartScreen() {
  Show(startScreen, false);
}

void UIManager::ShowFinishedButton(bool on) {
  Show(finished, on);
}

void UIManager::ShowSkillButtons() {
  for (const Ref<GameObject>& r : skillScreens)
    Show(r, true);
}

void UIManager::HideSkillButtons() {
  for (const Ref<GameObject>& r : skillScreens)
    Show(r, false);
}

void UIManager::SetSprites() {
  const HudLinks& links = Hud(world());
  const auto* picked = HudLink(world(), links.pickedSkills, "pickedSkills");
  std::span<const Skills> skills = picked ? (*picked)(world()) : std::span<const Skills>();
  // A slot needs both an image and a button, so the shorter list decides: 3 images and 2 buttons
  // make 2 slots.
  const size_t slots = std::min(skillImages.size(), skillButtons.size());
  if (skills.empty()) {
    log().Error("UIManager.SetSprites: no skill was picked; the skill slots stay empty and the dragon keeps its skill");
    return;
  }
  if (skills.size() > slots)
    log().Error("UIManager.SetSprites: {} skills picked for {} skill slots; the first {} are used", skills.size(), slots,
                slots);
  const size_t n = std::min(skills.size(), slots);
  for (size_t i = 0; i < n; ++i) {
    const Skills s = skills[i];
    // As unsigned, a negative value becomes a very large one, so a single comparison rejects both
    // ends. Past this check the value indexes _spriteDictionary, where a wrong one would read
    // outside the array.
    if (static_cast<unsigned>(s) >= static_cast<unsigned>(kSkillCount)) {
      log().Error("UIManager.SetSprites: picked skill {} is not a skill; slot {} stays empty", static_cast<int>(s), i);
      continue;
    }
    if (UIImage* img = skillImages[i].get()) img->SetSprite(SkillSprite(s));
    // Setting active is what lets the button answer presses; SetSelectedSkill returns at once
    // without it. Slots beyond the picked skills are not touched.
    if (SkillButton* b = skillButtons[i].get()) {
      b->selectedSkill = s;
      b->active = true;
    }
  }
  // Only the first pick is considered: if it is not a valid skill, the dragon is given none, even
  // when later picks are valid.
  if (static_cast<unsigned>(skills[0]) < static_cast<unsigned>(kSkillCount))
    if (const auto* set = HudLink(world(), links.setActiveSkill, "setActiveSkill")) (*set)(world(), skills[0]);
}

void UIManager::SetFirstSkillActive() {
  if (skillButtons.empty() || !skillButtons[0]) {
    log().Once(LogLevel::Warning, "UIManager.SetFirstSkillActive",
               "UIManager.SetFirstSkillActive: there is no first skill button; skipped");
    return;
  }
  // The button has to be active by now, as SetSprites makes it, or this call neither moves it nor
  // reaches the dragon.
  skillButtons[0]->SetSelectedSkill(false);
}

// Pulls the hit points through the link rather than being handed them, so it has to be called
// after each change. 30 of 120 gives a fill of 0.25, and 150 of 120 is held at 1.
void UIManager::UpdatePlayerHealth() {
  const auto* hp = HudLink(world(), Hud(world()).hitPoints, "hitPoints");
  UIImage* fill = healthFillImage.get();
  if (!hp || !fill) return;
  const HitPoints h = (*hp)(world());
  // A dragon without hit points to lose shows an empty bar.
  fill->fillAmount = h.total > 0 ? Clamp01(static_cast<float>(h.current) / static_cast<float>(h.total)) : 0.f;
}

void UIManager::FadeHealthBar(float alpha, float duration) {
  Tweens& tw = Tweens::Of(world());
  UIImage* images[] = {healthFillImage.get(), healthFrameImage.get(), healthIconImage.get()};
  for (size_t i = 0; i < 3; ++i) {
    // The running fade is ended first: a fade out called 0.1 s into the 0.2 s fade in would
    // otherwise have two tweens writing the same alpha. Clearing the handle keeps a missing image
    // from holding on to an old one.
    tw.Kill(_fades[i]);
    _fades[i] = {};
    if (UIImage* img = images[i]) _fades[i] = tw.Field(&img->gameObject(), &img->color.a, alpha, duration);
  }
}

void UIManager::FadeInHealthBar() { FadeHealthBar(1.f, 0.2f); }
void UIManager::FadeOutHealthBar() { FadeHealthBar(0.f, 0.5f); }

// The next button is switched on by itself because ShowScreens touches only the four screens;
// OnLevelFailed does the same for retry.
void UIManager::OnLevelComplete() {
  Show(next, true);
  ShowSuccessScreen();
}

void UIManager::OnLevelFailed() {
  ShowFailScreen();
  Show(retry, true);
}

void UIManager::Unsubscribe() { InputManager::Events(world()).Clicked.Remove(this, &UIManager::InitialClick); }

// Runs at each click, but hides the prompt only once the gameState link reports true. Clicks
// before that, or without the link, leave it showing.
void UIManager::InitialClick() {
  const auto* state = HudLink(world(), Hud(world()).gameState, "gameState");
  if (state && (*state)(world()))
    Show(tapToStart, false);
}

// Shared by retry and next: the buttons do not say which level to build, and without the link
// neither does anything.
void UIManager::ReLoadScene() {
  if (const auto* reload = HudLink(world(), Hud(world()).reloadScene, "reloadScene")) (*reload)(world());
}

void UIManager::OnRetryButton() { ReLoadScene(); }

// The level number was raised on completion, so the reload builds the next level.
void UIManager::OnNextButton() { ReLoadScene(); }

// The choice ends as a full egg ends it, so the dragon's start (which
// begins the game phase) runs too; the prompt shows until the first press
// of the game phase.
void UIManager::OnFinishedButton() {
  // The link is called first, so the two lines after it have the last word on the button and the
  // prompt.
  if (const auto* finish = HudLink(world(), Hud(world()).finishSelection, "finishSelection")) (*finish)(world());
  ShowFinishedButton(false);
  Show(tapToStart, true);
}

}  // namespace wyrm::game
