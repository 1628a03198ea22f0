/*
 * Keeps a column of eight ranked cards, with the player's card between the fourth and fifth, and
 * animates the player climbing past k of them. Start loads flags and names, then shows the saved
 * cards or generates new ones. MainAction runs the climb as a routine: a worker makes k cards from
 * copied inputs, the column slides down, numbers change and the lowest cards go. The list runs
 * from bottom to top, and the climb flags tell a save which steps are already in it.
 */
#include "game/leaderboard/leaderboard.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "engine/platform/task_pool.h"
#include "engine/scene/record_text.h"
#include "engine/scene/world.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/core/sounds.h"
#include "game/leaderboard/flags.h"

namespace wyrm::game {

namespace {

// What the worker reads: copies, so the main thread may go on freely.
struct WorkerIn {
  int initialNo = 0;
  Vec3 posData1{0};
  float posData2 = 0;
  std::array<std::vector<std::string>, kRegionCount> names;
  std::array<int, kRegionCount> flagCounts{};
  Random rand;
};

struct WorkerOut {
  std::vector<Card> cards;
  Random rand;
};

// Height of place z, counted up from half the holder's height below its position. Places 4 and up
// sit 55 units higher than the even spacing gives, which leaves room for the player's card above
// place 3.
Vec3 PlaceOf(Vec3 posData1, float posData2, int z) {
  return Vec3(posData1.x, posData1.y + posData2 + (z < 4 ? 110.f : 165.f) + Leaderboard::kPlace * z - Leaderboard::kPlace,
              posData1.z);
}

// Uses nothing but its arguments, so it can run off the main thread, and equal inputs give equal
// cards. OnSave relies on that to make the same cards again.
WorkerOut GenerateOnWorker(WorkerIn in, int k) {
  WorkerOut out;
  out.cards.reserve(static_cast<size_t>(k));
  for (int a = 0; a < k; ++a) {
    Card c;
    int n = a + 1;
    // New cards go on top of a full column, which holds ids 0 to 7.
    c.id = a + 8;
    // Counts on from the top card: with initialNo 14992 the first new card is 14991. From the
    // fifth on, one more number is skipped.
    c.number = in.initialNo - n - (n > 4 ? 1 : 0);
    c.position = PlaceOf(in.posData1, in.posData2, a + 8);
    c.region = static_cast<REGION>(in.rand.Range(0, kRegionCount));
    const auto& list = in.names[static_cast<size_t>(c.region)];
    c.name = list[static_cast<size_t>(in.rand.Range(0, static_cast<int>(list.size())))];
    // The worker never picks a region's last flag.
    c.spriteIndex = in.rand.Range(0, in.flagCounts[static_cast<size_t>(c.region)] - 1);
    out.cards.push_back(std::move(c));
  }
  // The advanced generator goes back to the board, so later picks continue the sequence instead of
  // repeating it.
  out.rand = in.rand;
  return out;
}

}  // namespace

// What the worker reads, copied on the main thread.
struct Leaderboard::Inputs {
  static WorkerIn Of(const Leaderboard& b) {
    WorkerIn in;
    in.initialNo = b.initialNo;
    in.posData1 = b._posData1;
    in.posData2 = b._posData2;
    for (int r = 0; r < kRegionCount; ++r) {
      for (const Card& c : b.cardType.Of(static_cast<REGION>(r))) in.names[static_cast<size_t>(r)].push_back(c.name);
      in.flagCounts[static_cast<size_t>(r)] = static_cast<int>(b._flags[r].size());
    }
    // A copy: the board's own generator stays as it was until CollectCards takes the worker's
    // over.
    in.rand = b.rand;
    return in;
  }
};

// Shared ownership lets CollectCards hold the task while it waits, even if _pending is set to
// something else.
struct Leaderboard::PendingCards {
  Task<WorkerOut> task;
};

void Leaderboard::Fields(FieldVisitor& v) {
  v.Field("textAsset", textAsset, "leaderboard/names.json");
  v.Field("cards", cards);
  v.Field("germanicFlags", germanicFlags, "flags_germanic");
  v.Field("hispanicFlags", hispanicFlags, "flags_hispanic");
  v.Field("anglicanFlags", anglicanFlags, "flags_anglican");
  v.Field("hinduFlags", hinduFlags, "flags_hindu");
  v.Field("cardHolder", cardHolder);
  v.Field("cardHolder2", cardHolder2);
  v.Field("playerCard", playerCard);
  v.Field("initialNo", initialNo, 15001);
  v.Field("cardTemplate", cardTemplate, "templates/leaderboard/card.json");
  v.Field("cardNoTemplate", cardNoTemplate, "templates/leaderboard/card_no.json");
  v.Field("cardNumberTemplate", cardNumberTemplate, "templates/leaderboard/card_number.json");
  v.Field("cardRoundEdgeTemplate", cardRoundEdgeTemplate, "templates/leaderboard/card_round_edge.json");
  v.Field("cardFlagTemplate", cardFlagTemplate, "templates/leaderboard/card_flag.json");
  v.Field("cardNameTemplate", cardNameTemplate, "templates/leaderboard/card_name.json");
}

void Leaderboard::Awake() {
  // Seeded from the World's generator so a seeded run replays exactly.
  rand.Seed(world().random().NextU32() | (uint64_t(world().random().NextU32()) << 32));
  InstallLeaderboardAtlases(world());
  if (SaveSystem* saves = world().FindService<SaveSystem>()) {
    Savable s;
    s.save = [this] { return OnSave(); };
    s.load = [this](std::string_view text) { return OnLoad(text); };
    s.condition = [this] { return OnSaveCondition(); };
    _save = saves->Register(kSaveKey, std::move(s));
  }
}

// The registered callbacks capture this, so the registration has to end before the object does.
void Leaderboard::OnDestroy() { _save.Release(); }

std::string Leaderboard::OnSave() {
  SavedCards saved;
  // Settling works on this copy; the live cards go on with their animation.
  saved.cardsJSON = cards;
  if (_climbing && !_asyncFailed && _ready) {
    // The worker's cards are made here when they are not in yet: the same
    // inputs give the same cards.
    if (!asynchReady)
      for (Card& c : GenerateOnWorker(Inputs::Of(*this), _climbK).cards) saved.cardsJSON.push_back(std::move(c));
    SettleClimb(saved.cardsJSON);
    // The player's rank comes from the card at index 3, so at least four are needed. _reported
    // keeps the climb routine from logging the same result again.
    if (!_reported && saved.cardsJSON.size() > 3) {
      _reported = true;
      ReportClimb("#" + std::to_string(saved.cardsJSON[3].number - 1), saved.cardsJSON, " (settled by a save)");
    }
  }
  return WriteRecord(saved);
}

// A save in the middle of a climb (the next button, the app closing) keeps
// the board as the climb leaves it, not half-slid with 8 + k cards.
void Leaderboard::SettleClimb(std::vector<Card>& list) const {
  // The four cards below the player and the k passed ones. They drop k + 1 places, the others k,
  // as in MoveCards and MakeSpaceForPlayerCard. With k = 2 there are ten cards: indices 0 to 5
  // drop three places, 6 to 9 drop two, and the lowest two are erased. Each flag skips a change
  // that the live list already holds.
  const auto passed = static_cast<size_t>(_climbK + 4);
  if (!_positionsWritten)
    for (size_t i = 0; i < list.size(); ++i)
      list[i].position.y -= kPlace * static_cast<float>(i < passed ? _climbK + 1 : _climbK);
  if (!_numbersChanged)
    for (size_t i = 0; i < list.size() && i < passed; ++i) ++list[i].number;
  if (list.size() > 8) list.erase(list.begin(), list.end() - 8);
  for (size_t i = 0; i < list.size(); ++i) list[i].id = static_cast<int>(i);
}

// Reads and checks into a local record, so a refused text leaves the current board as it was.
// Before Start the cards are merely stored, and Start builds their objects; after it the column is
// rebuilt at once.
Status Leaderboard::OnLoad(std::string_view data) {
  SavedCards saved;
  if (Status s = ReadRecord(data, saved, "the saved leaderboard"); !s) return s;
  for (const Card& c : saved.cardsJSON) {
    // The region later indexes the flag and name lists, so it must be in range. A flag index that
    // is too large is accepted, because ExtractCardData limits it.
    int r = static_cast<int>(c.region);
    if (r < 0 || r >= kRegionCount)
      return MakeError(fmt::format("the saved leaderboard: card {} has region {}, not one of 0..3", c.id, r));
    if (c.spriteIndex < 0) return MakeError(fmt::format("the saved leaderboard: card {} has a negative flag", c.id));
  }
  // The climb routine addresses cards by index across many frames, so the list must not be
  // replaced under it.
  if (_climbing) return MakeError("the saved leaderboard arrived during a climb; it is read after the climb");
  // A text read again after start replaces the column as well as the list.
  if (_started) DeleteCards();
  cards = std::move(saved.cardsJSON);
  loaded = true;
  if (_started && _ready) {
    DeleteNeedless();
    LoadCards();
    ActivatePlayerCard();
  }
  return {};
}

void Leaderboard::Save() {
  if (SaveSystem* saves = world().FindService<SaveSystem>()) {
    if (Status s = saves->SaveNow(); !s) log().Error("Leaderboard: saving failed: {}", s.error());
  }
}

void Leaderboard::Load() {
  if (SaveSystem* saves = world().FindService<SaveSystem>()) {
    if (Status s = saves->ReloadNow(); !s) log().Error("Leaderboard: loading failed: {}", s.error());
  }
}

Status Leaderboard::Prepare() {
  if (Status s = CashOutSpriteArrays(); !s) return s;
  return BuildCardLibrary();
}

void Leaderboard::Start() {
  _started = true;
  // Needed before cards are generated, as CardPos builds on the measured position and height.
  CashPosData();
  Status ok = Prepare();
  if (!ok) {
    // Every pick assumes names and flags: without them there is no board.
    log().Error("Leaderboard: {}; the leaderboard is not shown", ok.error());
    gameObject().SetActive(false);
    return;
  }
  _ready = true;
  if (!loaded) {
    SaveSystem* saves = world().FindService<SaveSystem>();
    if (saves && saves->IsProtected(kSaveKey)) {
      // An unreadable board is kept under another key and a fresh one grows.
      if (Status s = saves->KeepAside(kSaveKey); !s) log().Error("Leaderboard: {}", s.error());
    }
  }
  DeleteNeedless();
  LoadCards();
  ActivatePlayerCard();
  // A climb requested before Start could not submit its cards, as nothing was ready. It is done
  // here, after ActivatePlayerCard has set initialNo, from which the worker numbers them.
  if (_climbing && !_pending) SubmitCards(_climbK);
}

Status Leaderboard::CashOutSpriteArrays() {
  // The order must match the REGION values, since _flags is indexed by region.
  const std::string* names[kRegionCount] = {&germanicFlags, &hispanicFlags, &anglicanFlags, &hinduFlags};
  auto& atlases = SpriteAtlases::Install(world());
  for (int r = 0; r < kRegionCount; ++r) {
    auto atlas = atlases.Get(*names[r]);
    if (!atlas) return MakeError(atlas.error());
    _flags[r].clear();
    for (size_t i = 0; i < atlas.value()->sprites().size(); ++i)
      _flags[r].push_back(Sprite{atlas.value(), static_cast<int>(i)});
    if (_flags[r].empty()) return MakeError(fmt::format("the flag atlas '{}' has no flags", *names[r]));
  }
  return {};
}

void Leaderboard::CashPosData() {
  if (RectTransform* holder = cardHolder.get()) {
    _posData1 = ToBoard(holder->transform().position());
    // Falls back to sizeDelta when the laid-out height is still zero.
    float height = holder->size().y > 0 ? holder->size().y : holder->sizeDelta.y;
    _posData2 = -0.5f * height;
  }
}

Status Leaderboard::BuildCardLibrary() {
  auto text = world().assets().ReadText(textAsset);
  if (!text) return MakeError(fmt::format("the names file: {}", text.error()));
  CardType parsed;
  if (Status s = ReadRecord(text.value(), parsed, textAsset); !s) return s;
  if (Status s = CheckNames(parsed, textAsset); !s) return s;
  // Replaced after both checks have passed, so cardType holds a usable name for every region.
  cardType = std::move(parsed);
  return {};
}

// Trims a long list to eight from the top end, whereas RefreshCards trims from the bottom after a
// climb.
void Leaderboard::DeleteNeedless() {
  while (cards.size() >= 9) {
    if (GameObject* o = cards.back().cardObject.get()) world().Destroy(*o);
    cards.pop_back();
  }
}

void Leaderboard::LoadCards() {
  for (size_t i = 0; i < cards.size(); ++i) {
    _card = static_cast<int>(i);
    BuildCardObject(cards[i]);
    ExtractCardData(cards[i]);
  }
}

// The order of creation matters: ExtractCardData finds the parts by position, taking the first
// text as the number, the second as the name and the fourth image as the flag. If the root cannot
// be made, cardObject is not set here and later steps pass over an empty one.
void Leaderboard::BuildCardObject(Card& c) {
  Transform* holder = Holder();
  auto root = world().Instantiate(cardTemplate, holder);
  if (!root) {
    log().Once(LogLevel::Error, "Leaderboard.card", "Leaderboard: " + root.error());
    return;
  }
  Transform* t = &root.value()->transform();
  for (const std::string* part : {&cardNoTemplate, &cardNumberTemplate, &cardRoundEdgeTemplate}) {
    auto o = world().Instantiate(*part, t);
    if (!o) {
      log().Once(LogLevel::Error, "Leaderboard.card." + *part, "Leaderboard: " + o.error());
      continue;
    }
    // Compares addresses, not paths, so the flag goes under the round edge even if two templates
    // share a path.
    if (part == &cardRoundEdgeTemplate) {
      if (auto flag = world().Instantiate(cardFlagTemplate, &o.value()->transform()); !flag)
        log().Once(LogLevel::Error, "Leaderboard.card.flag", "Leaderboard: " + flag.error());
    }
  }
  if (auto name = world().Instantiate(cardNameTemplate, t); !name)
    log().Once(LogLevel::Error, "Leaderboard.card.name", "Leaderboard: " + name.error());
  c.cardObject = root.value();
}

void Leaderboard::SetRankLabel(GameObject* card, int number) {
  if (!card) return;
  if (UIText* label = card->GetComponentInChildren<UIText>(true)) label->text = "#" + std::to_string(number);
}

void Leaderboard::ExtractCardData(Card& c) {
  GameObject* o = c.cardObject.get();
  if (!o) return;
  std::vector<UIText*> texts;
  o->GetComponentsInChildren(texts, true);
  std::vector<UIImage*> images;
  o->GetComponentsInChildren(images, true);
  if (!texts.empty()) texts[0]->text = "#" + std::to_string(c.number);
  // Stored positions are in board space and must be converted before they are applied.
  o->transform().SetPosition(FromBoard(c.position));
  if (texts.size() > 1) texts[1]->text = c.name;
  const auto& flags = _flags[static_cast<int>(c.region)];
  if (images.size() > 3 && !flags.empty()) {
    // A saved index past today's atlas shows its last flag rather than none.
    size_t i = std::min(static_cast<size_t>(std::max(c.spriteIndex, 0)), flags.size() - 1);
    images[3]->SetSprite(flags[i]);
  }
}

// Makes the player's rank and initialNo agree with the list, generating a new column when there is
// no usable one. Start, a late load and the end of a climb all finish with it.
void Leaderboard::ActivatePlayerCard() {
  GameObject* player = playerCard.get();
  if (player) player->SetActive(true);
  if (loaded && cards.size() < 8) {
    // A saved list this short was not written by the game: start afresh.
    log().Once(LogLevel::Warning, "Leaderboard.short",
               fmt::format("Leaderboard: the saved list holds {} cards, not 8; a new leaderboard is made", cards.size()));
    loaded = false;
  }
  if (loaded) {
    // The player stands directly above index 3, so the rank is one less than that card's: 14997
    // gives #14996.
    SetPlayerRank("#" + std::to_string(cards[3].number - 1));
    initialNo = cards.back().number;
    return;
  }
  if (cards.size() <= 7) InitialGeneration();
  // Fits a column numbered from 15001, which has 14997 below the player and 14995 above.
  SetPlayerRank("#14996");
  // The top card's number, as on every later run: the cards a first climb
  // adds then continue the column instead of repeating its numbers.
  initialNo = cards.empty() ? 15000 : cards.back().number;
  loaded = true;
}

std::string Leaderboard::Ranks(const std::vector<Card>& list) {
  std::string out;
  for (const Card& c : list) out += (out.empty() ? "#" : " #") + std::to_string(c.number);
  return out;
}

void Leaderboard::ReportClimb(const std::string& rank, const std::vector<Card>& list, const char* how) {
  log().Info("Leaderboard: climb past {} cards: you stand at {}; the board reads {}{}", _climbK, rank, Ranks(list), how);
}

void Leaderboard::SetPlayerRank(const std::string& label) {
  _playerRank = label;
  if (GameObject* player = playerCard.get())
    if (UIText* t = player->GetComponentInChildren<UIText>(true)) t->text = label;
}

void Leaderboard::DeleteCards() {
  // The objects go with their entries: a stale card must not stay on screen.
  for (Card& c : cards)
    if (GameObject* o = c.cardObject.get()) world().Destroy(*o);
  cards.clear();
}

void Leaderboard::InitialGeneration() {
  DeleteCards();
  while (cards.size() < 8) GenerateNewCard();
}

void Leaderboard::GenerateNewCard() {
  // The entry is added first because GenerateCardData takes the id from _card and the number from
  // the list's size, both counting this card.
  cards.emplace_back();
  _card = static_cast<int>(cards.size()) - 1;
  BuildCardObject(cards.back());
  GenerateCardData(cards.back());
  ExtractCardData(cards.back());
}

REGION Leaderboard::CardRegion() { return static_cast<REGION>(rand.Range(0, kRegionCount)); }

void Leaderboard::GenerateCardData(Card& c) {
  c.id = _card;
  int s = static_cast<int>(cards.size());
  // From 15001 the first four cards get 15000 to 14997 and the fifth 14995. The skipped 14996 is
  // the player's.
  c.number = initialNo - s - (s > 4 ? 1 : 0);
  c.position = CardPos(c.id);
  c.region = CardRegion();
  PickName(c);
}

// Draws from non-empty lists, which Start ensures by hiding the board when Prepare fails. The
// draws use the World's generator, while the region came from the board's own.
void Leaderboard::PickName(Card& c) {
  const auto& list = cardType.Of(c.region);
  Random& r = world().random();
  auto pick = [&] { return list[static_cast<size_t>(r.Range(0, static_cast<int>(list.size())))].name; };
  c.name = pick();
  // Two independent picks, so both halves can be the same name.
  if (c.region == REGION::Hindu) c.name += " " + pick();
  const auto& flags = _flags[static_cast<int>(c.region)];
  c.spriteIndex = r.Range(0, static_cast<int>(flags.size()));
  c.sprite = flags[static_cast<size_t>(c.spriteIndex)];
}

Vec3 Leaderboard::CardPos(int z) const { return PlaceOf(_posData1, _posData2, z); }

// Places are kept in the board's own space (the leaderboard object's), not
// in screen pixels, so saved positions survive another window size.
Vec3 Leaderboard::ToBoard(Vec3 world) const { return transform().InverseTransformPoint(world); }
Vec3 Leaderboard::FromBoard(Vec3 board) const { return transform().TransformPoint(board); }

Transform* Leaderboard::Holder() const {
  RectTransform* h = cardHolder.get();
  return h ? &h->transform() : &transform();
}

// Unlike Holder there is no fallback: without this holder the slides are skipped, while the rest
// of the climb goes on.
Transform* Leaderboard::Holder2() const {
  RectTransform* h = cardHolder2.get();
  return h ? &h->transform() : nullptr;
}

// ------------------------------------------------------------------ climb

void Leaderboard::MainAction(int numberOfCardsToPass) {
  // The lower bound also protects CoinTicks, which divides by this number.
  if (numberOfCardsToPass < 1 || numberOfCardsToPass > kMaxCardsToPass) {
    log().Error("Leaderboard: MainAction({}) refused: the cards to pass must be 1..{}", numberOfCardsToPass,
                kMaxCardsToPass);
    return;
  }
  if (_climbing) {
    log().Warn("Leaderboard: MainAction({}) while a climb runs is ignored", numberOfCardsToPass);
    return;
  }
  // Activated before the routine starts; the next check catches an inactive parent, which would
  // still keep the board inactive.
  gameObject().SetActive(true);
  if (!gameObject().activeInHierarchy()) {
    log().Error("Leaderboard: MainAction: the leaderboard's parent is inactive, no climb");
    return;
  }
  StartRoutine(MainActionEnumerator(numberOfCardsToPass));
}

void Leaderboard::SubmitCards(int k) {
  _pending.reset();
  TaskPool* pool = world().FindService<TaskPool>();
  if (!pool || !_ready) {
    _asyncFailed = true;
    log().Error("Leaderboard: the new cards cannot be made ({})", pool ? "no names or flags" : "no task pool");
    return;
  }
  _pending = std::make_shared<PendingCards>();
  // Remembered so that AsyncGenerateCards can tell whether the waiting task was made for the same
  // number of cards.
  _pendingK = k;
  _pending->task = pool->Run([in = Inputs::Of(*this), k]() mutable { return GenerateOnWorker(std::move(in), k); });
}

void Leaderboard::AsyncGenerateCards(int numberOfCardsToPass) {
  // Normally picks up the task submitted when the climb began, and submits a new one if none is
  // waiting or the count differs.
  if (!_pending || _pendingK != numberOfCardsToPass) SubmitCards(numberOfCardsToPass);
  if (!_pending) return;
  StartRoutine(CollectCards(numberOfCardsToPass));
}

Routine Leaderboard::CollectCards(int k) {
  // Emptying _pending keeps the same task from being collected twice, and the local pointer keeps
  // it alive across the wait.
  std::shared_ptr<PendingCards> pending = std::exchange(_pending, nullptr);
  auto result = co_await pending->task;
  if (!result) {
    _asyncFailed = true;
    log().Error("Leaderboard: making {} new cards failed: {}", k, result.error());
    co_return;
  }
  rand = result->rand;
  for (Card& c : result->cards) {
    cards.push_back(std::move(c));
    _card = static_cast<int>(cards.size()) - 1;
    Card& added = cards.back();
    added.sprite = _flags[static_cast<int>(added.region)][static_cast<size_t>(added.spriteIndex)];
    BuildCardObject(added);
    ExtractCardData(added);
  }
  // Set once every card is in the list with its object tried, since the climb routine and OnSave
  // both take it to mean that the list is complete.
  asynchReady = true;
}

Routine Leaderboard::MainActionEnumerator(int k) {
  _climbing = true;
  _climbK = k;
  // Cleared at the start, so a save during this climb applies the changes that are still to come.
  _positionsWritten = _numbersChanged = _reported = false;
  // The copies and the hand-over take the heap: done as the board wakes (its
  // Start, or now when it is awake), frames that make objects anyway, not a
  // second into the screen. Nothing the worker reads changes in between.
  _asyncFailed = false;
  if (_ready) SubmitCards(k);
  co_await WaitSeconds(1);
  if (!_asyncFailed) AsyncGenerateCards(k);
  co_await WaitSeconds(0.5f);
  while (!asynchReady) {
    if (_asyncFailed) {
      // The board cannot grow: leave the player's card where it is and go.
      _climbing = false;
      gameObject().SetActive(false);
      co_return;
    }
    co_await EndOfFrame();
  }
  TakeOutPlayerCard();
  co_await WaitSeconds(0.1f);
  // Must equal the tween time in MoveCards, or the next step would begin before the slide ends or
  // after a pause. For k = 4 it is 2.004 s.
  const float slide = 2 + 0.001f * k;
  MoveCards(k);
  StartRoutine(CoinTicks(k, slide));
  co_await WaitSeconds(slide);
  MakeSpaceForPlayerCard(k);
  co_await WaitSeconds(0.5f);
  EndSpaceForPlayerCard(k);
  // Reads positions from the objects, so it has to follow both slides. The flag is set with no
  // wait in between, so no save can shift the cards twice.
  WriteCardNewPositions();
  _positionsWritten = true;
  PlaceInPlayerCard();
  co_await WaitSeconds(0.3f);
  ChangeCardNumbers(k);
  _numbersChanged = true;
  // Comes after the numbers change, because k + 4 counts from the bottom of the untrimmed list.
  RefreshCards();
  ActivatePlayerCard();
  if (!_reported) ReportClimb(_playerRank, cards, "");
  _reported = true;
  co_await WaitSeconds(1);
  _climbing = false;
  gameObject().SetActive(false);
}

Routine Leaderboard::CoinTicks(int k, float seconds) {
  // One tick per card passed, spread over the slide.
  const float step = seconds / static_cast<float>(k);
  for (int i = 0; i < k; ++i) {
    Sounds::Of(world()).Play(Sfx::Coin);
    co_await WaitSeconds(step);
  }
}

void Leaderboard::TakeOutPlayerCard() {
  if (GameObject* p = playerCard.get())
    Tweens::Of(world()).Scale(p->transform(), Vec3(1.1f), 0.09f).SetEase(Ease::InSine);
}

void Leaderboard::MoveCards(int k) {
  Transform* h2 = Holder2();
  if (!h2) return;
  // With every card under the second holder, a single tween of that holder moves the whole column
  // down k places.
  for (Card& c : cards)
    if (GameObject* o = c.cardObject.get()) o->transform().SetParent(h2, true);
  Tweens::Of(world())
      .MoveLocal(*h2, h2->localPosition() - Vec3(0, kPlace * k, 0), 2 + 0.001f * k)
      .SetEase(Ease::InOutSine);
}

void Leaderboard::MakeSpaceForPlayerCard(int k) {
  Transform* h2 = Holder2();
  if (!h2) return;
  // Cards from index k + 4 up leave the moving holder first, so they stay put while the rest sink
  // one more place and open the player's gap.
  for (size_t i = static_cast<size_t>(k + 4); i < cards.size(); ++i)
    if (GameObject* o = cards[i].cardObject.get()) o->transform().SetParent(Holder(), true);
  Tweens::Of(world()).MoveLocal(*h2, h2->localPosition() - Vec3(0, kPlace, 0), 0.5f).SetEase(Ease::InOutSine);
}

// Returns the lower cards to the main holder once their extra step is done, so the second holder
// no longer carries any of them.
void Leaderboard::EndSpaceForPlayerCard(int k) {
  for (size_t i = 0; i < cards.size() && i < static_cast<size_t>(k + 4); ++i)
    if (GameObject* o = cards[i].cardObject.get()) o->transform().SetParent(Holder(), true);
}

void Leaderboard::WriteCardNewPositions() {
  for (Card& c : cards)
    if (GameObject* o = c.cardObject.get()) c.position = ToBoard(o->transform().position());
}

void Leaderboard::PlaceInPlayerCard() {
  if (GameObject* p = playerCard.get())
    Tweens::Of(world()).Scale(p->transform(), Vec3(1), 0.3f).SetEase(Ease::InSine);
}

void Leaderboard::ChangeCardNumbers(int k) {
  for (size_t i = 0; i < cards.size() && i < static_cast<size_t>(k + 4); ++i) {
    cards[i].number += 1;
    SetRankLabel(cards[i].cardObject.get(), cards[i].number);
  }
  // The highest passed card, directly below the player. With k = 2 that is index 5: in a fresh
  // column its 14994 becomes 14995 and the player takes #14994.
  size_t player = std::min(static_cast<size_t>(k + 3), cards.size() - 1);
  SetPlayerRank("#" + std::to_string(cards[player].number - 1));
}

void Leaderboard::RefreshCards() {
  while (cards.size() > 8) {
    // The lowest cards go, object first, as erasing the entry drops the reference to it.
    if (GameObject* o = cards.front().cardObject.get()) world().Destroy(*o);
    cards.erase(cards.begin());
  }
  // Ids follow the list index, so they are renumbered from 0 after the trimming.
  for (size_t i = 0; i < cards.size(); ++i) cards[i].id = static_cast<int>(i);
}

}  // namespace wyrm::game
