// wyrm-tool's storage commands, run as the real executable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/log.h"
#include "engine/platform/analytics.h"
#include "engine/platform/store.h"
#include "tests/engine/platform/other_client.h"
#include "tests/engine/platform/temp_dir.h"

extern char** environ;

namespace wyrm {
namespace {

using test::ReadFile;
using test::TempDir;

// A code of -1 means that the tool did not start or did not exit normally, so it matches none of
// the exit codes the tests expect.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// Runs the tool to its end and collects what it printed. Output goes to files and not pipes, so
// the child cannot stall on a full pipe while this process sits in waitpid. Both files are
// truncated by the next call, which is why their text is copied into the Outcome before returning.
Outcome Tool(const TempDir& scratch, std::vector<std::string> args) {
  const std::string outPath = (scratch / "stdout").string(), errPath = (scratch / "stderr").string();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // argv holds bare pointers into `tool` and `args`, so neither may change until the spawn is
  // done. The list must end with a null pointer.
  std::vector<char*> argv;
  std::string tool = WYRM_TOOL_PATH;
  argv.push_back(tool.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  Outcome o;
  if (posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv.data(), environ) != 0) {
    ADD_FAILURE() << "cannot start " << tool;
    return o;
  }
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  waitpid(pid, &status, 0);
  // WEXITSTATUS has a meaning only after a normal exit; a child killed by a signal gives -1.
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = ReadFile(outPath);
  o.err = ReadFile(errPath);
  return o;
}

class ToolTest : public testing::Test {
 protected:
  // `_data` is built from `_dir`, so `_dir` has to be declared first. The data directory is only
  // named here and not created, which lets tests check that a command leaves it absent.
  ToolTest() : _data(_dir / "data") {}
  // The data dir goes right after the command, ahead of any "--".
  Outcome Run(std::vector<std::string> args) {
    // `prefs list` becomes `prefs --data-dir <path> list`. There must be at least one argument, so
    // tests without a command call Tool directly.
    args.insert(args.begin() + 1, {"--data-dir", _data.string()});
    return Tool(_dir, std::move(args));
  }
  // Opens the store inside the test process, in the role of the running game. The store stays held
  // as long as the returned pointer lives, so tests that want the tool to write or to find it
  // closed end the pointer's scope first. If opening fails, the test is marked failed and the
  // result is null.
  std::unique_ptr<Store> Game() {
    _log.SetEcho(false);
    StoreOptions o;
    o.dataDir = _data;
    auto s = Store::Open(o, _log);
    EXPECT_TRUE(s) << s.error();
    return s ? std::move(*s) : nullptr;
  }
  TempDir _dir;
  std::filesystem::path _data;
  Log _log;
};

TEST_F(ToolTest, BadArgumentsAreUsageErrors) {
  // The last three `set` cases with `--any-key` carry it so that the refusal must come from the
  // shape of the key (empty, two lines, containing `=`) and not from the key being unknown.
  // 99999999999 is a well-formed number but lies above the int maximum of 2147483647.
  const std::vector<std::vector<std::string>> cases = {
      {"prefs"},
      {"prefs", "frob"},
      {"prefs", "set", "K", "abc"},
      {"prefs", "set", "K", "1.5"},
      {"prefs", "set", "K", "99999999999"},
      {"prefs", "set", "K", ""},
      {"prefs", "set", "K", " 5"},
      {"prefs", "set", "K", "+5"},
      {"prefs", "set", "K", "0x10"},
      {"prefs", "set", "", "1", "--any-key"},
      {"prefs", "set", "two\nlines", "1", "--any-key"},
      {"prefs", "set", "a=b", "1", "--any-key"},
      {"prefs", "get", "K", "--any-key"},
      {"prefs", "set", "K"},
      {"prefs", "get"},
      {"prefs", "get", "a", "b"},
      {"prefs", "list", "extra"},
      {"prefs", "list", "--yes"},
      {"prefs", "reset"},
      {"prefs", "list", "--bogus"},
      {"save"},
      {"save", "frob"},
      {"save", "show", "a", "b"},
      {"analytics", "extra"},
      {"analytics", "--slot", "x"},
  };
  for (const auto& args : cases) {
    Outcome o = Run(args);
    std::string shown = testing::PrintToString(args);
    EXPECT_EQ(o.code, 2) << shown << "\n" << o.err;
    EXPECT_NE(o.err.find("usage: wyrm-tool " + args[0]), std::string::npos) << shown << "\n" << o.err;
    EXPECT_EQ(o.out, "") << shown;
  }
  // These bypass Run because its inserted option would change what is tested: no command at all,
  // an unknown one, `--data-dir` without a value, and `--slot` followed by another option where
  // its value belongs.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"frobnicate"}, {"prefs", "list", "--data-dir"}, {"save", "show", "--slot", "--data-dir", _data}}) {
    Outcome o = Tool(_dir, args);
    EXPECT_EQ(o.code, 2) << testing::PrintToString(args) << "\n" << o.err;
  }
  EXPECT_FALSE(std::filesystem::exists(_data)) << "usage errors touch nothing";
  EXPECT_EQ(Tool(_dir, {"help"}).code, 0);
  EXPECT_EQ(Tool(_dir, {"help", "prefs"}).code, 0);
}

TEST_F(ToolTest, ReadingAMissingStoreShowsNothingAndCreatesNothing) {
  EXPECT_EQ(Run({"prefs", "list"}).code, 0);
  // Asking for one named thing that is absent exits with 1, while listing an empty store exits
  // with 0; 2 is kept for bad arguments.
  Outcome get = Run({"prefs", "get", "EggsUnlocked"});
  EXPECT_EQ(get.code, 1);
  EXPECT_NE(get.err.find("'EggsUnlocked' is not set"), std::string::npos) << get.err;
  EXPECT_EQ(Run({"save", "show"}).code, 0);
  EXPECT_EQ(Run({"save", "show", "leaderboard"}).code, 1);
  Outcome a = Run({"analytics"});
  EXPECT_EQ(a.code, 0);
  EXPECT_EQ(a.out, "");
  // Checked after all the reading commands, so a store created by any of them would show up.
  EXPECT_FALSE(Store::Exists(_data));
}

TEST_F(ToolTest, SetListGetReset) {
  ASSERT_EQ(Run({"prefs", "set", "levelNumberToDisplay", "12"}).code, 0);
  ASSERT_EQ(Run({"prefs", "set", "LastIndex", "-1"}).code, 0);
  ASSERT_EQ(Run({"prefs", "set", "EggsUnlocked", "3"}).code, 0);
  ASSERT_EQ(Run({"prefs", "set", "EggsUnlocked", "4"}).code, 0);
  // The `--` ends the options, so `--odd key` is taken as a key although it starts with dashes.
  // The value is the largest int and must still be accepted.
  ASSERT_EQ(Run({"prefs", "set", "--any-key", "--", "--odd key", "2147483647"}).code, 0);
  Outcome list = Run({"prefs", "list"});
  EXPECT_EQ(list.code, 0);
  // Keys come out in byte order: `-` sorts before capitals, and capitals before the lower-case
  // `l`. EggsUnlocked was set twice and appears once, with the later value.
  EXPECT_EQ(list.out,
            "--odd key=2147483647  # ignored: the game reads no such key\nEggsUnlocked=4\nLastIndex=-1\n"
            "levelNumberToDisplay=12\n");
  Outcome get = Run({"prefs", "get", "LastIndex"});
  EXPECT_EQ(get.code, 0);
  EXPECT_EQ(get.out, "-1\n");
  ASSERT_EQ(Run({"prefs", "reset", "--yes"}).code, 0);
  EXPECT_EQ(Run({"prefs", "list"}).out, "");
}

TEST_F(ToolTest, WritesAreRefusedWhileTheGameRunsButReadsWork) {
  auto game = Game();
  ASSERT_TRUE(game->SetPref("loopCount", 2));
  ASSERT_TRUE(game->Flush()) << "a tool reads what is committed";
  // `game` lives to the end of the test, so both writes meet a held store. The read below still
  // finds 2, which shows that the refused set changed nothing.
  Outcome set = Run({"prefs", "set", "loopCount", "5"});
  EXPECT_EQ(set.code, 1);
  EXPECT_NE(set.err.find("already running"), std::string::npos) << set.err;
  EXPECT_EQ(Run({"prefs", "reset", "--yes"}).code, 1);
  Outcome get = Run({"prefs", "get", "loopCount"});
  EXPECT_EQ(get.code, 0) << get.err;
  EXPECT_EQ(get.out, "2\n");
}

TEST_F(ToolTest, SaveShowPrintsTextsAsStored) {
  {
    // The inner block closes the store before the tool is started.
    auto game = Game();
    std::vector<std::pair<std::string, std::string>> texts = {{"leaderboard", R"({"cardsJSON":[]})"},
                                                              {"other", "line one\nline two\n"}};
    ASSERT_TRUE(game->WriteSaves("default", texts));
    ASSERT_TRUE(game->WriteSaves("second", std::vector<std::pair<std::string, std::string>>{{"x", "in second"}}));
  }
  Outcome one = Run({"save", "show", "leaderboard"});
  EXPECT_EQ(one.code, 0);
  EXPECT_EQ(one.out, "{\"cardsJSON\":[]}") << "exactly the stored text, nothing added";
  Outcome all = Run({"save", "show"});
  // The sizes count the stored bytes: `line one` and `line two` are 8 each, plus two newlines,
  // giving 18. The listing adds a newline after the first text, which lacks one, and none after
  // the second, which ends in its own.
  EXPECT_EQ(all.out, "== leaderboard (16 bytes) ==\n{\"cardsJSON\":[]}\n== other (18 bytes) ==\nline one\nline two\n");
  EXPECT_EQ(Run({"save", "show", "x", "--slot", "second"}).out, "in second");
  EXPECT_EQ(Run({"save", "show", "other"}).out, "line one\nline two\n");
  // `x` exists only in the slot `second`, and without `--slot` the tool looks in `default`.
  EXPECT_EQ(Run({"save", "show", "x"}).code, 1);
}

TEST_F(ToolTest, AnalyticsPrintsTheOutboxAsJsonLines) {
  {
    auto game = Game();
    // A fixed clock makes the time field predictable.
    Analytics a(*game, _log, [] { return std::string("2024-01-02T03:04:05.000Z"); });
    ASSERT_TRUE(a.Initialize());
    ASSERT_TRUE(a.Progression(ProgressionStatus::Start, "Level 0"));
    // The byte 0xff is not valid UTF-8, which JSON text requires, so the line parses below only if
    // the tool has dealt with it.
    ASSERT_TRUE(a.Progression(ProgressionStatus::Fail, "Level \xff"));
  }
  Outcome o = Run({"analytics"});
  ASSERT_EQ(o.code, 0) << o.err;
  std::istringstream lines(o.out);
  std::vector<nlohmann::json> events;
  for (std::string line; std::getline(lines, line);) {
    // With exceptions turned off, a bad line yields a discarded value, and the assertion can then
    // show the line.
    auto j = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << line;
    events.push_back(j);
  }
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["kind"], "initialize");
  EXPECT_EQ(events[1]["name"], "Level 0");
  EXPECT_EQ(events[1]["payload"]["status"], "start");
  EXPECT_EQ(events[1]["time"], "2024-01-02T03:04:05.000Z");
  EXPECT_EQ(events[1]["sent"], false);
  EXPECT_EQ(events[2]["payload"]["status"], "fail");
  // Ids count from 1: the initialize event is 1 and the two progressions are 2 and 3.
  EXPECT_EQ(events[2]["id"], 3);
}

TEST_F(ToolTest, ADamagedStoreIsReportedAndLeftAlone) {
  std::filesystem::create_directories(_data);
  test::WriteFile(_data / "wyrm.db", "this is not a database, but it is somebody's file");
  for (const auto& args : std::vector<std::vector<std::string>>{{"prefs", "list"}, {"save", "show"}, {"analytics"}}) {
    Outcome o = Run(args);
    EXPECT_EQ(o.code, 1) << testing::PrintToString(args);
    EXPECT_NE(o.err.find("not a usable store"), std::string::npos) << o.err;
  }
  // Comparing the whole content shows that none of the readers repaired, replaced or emptied the
  // file.
  EXPECT_EQ(ReadFile(_data / "wyrm.db"), "this is not a database, but it is somebody's file");
}

TEST_F(ToolTest, SetRefusesKeysTheGameDoesNotReadAndListMarksWhatItIgnores) {
  Outcome wrongCase = Run({"prefs", "set", "levelnumbertodisplay", "5"});
  EXPECT_EQ(wrongCase.code, 2);
  EXPECT_NE(wrongCase.err.find("levelNumberToDisplay"), std::string::npos) << "the known keys are listed: "
                                                                             << wrongCase.err;
  EXPECT_NE(wrongCase.err.find("--any-key"), std::string::npos) << wrongCase.err;
  // This must come before Game() below, which creates the store.
  EXPECT_FALSE(Store::Exists(_data)) << "a refused set writes nothing";

  {
    auto game = Game();
    ASSERT_TRUE(game->SetPref("loopCount", 2));
  }
  // Raw SQL gets round the integer-only SetPref and plants values the game cannot use: a text, and
  // 1099511627776, which is 2 to the power of 40 and too big for an int.
  test::OtherClient(_data / "wyrm.db")
      .Exec("INSERT INTO prefs VALUES('EggsUnlocked', 'three'), ('ElementsUnlocked', 1099511627776)");
  Outcome list = Run({"prefs", "list"});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.out,
            "EggsUnlocked=three  # ignored: not an integer in the int range, so the game reads it as absent\n"
            "ElementsUnlocked=1099511627776  # ignored: not an integer in the int range, so the game reads it as "
            "absent\n"
            "loopCount=2\n");
}

TEST_F(ToolTest, ThePlayersSettingsAndTheWindowsPlaceAreKeysTheGameReads) {
  // No `--any-key` here, so exit code 0 means that the tool knows the key.
  for (const char* key : {"SoundEffects", "Music", "AimSensitivity", "window.width", "window.fullscreen"}) {
    Outcome o = Run({"prefs", "set", key, "1"});
    EXPECT_EQ(o.code, 0) << key << ": " << o.err;
  }
  Outcome list = Run({"prefs", "list"});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.out.find("ignored"), std::string::npos) << list.out;
  EXPECT_EQ(Run({"prefs", "set", "music", "1"}).code, 2) << "keys are case-sensitive";
}

TEST_F(ToolTest, ReadingCommandsFailClearlyOnAFileOrALockedStore) {
  const std::vector<std::vector<std::string>> readers = {{"prefs", "list"}, {"save", "show"}, {"analytics"}};
  test::WriteFile(_data, "a file where the data directory should be");
  for (const auto& args : readers) {
    Outcome o = Run(args);
    EXPECT_EQ(o.code, 1) << testing::PrintToString(args);
    EXPECT_NE(o.err.find("is not a directory"), std::string::npos) << o.err;
  }
  // The file has to go before Game() can create a directory of the same name.
  std::filesystem::remove(_data);
  {
    auto game = Game();
    ASSERT_TRUE(game->SetPref("loopCount", 2));
  }
  test::OtherClient holder(_data / "wyrm.db");
  // In exclusive locking mode SQLite keeps the file lock after COMMIT, until the connection
  // closes. `holder` therefore blocks the tool for the rest of the test with no transaction open.
  ASSERT_EQ(holder.Exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;"), SQLITE_OK);
  for (const auto& args : readers) {
    Outcome o = Run(args);
    EXPECT_EQ(o.code, 1) << testing::PrintToString(args);
    EXPECT_NE(o.err.find("locked"), std::string::npos) << o.err;
  }
  Outcome set = Run({"prefs", "set", "loopCount", "3"});
  EXPECT_EQ(set.code, 1);
  EXPECT_NE(set.err.find("locked"), std::string::npos) << set.err;
  // A locked store must not be taken for a damaged one, so no file may have been given a name that
  // says so.
  for (auto& e : std::filesystem::directory_iterator(_data)) {
    EXPECT_EQ(e.path().filename().string().find("damaged"), std::string::npos) << e.path();
  }
}

}  // namespace
}  // namespace wyrm
