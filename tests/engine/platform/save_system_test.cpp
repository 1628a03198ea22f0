/*
 * Tests how SaveSystem moves texts between registered savables and the store. Register hands over
 * a stored text at once, SaveNow collects the texts of the active slot and passes them to the
 * store, and ReloadNow feeds the stored ones back. Board plays the savable and can be told to
 * refuse, throw or skip. The fixture's Put and Stored go straight to the store, past SaveSystem,
 * so tests can plant a text or see what was really kept. Errors from a savable come back from
 * SaveNow, while errors from the database appear at the store's Flush.
 */
#include "engine/platform/save_system.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdexcept>

#include "engine/core/log.h"
#include "engine/platform/store.h"
#include "tests/engine/platform/other_client.h"
#include "tests/engine/platform/temp_dir.h"

namespace wyrm {
namespace {

using test::TempDir;

// A savable that holds one text and records what it was handed.
struct Board {
  std::string text = "defaults";
  std::vector<std::string> loads;
  bool refuse = false;  // its own parser fails
  bool throwOnLoad = false;
  bool throwOnSave = false;
  bool canSave = true;

  // The callbacks capture this, so a Board must stay in place and outlive its registration. The
  // tests declare the board before the token, which therefore ends first.
  Savable AsSavable() {
    return Savable{
        [this] {
          if (throwOnSave) throw std::runtime_error("board broke");
          return text;
        },
        [this](std::string_view t) -> Status {
          // Noted before any failure, so loads counts attempts; text changes only when a load
          // succeeds.
          loads.emplace_back(t);
          if (throwOnLoad) throw std::runtime_error("parse error at byte 3");
          if (refuse) return MakeError("not a card list");
          text = t;
          return {};
        },
        [this] { return canSave; },
    };
  }
};

class SaveSystemTest : public testing::Test {
 protected:
  SaveSystemTest() {
    _log.SetEcho(false);
    _log.SetCapture(true);
    Reopen();
  }
  void Reopen() {
    // The save system works on the store, so it is destroyed first. Together with the new
    // Store::Open this acts as a restart of the game on the same folder.
    _saves.reset();
    _store.reset();
    StoreOptions o;
    o.dataDir = _dir.path();
    auto s = Store::Open(o, _log);
    ASSERT_TRUE(s) << s.error();
    _store = std::move(*s);
    _saves = std::make_unique<SaveSystem>(*_store, _log);
  }
  // An empty result means that no row exists. A failed read also gives an empty result, but marks
  // the test as failed.
  std::optional<std::string> Stored(const std::string& key, const std::string& slot = "default") {
    auto t = _store->ReadSave(slot, key);
    EXPECT_TRUE(t) << t.error();
    return t ? *t : std::nullopt;
  }
  void Put(const std::string& key, const std::string& text) {
    std::vector<std::pair<std::string, std::string>> v = {{key, text}};
    ASSERT_TRUE(_store->WriteSaves("default", v));
  }

  TempDir _dir;
  Log _log;
  std::unique_ptr<Store> _store;
  std::unique_ptr<SaveSystem> _saves;
};

TEST_F(SaveSystemTest, SetUpHandsTheStoredTextBeforeRegisterReturns) {
  Board fresh;
  // The token is kept in a variable because the registration ends when it is destroyed.
  auto r1 = _saves->Register("fresh", fresh.AsSavable());
  EXPECT_TRUE(fresh.loads.empty()) << "no stored text: the savable keeps its first-run state";

  Put("board", "saved cards");
  Board board;
  auto r2 = _saves->Register("board", board.AsSavable());
  ASSERT_EQ(board.loads.size(), 1u);
  EXPECT_EQ(board.text, "saved cards");
  EXPECT_EQ(_saves->activeSlot(), "default");
}

TEST_F(SaveSystemTest, SaveNowAndReloadNowAcrossARestart) {
  {
    Board a, b;
    auto ra = _saves->Register("a", a.AsSavable());
    auto rb = _saves->Register("b", b.AsSavable());
    a.text = "alpha";
    // A text of 100 KiB, 102400 bytes, must come back whole after the restart.
    b.text = std::string(100 * 1024, 'z');
    ASSERT_TRUE(_saves->SaveNow());
    EXPECT_EQ(Stored("a"), "alpha");

    a.text = "changed in memory";
    ASSERT_TRUE(_saves->ReloadNow());
    EXPECT_EQ(a.text, "alpha");
    EXPECT_EQ(a.loads.size(), 1u) << "nothing stored at set-up, one text from the reload";
  }
  Reopen();
  Board b;
  auto rb = _saves->Register("b", b.AsSavable());
  EXPECT_EQ(b.text.size(), 100u * 1024);
}

TEST_F(SaveSystemTest, AnUnreadableTextIsNeverSavedOver) {
  struct Case {
    const char* name;
    bool refuse;
    bool throwOnLoad;
    const char* why;
  } cases[] = {{"loader returns an error", true, false, "not a card list"},
               {"loader throws", false, true, "parse error at byte 3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = std::string("board ") + c.name;  // the log reports once per key
    Reopen();
    _log.ClearCaptured();
    // Stored before Register, so the unreadable text is what the board is handed on registration.
    Put(key, "{corrupt");
    Board board;
    board.refuse = c.refuse;
    board.throwOnLoad = c.throwOnLoad;
    auto reg = _saves->Register(key, board.AsSavable());
    EXPECT_EQ(board.text, "defaults");
    EXPECT_TRUE(_saves->IsProtected(key));

    board.text = "defaults made in play";
    // Passing over a protected key is not an error, so SaveNow still reports success.
    ASSERT_TRUE(_saves->SaveNow());
    EXPECT_EQ(Stored(key), "{corrupt") << "the player's data stays for a fix";
    ASSERT_TRUE(_saves->ReloadNow());
    // The text failed to load twice, in Register and in ReloadNow, but one message is enough.
    EXPECT_EQ(_log.CountCaptured("could not be read"), 1) << "reported once";
    EXPECT_EQ(_log.CountCaptured(c.why), 1);

    // Once a good text is loaded, saving resumes.
    Put(key, "repaired");
    board.refuse = board.throwOnLoad = false;
    ASSERT_TRUE(_saves->ReloadNow());
    EXPECT_FALSE(_saves->IsProtected(key));
    board.text = "played on";
    ASSERT_TRUE(_saves->SaveNow());
    EXPECT_EQ(Stored(key), "played on");
    reg.Release();
  }
}

TEST_F(SaveSystemTest, ConditionAndThrowingSavablesDoNotStopTheOthers) {
  // A row that already exists shows that a savable which declines to save keeps its old text and
  // is not cleared.
  Put("skip", "old skip");
  Board skip, thrower, good;
  auto r1 = _saves->Register("skip", skip.AsSavable());
  auto r2 = _saves->Register("thrower", thrower.AsSavable());
  auto r3 = _saves->Register("good", good.AsSavable());
  skip.canSave = false;
  skip.text = "new skip";
  thrower.throwOnSave = true;
  good.text = "good text";
  Status s = _saves->SaveNow();
  // The result reports the savable that threw, although the good one's text was still written.
  EXPECT_FALSE(s);
  EXPECT_NE(s.error().find("'thrower' threw: board broke"), std::string::npos) << s.error();
  EXPECT_EQ(Stored("skip"), "old skip");
  // The savable that threw leaves no row at all, not an empty one.
  EXPECT_EQ(Stored("thrower"), std::nullopt);
  EXPECT_EQ(Stored("good"), "good text");
}

TEST_F(SaveSystemTest, SaveNowIsOneTransaction) {
  Put("a", "old a");
  // Make the second row's write fail inside the transaction.
  ASSERT_EQ(test::OtherClient(_dir / "wyrm.db")
                .Exec("CREATE TRIGGER refuse_b BEFORE INSERT ON saves WHEN NEW.key = 'b' "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
            SQLITE_OK);

  Board a, b;
  auto ra = _saves->Register("a", a.AsSavable());
  auto rb = _saves->Register("b", b.AsSavable());
  a.text = "new a";
  ASSERT_TRUE(_saves->SaveNow()) << "the frame only hands the save over";
  Status s = _store->Flush();
  ASSERT_FALSE(s) << "a refused save must not read as saved";
  // The error names the refused key, although the whole save is undone.
  EXPECT_NE(s.error().find("'b'"), std::string::npos) << s.error();
  EXPECT_EQ(Stored("a"), "old a") << "a half-written save must roll back";
}

TEST_F(SaveSystemTest, RegistrationsEndWithTheirTokenAndNewerOnesTakeOver) {
  Board first, second;
  SaveRegistration r1 = _saves->Register("board", first.AsSavable());
  first.text = "first";
  ASSERT_TRUE(_saves->SaveNow());

  // A reloaded scene registers its new object before the old one is gone.
  SaveRegistration r2 = _saves->Register("board", second.AsSavable());
  EXPECT_FALSE(r1.active());
  EXPECT_TRUE(r2.active());
  // The newcomer is handed the stored text even though an older registration for the key was still
  // active.
  ASSERT_EQ(second.loads.size(), 1u);
  EXPECT_EQ(second.text, "first");
  second.text = "second";
  r1.Release();  // the old object's token ending must not drop the new one
  ASSERT_TRUE(_saves->SaveNow());
  EXPECT_EQ(Stored("board"), "second");

  r2.Release();
  second.text = "not saved";
  // With no registration left for the key, a save succeeds and leaves the stored text as it was.
  ASSERT_TRUE(_saves->SaveNow());
  EXPECT_EQ(Stored("board"), "second");

  SaveRegistration moved;
  {
    SaveRegistration temp = _saves->Register("board", second.AsSavable());
    // The moved-from token is destroyed at the end of this block and must not end the registration
    // it gave away.
    moved = std::move(temp);
  }
  EXPECT_TRUE(moved.active());
  _saves.reset();
  EXPECT_FALSE(moved.active());  // outliving the save system is safe
}

TEST_F(SaveSystemTest, SlotsAreSeparate) {
  Board board;
  auto reg = _saves->Register("board", board.AsSavable());
  board.text = "in default";
  ASSERT_TRUE(_saves->SaveNow());
  _saves->SetActiveSlot("second");
  // Changed after the switch, so the two slots hold different texts and a mix-up would show.
  board.text = "in second";
  ASSERT_TRUE(_saves->SaveNow());
  EXPECT_EQ(Stored("board", "default"), "in default");
  EXPECT_EQ(Stored("board", "second"), "in second");
  _saves->SetActiveSlot("default");
  ASSERT_TRUE(_saves->ReloadNow());
  // The board still held the second slot's text before the reload, so this value can only come
  // from the default slot.
  EXPECT_EQ(board.text, "in default");
}

}  // namespace
}  // namespace wyrm
