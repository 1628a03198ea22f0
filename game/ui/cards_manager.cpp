/*
 * Fills the reward cards with a picture, texts and an animated fill. In CardsManager the sum of
 * two progression counters picks the entry in the designer arrays, and the display numbers of that
 * entry and the one before it give the fraction shown. CardsManager2 works from a single progress
 * number and compares it with a stored index, which it then overwrites. CheckArrays tests the
 * designer arrays without changing anything, while RewardProgression guards its own index again at
 * run time.
 */
#include "game/ui/cards_manager.h"

#include <fmt/format.h>

#include "engine/platform/preferences.h"
#include "engine/scene/show.h"
#include "engine/scene/world.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "game/core/progression_links.h"
#include "game/core/sounds.h"

namespace wyrm::game {

namespace {
// A tween setter for a card picture's fill, safe once the picture is gone.
auto FillOf(UIImage* image) {
  return [target = Ref<UIImage>(image)](float t) {
    if (UIImage* img = target.get()) img->fillAmount = t;
  };
}
}  // namespace

void CardsManager::Fields(FieldVisitor& v) {
  v.Field("cards", cards);
  v.Field("rewardIndex", rewardIndex);
  v.Field("isAbility", isAbility);
  v.Field("rewardStrings", rewardStrings);
  v.Field("activeCard", activeCard);
  v.Field("nextAbilityText", nextAbilityText);
  v.Field("percentText", percentText);
}

void CardsManager::Start() {
  // Display 26 still gets a card; from 27 on the whole object is switched off.
  if (ProgressionValue(world(), Progression(world()).levelNumberToDisplay) < kLastCardDisplay) {
    RewardProgression();
  } else {
    gameObject().SetActive(false);
  }
}

Status CardsManager::CheckArrays() const {
  // Walk the rewards a player can reach before the card stops showing.
  size_t highest = 2;
  while (highest < rewardIndex.size() && rewardIndex[highest] < kLastCardDisplay) ++highest;
  // Here highest is the first entry, from index 2 on, that is 27 or more. For {0, 3, 8, 15, 27} it
  // is 4; without the 27 the walk runs off the end and this reports it.
  if (highest >= rewardIndex.size())
    return MakeError(fmt::format("CardsManager: \"rewardIndex\" has {} entries; it needs one past display {} (index {})",
                                 rewardIndex.size(), kLastCardDisplay - 1, highest));
  // The numbers must rise strictly because RewardProgression divides by the gap between
  // neighbours.
  for (size_t i = 2; i <= highest; ++i)
    if (rewardIndex[i] <= rewardIndex[i - 1])
      return MakeError(fmt::format("CardsManager: \"rewardIndex\" must rise; entry {} is {} after {}", i,
                                   rewardIndex[i], rewardIndex[i - 1]));
  // Sizes count from one: a highest index of 4 needs five entries in each of the other arrays.
  const size_t need = highest + 1;
  struct Named {
    const char* name;
    size_t size;
  };
  for (Named a : {Named{"cards", cards.size()}, Named{"isAbility", isAbility.size()},
                  Named{"rewardStrings", rewardStrings.size()}})
    if (a.size < need)
      return MakeError(fmt::format("CardsManager: \"{}\" has {} entries; rewards up to index {} need {}", a.name, a.size,
                                   highest, need));
  return {};
}

void CardsManager::RewardProgression() {
  World& w = world();
  ProgressionLinks& p = Progression(w);
  const int d = ProgressionValue(w, p.levelNumberToDisplay);
  // Read once, before any reward is given, so the card and its texts stay with this reward even if
  // handing it out raises the counters.
  const int i = ProgressionValue(w, p.eggsUnlocked) + ProgressionValue(w, p.elementsUnlocked);
  const auto size = static_cast<int>(rewardIndex.size());
  // Index 0 is refused as well, because the entry before i is read below.
  if (i < 1 || i >= size || i >= static_cast<int>(cards.size()) || i >= static_cast<int>(isAbility.size()) ||
      i >= static_cast<int>(rewardStrings.size())) {
    // Past the designer's arrays there is no card to show and nothing to give.
    log().Once(LogLevel::Error, "CardsManager.index",
               fmt::format("CardsManager: reward index {} is past the designer's arrays; the card is hidden", i));
    gameObject().SetActive(false);
    return;
  }
  const int next = rewardIndex[static_cast<size_t>(i)];
  const int previous = rewardIndex[static_cast<size_t>(i - 1)];
  UIImage* card = activeCard.get();
  if (card) {
    if (Status s = card->SetSprite(cards[static_cast<size_t>(i)]); !s) log().Error("CardsManager: {}", s.error());
  }
  if (UIText* t = nextAbilityText.get()) t->text = "Next: " + rewardStrings[static_cast<size_t>(i)];
  // Equal numbers would make the gap zero and the division below meaningless, so this leaves
  // before the fill and the reward. The picture and the "Next" text are already set by then.
  if (next == previous) {
    log().Once(LogLevel::Error, "CardsManager.equal",
               fmt::format("CardsManager: rewards {} and {} share display number {}", i - 1, i, next));
    return;
  }
  // With previous 3, next 8 and d 5, step is 0.2 and end is 0.4: the text reads 40% and the fill
  // runs from 0.2 to 0.4, the share added by the latest level.
  const float step = 1.f / static_cast<float>(next - previous);
  const float end = step * static_cast<float>(d - previous);
  if (UIText* t = percentText.get()) t->text = fmt::format("{:.7g}%", end * 100);
  if (card) {
    Tweens::Of(w).Value(&gameObject(), step * static_cast<float>(d - previous - 1), end, 0.5f, FillOf(card));
    Sounds::Of(w).Play(Sfx::RewardFill, 1.f, false);
  }
  // Only the exact display number gives the reward: with next at 8, neither 7 nor 9 does.
  if (d == next) {
    const bool ability = isAbility[static_cast<size_t>(i)] != 0;
    auto& reward = ability ? p.rewardAbility : p.rewardEgg;
    if (reward) {
      reward(w);
      Sounds::Of(w).Play(Sfx::Chime, 1.f, false);
      // The counters are read again after the reward call, so the log shows them as that call left
      // them.
      log().Info("CardsManager: level {} rewards the {} \"{}\" (eggs {}, elements {})", d, ability ? "element" : "egg",
                 rewardStrings[static_cast<size_t>(i)], ProgressionValue(w, p.eggsUnlocked),
                 ProgressionValue(w, p.elementsUnlocked));
    } else {
      log().Once(LogLevel::Error, "CardsManager.reward", "CardsManager: no progression store takes the reward");
    }
    if (UIText* t = nextAbilityText.get()) t->text = "Rewarded: " + rewardStrings[static_cast<size_t>(i)];
    // Here end is step times the whole gap, which rounding can leave just off 1, so the text is
    // set outright.
    if (UIText* t = percentText.get()) t->text = "100%";
    if (card) card->fillAmount = 1;
  }
  const UIText* shown = nextAbilityText.get();
  const UIText* percent = percentText.get();
  log().Info("CardsManager: level {}: \"{}\" {}", d, shown ? shown->text : std::string(),
             percent ? percent->text : std::string());
}

void CardsManager2::Fields(FieldVisitor& v) {
  v.Field("abilityCards", abilityCards);
  v.Field("activeCard", activeCard);
  v.Field("background", background);
  v.Field("nextAbilityText", nextAbilityText);
  v.Field("percentText", percentText);
}

void CardsManager2::Start() {
  // The keys run from 0 to 12 without a gap, which is the range left after the k > 12 test below.
  _abilityDictionary = {{0, "Egg"},   {1, "Ice"},       {2, "Egg"},  {3, "Acid"},   {4, "Egg"},
                        {5, "Electric"}, {6, "Egg"},    {7, "Teeth"}, {8, "Egg"},   {9, "Magic"},
                        {10, "Laser"}, {11, "Stone"},   {12, "Sonic"}};
  World& w = world();
  const int k = ProgressionValue(w, Progression(w).spriteUnlockProgression);
  if (k > 12) {
    Enable(activeCard, false);
    Enable(background, false);
    if (UIText* t = nextAbilityText.get()) {
      t->SetEnabled(false);
      t->text.clear();
    }
    if (UIText* t = percentText.get()) t->text.clear();
    // Leaves before the stored index is read or written, so "LastIndex" keeps its value once the
    // run of cards is over.
    return;
  }
  Preferences* prefs = w.FindService<Preferences>();
  // The default of -1 matches no index, since index is at least 0. A first visit, or a world
  // without Preferences, therefore counts as a new card.
  const int last = prefs ? prefs->GetInt(kKeyLastIndex, -1) : -1;
  if (UIText* t = percentText.get()) t->text = "50%";
  auto fill = FillOf(activeCard.get());
  Tweens& tweens = Tweens::Of(w);
  tweens.Value(&gameObject(), 0, 0.5f, 0.5f, fill);
  const int index = k > 0 ? k : 0;
  // The same index as last time means this card has been shown half full before. The first visit
  // with k = 3 shows 50%; a second with k still 3 shows "Rewarded" and takes the fill from 0.5 on
  // to 1.
  if (last == index) {
    if (UIText* t = percentText.get()) t->text = "Rewarded";
    // Made second, so it is applied after the first in every frame.
    tweens.Value(&gameObject(), 0.5f, 1, 0.5f, fill);
  }
  if (prefs) {
    // Stored after the comparison above; stored earlier, each card would match itself on its first
    // visit.
    if (Status s = prefs->SetInt(kKeyLastIndex, index); !s) log().Error("CardsManager2: {}", s.error());
  }
  if (UIImage* img = activeCard.get()) {
    if (static_cast<size_t>(index) < abilityCards.size()) {
      if (Status s = img->SetSprite(abilityCards[static_cast<size_t>(index)]); !s) log().Error("CardsManager2: {}", s.error());
    } else {
      log().Once(LogLevel::Error, "CardsManager2.cards",
                 fmt::format("CardsManager2: \"abilityCards\" has no card {}; the picture stays as it is", index));
    }
  }
  // operator[] would add an empty name for a missing key, but index is between 0 and 12 here, so
  // it finds an entry.
  if (UIText* t = nextAbilityText.get()) t->text = "Next Reward: " + _abilityDictionary[index];
}

}  // namespace wyrm::game
