// The reward cards of the success screen. CardsManager shows how far the
// levels won have brought the player towards the next egg or element and
// hands it out when its level is reached; CardsManager2 shows a fixed run of
// thirteen rewards and remembers the last card it showed ("LastIndex").
// Each does its work once, before its first frame.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "engine/scene/behaviour.h"

namespace wyrm {
class UIImage;
class UIText;
}  // namespace wyrm

namespace wyrm::game {

class CardsManager : public Behaviour {
  WYRM_BEHAVIOUR(CardsManager, Behaviour)

 public:
  /// From this display number on, no card is shown and nothing is given.
  static constexpr int kLastCardDisplay = 27;

  void Fields(FieldVisitor& v) override;

  /// Fills the card from the counters as they stand; may hand out a reward.
  void RewardProgression();

  /// The designer arrays cover every reward index reached below display 27
  /// (the validator's check); the error names the first short array.
  Status CheckArrays() const;

  // Designer values, by reward index (eggsUnlocked + elementsUnlocked).
  std::vector<std::string> cards;   ///< "atlas/sprite" per reward
  std::vector<int> rewardIndex;     ///< display number of each reward, ascending
  std::vector<int> isAbility;       ///< 1: an element reward, 0: an egg
  std::vector<std::string> rewardStrings;
  Ref<UIImage> activeCard;
  Ref<UIText> nextAbilityText;
  Ref<UIText> percentText;

 protected:
  void Start() override;
};

class CardsManager2 : public Behaviour {
  WYRM_BEHAVIOUR(CardsManager2, Behaviour)

 public:
  static constexpr const char* kKeyLastIndex = "LastIndex";
  static constexpr int kCardCount = 13;

  void Fields(FieldVisitor& v) override;

  std::vector<std::string> abilityCards;  ///< "atlas/sprite" per card index 0..12
  Ref<UIImage> activeCard;
  Ref<UIImage> background;
  Ref<UIText> nextAbilityText;
  Ref<UIText> percentText;

 protected:
  void Start() override;

 private:
  std::map<int, std::string> _abilityDictionary;
};

}  // namespace wyrm::game
