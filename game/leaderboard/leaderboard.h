// The leaderboard of invented players: eight cards generated on the first
// run and saved as one text, rebuilt from it later, grown above the top on a
// worker during a climb, and the climb itself (the player's card lifts, the
// column slides down past it, the card drops back in, the ranks change).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/result.h"
#include "engine/platform/save_system.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/routine.h"
#include "engine/ui/sprite_atlas.h"
#include "game/leaderboard/card.h"

namespace wyrm {
class RectTransform;
}  // namespace wyrm

namespace wyrm::game {

class Leaderboard : public Behaviour {
  WYRM_BEHAVIOUR(Leaderboard, Behaviour)

 public:
  /// The save key of the leaderboard's text.
  static constexpr const char* kSaveKey = "Leaderboard";
  /// Height of one place in the column.
  static constexpr float kPlace = 55;
  /// Climbs past more cards than this are refused (a designer slip, not a climb).
  static constexpr int kMaxCardsToPass = 1000;

  void Fields(FieldVisitor& v) override;
  static void Describe(TypeBuilder<Leaderboard>& t) {
    t.Method("MainAction", &Leaderboard::MainAction);
    t.Method("Save", &Leaderboard::Save);
    t.Method("Load", &Leaderboard::Load);
  }

  // The save system's view of the leaderboard.
  std::string OnSave();
  Status OnLoad(std::string_view data);
  bool OnSaveCondition() const { return true; }
  /// Writes the active save to storage at once.
  void Save();
  /// Reads the active save back (the text reaches OnLoad again).
  void Load();

  /// Shows the player's card with its rank (see the first-run rule).
  void ActivatePlayerCard();
  /// Builds k cards above the top on a worker; collected on the main thread,
  /// then asynchReady is set. A climb hands the worker its k at its start
  /// (SubmitCards), and this then only collects them.
  void AsyncGenerateCards(int numberOfCardsToPass);
  /// Activates the leaderboard and starts the climb past k cards.
  void MainAction(int numberOfCardsToPass);

  /// Where card z stands: 55 (z + 1) above the holder's bottom edge, and
  /// 55 more from index 4 up (the player's place). Positions are in the
  /// board's space (the leaderboard object's local space).
  Vec3 CardPos(int z) const;

  /// Bottom card first; 8 between climbs.
  std::vector<Card> cards;
  /// The number of the top card (a designer value before the first run).
  int initialNo = 15001;
  /// The saved list arrived, or the first generation ran.
  bool loaded = false;
  /// The worker's cards were collected.
  bool asynchReady = false;
  /// The parsed names file.
  CardType cardType;

  /// Reads the names file and the four flag atlases; an error names what is
  /// missing or empty (start-up and the asset validator).
  Status Prepare();

  /// True while the climb runs (tests, the bot).
  bool climbing() const { return _climbing; }
  /// The worker generation failed; the climb gave up.
  bool climbFailed() const { return _asyncFailed; }
  const std::vector<Sprite>& Flags(REGION r) const { return _flags[static_cast<int>(r)]; }
  /// The player's rank label as last set ("#14996").
  const std::string& playerRank() const { return _playerRank; }
  /// The cards' numbers, bottom first ("#100 #99 ..."), for logs and tools.
  static std::string Ranks(const std::vector<Card>& list);

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  // Start-up steps.
  Status CashOutSpriteArrays();
  void CashPosData();
  Status BuildCardLibrary();
  void DeleteNeedless();
  void LoadCards();
  void InitialGeneration();
  void GenerateNewCard();
  void GenerateCardData(Card& c);
  void ExtractCardData(Card& c);
  void BuildCardObject(Card& c);
  void DeleteCards();
  REGION CardRegion();
  void PickName(Card& c);

  // Climb steps.
  /// Hands the worker the k cards' inputs (or marks the climb failed).
  void SubmitCards(int k);
  Routine MainActionEnumerator(int k);
  Routine CollectCards(int k);
  void TakeOutPlayerCard();
  void MoveCards(int k);
  void MakeSpaceForPlayerCard(int k);
  void EndSpaceForPlayerCard(int k);
  void WriteCardNewPositions();
  void PlaceInPlayerCard();
  void ChangeCardNumbers(int k);
  void RefreshCards();
  Routine CoinTicks(int k, float seconds);
  void SettleClimb(std::vector<Card>& list) const;
  void ReportClimb(const std::string& rank, const std::vector<Card>& list, const char* how);

  void SetRankLabel(GameObject* card, int number);
  void SetPlayerRank(const std::string& label);
  Transform* Holder() const;
  Vec3 ToBoard(Vec3 world) const;
  Vec3 FromBoard(Vec3 board) const;
  Transform* Holder2() const;

  // Designer values.
  std::string textAsset = "leaderboard/names.json";
  std::string germanicFlags, hispanicFlags, anglicanFlags, hinduFlags;
  Ref<RectTransform> cardHolder;
  Ref<RectTransform> cardHolder2;
  Ref<GameObject> playerCard;
  std::string cardTemplate, cardNoTemplate, cardNumberTemplate, cardRoundEdgeTemplate, cardFlagTemplate,
      cardNameTemplate;

  /// Index in `cards` of the card being generated or filled.
  int _card = -1;
  std::vector<Sprite> _flags[kRegionCount];
  Vec3 _posData1{0};
  float _posData2 = 0;
  Random rand;
  SaveRegistration _save;
  bool _started = false;
  bool _ready = false;  // the library and flags are usable
  bool _climbing = false;
  bool _asyncFailed = false;
  // Where the running climb is, so a save during it can settle it.
  int _climbK = 0;
  bool _positionsWritten = false;
  bool _numbersChanged = false;
  bool _reported = false;  // the climb's result was logged
  std::string _playerRank;
  struct PendingCards;
  struct Inputs;  // the worker's copy of what it reads
  std::shared_ptr<PendingCards> _pending;
  int _pendingK = 0;  // the k the pending cards were asked for
};

}  // namespace wyrm::game
