/*
 * Checks the layer table parsed from JSON: first the real assets file, read from disk, then small
 * broken texts that must be refused. The first test ties fixed names to fixed indices, so
 * renumbering or renaming those layers in the asset fails it. The second expects each error to
 * name both the file and the faulty entry.
 */
#include "engine/physics/layers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/support/test_world.h"

namespace wyrm {
namespace {

TEST(Layers, ShippedFileNamesTheLayersTheGameUses) {
  std::ifstream in(test::AssetsDir() / "layers.json");
  // Stops here when the file can't be opened, so that a missing asset isn't reported as a parse
  // error.
  ASSERT_TRUE(in) << "assets/layers.json missing";
  std::stringstream ss;
  ss << in.rdbuf();
  auto names = LayerNames::Parse(ss.str(), "layers.json");
  ASSERT_TRUE(names.ok()) << names.error();
  EXPECT_EQ(names->NameToLayer("Default"), 0);
  EXPECT_EQ(names->NameToLayer("Ignore Raycast"), 2);
  EXPECT_EQ(names->NameToLayer("UI"), 5);
  EXPECT_FALSE(names->LayerToName(8).empty());
  auto mask = names->GetMask({"Default", "UI"});
  ASSERT_TRUE(mask.ok());
  // Each layer sets the bit of its index: 0 and 5 give 1 + 32 = 33.
  EXPECT_EQ(mask.value(), (1u << 0) | (1u << 5));
  // One unknown name fails the whole mask; the bits of the known names are not returned.
  auto bad = names->GetMask({"Default", "Nope"});
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("Nope"), std::string::npos);
  EXPECT_EQ(names->NameToLayer(""), -1);
  // Dropped gear meets neither limbs nor other gear.
  const int debris = names->NameToLayer("Debris"), limbs = names->NameToLayer("Aim Through");
  ASSERT_GE(debris, 0);
  const auto& ignored = names->ignoredCollisions();
  EXPECT_NE(std::find(ignored.begin(), ignored.end(), std::pair(debris, debris)), ignored.end());
  // The search depends on order, as std::pair compares first with first: the list must hold debris
  // before limbs.
  EXPECT_NE(std::find(ignored.begin(), ignored.end(), std::pair(debris, limbs)), ignored.end());
  EXPECT_TRUE(names->LayerToName(40).empty());
}

TEST(Layers, BadFilesAreRefusedNamingTheEntry) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Indices stop at 31, so "32" is refused just like "x1", and pairs take names only, so the
  // number 3 is refused even though layer 3 exists.
  const Case cases[] = {
      {"{", "not valid JSON"},
      {"[]", "expected an object"},
      {R"({"layers": {"32": "Far"}})", "\"32\" is not an index"},
      {R"({"layers": {"x1": "Far"}})", "\"x1\" is not an index"},
      {R"({"layers": {"3": ""}})", "layer 3 needs a non-empty name"},
      {R"({"layers": {"3": 7}})", "layer 3 needs a non-empty name"},
      {R"({"layers": {"3": "A", "4": "A"}})", "used twice"},
      {R"({"layers": {"3": "A"}, "ignoreCollisions": {"A": "A"}})", "must be a list"},
      {R"({"layers": {"3": "A"}, "ignoreCollisions": [["A"]]})", "not a pair of layer names"},
      {R"({"layers": {"3": "A"}, "ignoreCollisions": [["A", 3]]})", "not a pair of layer names"},
      {R"({"layers": {"3": "A"}, "ignoreCollisions": [["A", "Nope"]]})", "unknown layer \"Nope\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = LayerNames::Parse(c.text, "layers.json");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("layers.json"), std::string::npos) << r.error();
    EXPECT_NE(r.error().find(c.message), std::string::npos) << r.error();
  }
}

}  // namespace
}  // namespace wyrm
