/*
 * Checks the level editing operations in two forms: on a scene's JSON through ApplyLevelOp, and on
 * live Level objects in a loaded game. The JSON tests edit a small scene in memory and then
 * compare the level list, the object names and the content references, which have to change
 * together because levels are named by list position and referred to by path. Failed operations
 * must leave the JSON as it was. The last test runs the same kinds of edit on the real game scene,
 * where each step builds on the one before.
 */
#include <gtest/gtest.h>

#include "engine/render/render_world.h"
#include "game/flow/level.h"
#include "apps/wyrm-tool/levels_authoring.h"
#include "tests/game/flow/game_fixture.h"

namespace wyrm::test {
namespace {

using tool::LevelOp;
using Json = nlohmann::ordered_json;

// Parsed afresh on each call, so every test edits its own copy. A, B and C are listed and have
// inactive content; D is unlisted and its content has no "active" key. The helpers below rely on
// Levels being the second object.
Json SmallScene() {
  return Json::parse(R"({
    "settings": {"render": {"sky": "materials/sky_snow_1.json", "fog": {"color": [0.1, 0.2, 0.3, 1]}}},
    "objects": [
      {"name": "LevelManager", "behaviours": [{"type": "LevelManager", "fields": {"levelsScript": "Levels"}}]},
      {"name": "Levels", "behaviours": [{"type": "Levels", "fields": {"levels": ["Levels/A", "Levels/B", "Levels/C"]}}],
       "children": [
         {"name": "A", "behaviours": [{"type": "Level", "fields": {"level": "Levels/A/Content"}}], "children": [{"name": "Content", "active": false}]},
         {"name": "B", "behaviours": [{"type": "Level", "fields": {"level": "Levels/B/Content"}}], "children": [{"name": "Content", "active": false}]},
         {"name": "C", "behaviours": [{"type": "Level", "fields": {"level": "Levels/C/Content"}}], "children": [{"name": "Content", "active": false}]},
         {"name": "D", "behaviours": [{"type": "Level", "fields": {"level": "Levels/D/Content"}}], "children": [{"name": "Content"}]}
       ]}
    ]})");
}

// Gives the names in child order, which is not list order: unlisted levels appear here too.
std::vector<std::string> Names(const Json& scene) {
  std::vector<std::string> out;
  for (const Json& c : scene["objects"][1]["children"]) out.push_back(c["name"]);
  return out;
}
// Relies on Level being the child's first behaviour. The result refers into the scene, and being
// const it must only be asked for keys that exist, since a const lookup of a missing key is
// undefined.
const Json& LevelFields(const Json& scene, size_t child) {
  return scene["objects"][1]["children"][child]["behaviours"][0]["fields"];
}

// Removing B leaves A and C at positions 1 and 2, so they become Level 1 and Level 2. B loses only
// its list entry: its object keeps its name and its place among the children.
TEST(LevelAuthoring, AddAndRemoveRenumberTheListAndKeepReferencesPointingRight) {
  Json s = SmallScene();
  auto r = tool::ApplyLevelOp(s, LevelOp::Remove, "Levels/B", "small.json");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(s["objects"][1]["behaviours"][0]["fields"]["levels"], Json::parse(R"(["Levels/Level 1", "Levels/Level 2"])"));
  EXPECT_EQ(Names(s), (std::vector<std::string>{"Level 1", "B", "Level 2", "D"}));
  EXPECT_EQ(LevelFields(s, 2)["level"], "Levels/Level 2/Content") << "C's content reference follows its rename";

  // D joins as level 3; B's old name is free of clashes.
  r = tool::ApplyLevelOp(s, LevelOp::Add, "Levels/D", "small.json");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(Names(s), (std::vector<std::string>{"Level 1", "B", "Level 2", "Level 3"}));
  EXPECT_EQ(LevelFields(s, 3)["level"], "Levels/Level 3/Content");
  // Adding a listed level is not an error: the call succeeds, its message says so and the list
  // keeps its three entries.
  r = tool::ApplyLevelOp(s, LevelOp::Add, "Levels/Level 3", "small.json");
  ASSERT_TRUE(r);
  EXPECT_NE(r->find("already listed"), std::string::npos);
  EXPECT_EQ(s["objects"][1]["behaviours"][0]["fields"]["levels"].size(), 3u);
}

// With B gone, C moves to position 2 and needs the name Level 2, which B still holds. B is renamed
// first, since two siblings with one name would make the path "Levels/Level 2" ambiguous.
TEST(LevelAuthoring, ARemovedLevelHoldingANewNameStepsAside) {
  Json s = SmallScene();
  s["objects"][1]["children"][1]["name"] = "Level 2";  // B is named like its position
  s["objects"][1]["behaviours"][0]["fields"]["levels"] = Json::parse(R"(["Levels/A", "Levels/Level 2", "Levels/C"])");
  // Name, list entry and content reference are changed together, so the scene is consistent before
  // the operation runs.
  s["objects"][1]["children"][1]["behaviours"][0]["fields"]["level"] = "Levels/Level 2/Content";
  ASSERT_TRUE(tool::ApplyLevelOp(s, LevelOp::Remove, "Levels/Level 2", "small.json"));
  EXPECT_EQ(Names(s), (std::vector<std::string>{"Level 1", "Level 2 (unlisted)", "Level 2", "D"}));
  EXPECT_EQ(LevelFields(s, 1)["level"], "Levels/Level 2 (unlisted)/Content");
  EXPECT_EQ(LevelFields(s, 2)["level"], "Levels/Level 2/Content");
}

// Fetch copies the scene's sky path and fog colour into the level's fields. Clear writes an empty
// path and a zero colour instead of removing the keys.
TEST(LevelAuthoring, ToggleFetchAndClearEditOneLevel) {
  Json s = SmallScene();
  ASSERT_TRUE(tool::ApplyLevelOp(s, LevelOp::Toggle, "Levels/A", "small.json"));
  EXPECT_EQ(s["objects"][1]["children"][0]["children"][0]["active"], true);
  ASSERT_TRUE(tool::ApplyLevelOp(s, LevelOp::Toggle, "Levels/D", "small.json"));
  EXPECT_EQ(s["objects"][1]["children"][3]["children"][0]["active"], false) << "absent means active";
  ASSERT_TRUE(tool::ApplyLevelOp(s, LevelOp::Fetch, "Levels/B", "small.json"));
  EXPECT_EQ(LevelFields(s, 1)["SkyboxMaterial"], "materials/sky_snow_1.json");
  EXPECT_EQ(LevelFields(s, 1)["FogColor"], Json::parse("[0.1, 0.2, 0.3, 1]"));
  ASSERT_TRUE(tool::ApplyLevelOp(s, LevelOp::Clear, "Levels/B", "small.json"));
  EXPECT_EQ(LevelFields(s, 1)["SkyboxMaterial"], "");
  EXPECT_EQ(LevelFields(s, 1)["FogColor"], Json::parse("[0, 0, 0, 0]"));
}

// Each message is matched as a part of the error, so the text around it may vary.
TEST(LevelAuthoring, BadTargetsAreErrorsNamingFileAndObject) {
  const struct {
    LevelOp op;
    const char* target;
    const char* message;
  } cases[] = {
      {LevelOp::Add, "Levels/Nope", "small.json: no object 'Levels/Nope'"},
      {LevelOp::Toggle, "LevelManager", "small.json: object 'LevelManager' has no Level behaviour"},
      {LevelOp::Toggle, "#missing", "no object '#missing'"},
  };
  for (auto c : cases) {
    // A fresh scene for each case keeps one failure from affecting the next, and gives the
    // comparison below an untouched starting point.
    Json s = SmallScene();
    auto r = tool::ApplyLevelOp(s, c.op, c.target, "small.json");
    ASSERT_FALSE(r) << c.target;
    EXPECT_NE(r.error().find(c.message), std::string::npos) << r.error();
    EXPECT_EQ(s, SmallScene()) << "a failed operation leaves the file alone";
  }
  Json inline_sky = SmallScene();
  // The sky is now an object instead of a path, and a level's SkyboxMaterial holds a path, so
  // Fetch has nothing it can copy and must fail.
  inline_sky["settings"]["render"]["sky"] = Json::object({{"shader", "Sky"}});
  auto r = tool::ApplyLevelOp(inline_sky, LevelOp::Fetch, "Levels/A", "small.json");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("inline material"), std::string::npos);
}

TEST(LevelAuthoring, TheInGameOperationsActOnTheLiveLevels) {
  Game g;
  // Load asserts inside a void function, which ends only Load itself; the wrapper makes this test
  // stop as well.
  ASSERT_NO_FATAL_FAILURE(g.Load(1));
  World& w = g.world();
  auto* list = w.FindObjectOfType<game::Levels>(true);
  ASSERT_NE(list, nullptr);
  // Kept as a plain pointer across Remove, which takes the level off the list but leaves its
  // object alive.
  game::Level* third = list->levels[2].get();
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(third->Added());
  third->Remove();
  EXPECT_FALSE(third->Added());
  EXPECT_EQ(list->levels.size(), 14u);
  // The former fourth level has moved up to index 2 and taken the name that goes with it.
  EXPECT_EQ(list->levels[2]->gameObject().name(), "Level 3");
  third->Add();
  // Add appends rather than restoring the old place: 14 levels remained, so the third comes back
  // as Level 15.
  EXPECT_EQ(list->levels.back().get(), third);
  EXPECT_EQ(third->gameObject().name(), "Level 15");

  // Only the change is checked, so the test does not depend on whether this level's content starts
  // active.
  const bool was = third->level->activeSelf();
  third->Toggle();
  EXPECT_NE(third->level->activeSelf(), was);
  // Emptying the look first means that the values found after Fetch must have come from Fetch.
  third->Clear();
  EXPECT_TRUE(third->SkyboxMaterial.empty());
  EXPECT_EQ(third->FogColor, Color(0));
  third->Fetch();  // the look the level manager applied: the first level's
  EXPECT_EQ(third->SkyboxMaterial, list->levels[0]->SkyboxMaterial);
  EXPECT_EQ(third->FogColor, list->levels[0]->FogColor);
}

}  // namespace
}  // namespace wyrm::test
