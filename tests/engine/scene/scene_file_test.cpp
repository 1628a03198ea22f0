/*
 * Checks how JSON scenes and templates become objects in a world, and what error comes back when
 * they cannot. Good input is compared field by field, through direct loads, instantiated templates
 * and async scene switches. Bad input is listed in tables that pair a file with pieces of text its
 * error must contain, and each row is loaded into a new world. Ordinary files come from the test
 * asset folder; HostileAssets writes the others to a temporary folder, which must exist for as
 * long as a world reads from it.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>

#include "tests/engine/scene/test_types.h"
#include "tests/support/test_world.h"

namespace wyrm::test {
namespace {

// The test types must be registered because scene files name behaviours by type, and an unknown
// name is an error. The world is built directly in the caller's variable, so TestWorld needs no
// move.
TestWorld MakeWorld() { return TestWorld(RegisterTestTypes); }

TEST(SceneFiles, DefaultsComeFromTheFieldDeclaration) {
  TestWorld tw = MakeWorld();
  // Added from code with no file involved, so these values come from the type itself and not from
  // the loader.
  auto* f = tw->CreateObject("x").AddComponent<Fielded>();
  EXPECT_EQ(f->count, 7);
  EXPECT_EQ(f->speed, 40.f);
  EXPECT_TRUE(f->flag);
  EXPECT_EQ(f->label, "none");
  EXPECT_EQ(f->offset, Vec3(0, 1, 0));
  EXPECT_EQ(f->mode, Fielded::Mode::B);
  EXPECT_EQ(f->stats.hp, 3);
}

TEST(SceneFiles, LoadsFieldsReferencesAndTemplates) {
  TestWorld tw = MakeWorld();
  ASSERT_TRUE(tw->scenes().LoadSceneFile("scene/a.json").ok()) << tw->log().captured().back();
  GameObject* level = tw->Find("Level");
  ASSERT_NE(level, nullptr);
  EXPECT_NEAR(glm::distance(level->transform().position(), Vec3(1, 2, 3)), 0, 1e-5);
  EXPECT_EQ(level->transform().localScale(), Vec3(2));
  // A path with slashes walks down from a root by child names.
  GameObject* spot = tw->Find("Level/Spot");
  ASSERT_NE(spot, nullptr);
  EXPECT_EQ(spot->tag(), "Enemy");
  EXPECT_EQ(spot->layer(), 8);
  EXPECT_FALSE(tw->Find("Level/Off")->activeSelf());

  auto* f = tw->Find("Thing")->GetComponent<Fielded>();
  EXPECT_EQ(f->count, 3);
  EXPECT_EQ(f->speed, 2.5f);
  EXPECT_FALSE(f->flag);
  EXPECT_EQ(f->label, "hello");
  EXPECT_EQ(f->offset, Vec3(1, 2, 3));
  // 128 / 255 has no exact float, hence the tolerance.
  EXPECT_NEAR(f->tint.g, 128 / 255.f, 1e-6);
  EXPECT_EQ(f->tint.a, 1.f);
  EXPECT_EQ(f->mode, Fielded::Mode::C);
  EXPECT_EQ(f->numbers, (std::vector<int>{4, 5}));
  // Compared by address: the reference must lead to the object in this world, not to an equal
  // copy.
  EXPECT_EQ(f->target.get(), level);
  EXPECT_EQ(f->recorder.get(), spot->GetComponent<Recorder>());
  // A null entry keeps its place in the list, so the size is 3 and the later entries do not move
  // up.
  ASSERT_EQ(f->group.size(), 3u);
  EXPECT_EQ(f->group[1].get(), tw->Find("Level/Off"));
  EXPECT_TRUE(f->group[2].IsNull());
  EXPECT_EQ(f->stats.hp, 9);
  EXPECT_EQ(f->stats.speed, 1.5f) << "absent nested fields take their defaults";
  ASSERT_EQ(f->waves.size(), 2u);
  EXPECT_EQ(f->waves[1].hp, 3);
  EXPECT_EQ(f->waves[1].speed, 4.f);

  // Template instances: each resolves its own internal references.
  GameObject* e1 = tw->Find("Enemy 1");
  GameObject* e2 = tw->Find("Enemy 2");
  ASSERT_TRUE(e1 && e2);
  auto* f1 = e1->GetComponent<Fielded>();
  auto* f2 = e2->GetComponent<Fielded>();
  // Both enemies come with a child named Sword. Comparing with each full path shows that one
  // instance does not point into the other.
  EXPECT_EQ(f1->target.get(), tw->Find("Enemy 1/Sword"));
  EXPECT_EQ(f2->target.get(), tw->Find("Enemy 2/Sword"));
  EXPECT_EQ(f1->label, "first");
  EXPECT_EQ(f1->count, 2) << "template values stay where the instance sets none";
  EXPECT_EQ(f2->label, "none");
  ASSERT_EQ(f1->group.size(), 1u);
  EXPECT_EQ(f1->group[0].get(), level) << "instance values resolve in the placing file";
  EXPECT_EQ(e1->transform().position(), Vec3(5, 0, 0));
  EXPECT_EQ(e1->tag(), "Enemy");
}

TEST(SceneFiles, InstantiateFromATemplateAtAPose) {
  TestWorld tw = MakeWorld();
  auto made = tw->Instantiate("scene/templates/enemy.json", Vec3(1, 0, 2), EulerToQuat({0, 90, 0}));
  ASSERT_TRUE(made.ok()) << made.error();
  GameObject* e = made.value();
  EXPECT_EQ(e->transform().position(), Vec3(1, 0, 2));
  // The template's inner reference must resolve to the Sword of the instance just made, so the
  // lookup starts from that instance's transform.
  EXPECT_EQ(e->GetComponent<Fielded>()->target.get(), &e->transform().Find("Sword")->gameObject());
}

TEST(SceneFiles, MethodsAreCalledByName) {
  TestWorld tw = MakeWorld();
  auto* f = tw->CreateObject("x").AddComponent<Fielded>();
  const MethodInfo* poke = f->Type().FindMethod("Poke");
  const MethodInfo* with = f->Type().FindMethod("PokeWith");
  const MethodInfo* say = f->Type().FindMethod("Say");
  ASSERT_TRUE(poke && with && say);
  // An unknown name gives null and no error, so a caller has to test the result before invoking.
  EXPECT_EQ(f->Type().FindMethod("Nope"), nullptr);
  poke->invoke(*f, {});
  MethodArg a;
  // The kind is set together with the member that carries the value: Int with i, String with s.
  a.kind = MethodArg::Kind::Int;
  a.i = 42;
  with->invoke(*f, a);
  MethodArg s;
  s.kind = MethodArg::Kind::String;
  s.s = "hi";
  say->invoke(*f, s);
  EXPECT_EQ(f->calls, 1);
  EXPECT_EQ(f->lastArg, 42);
  EXPECT_EQ(f->lastText, "hi");
}

TEST(SceneFiles, AsyncLoadSwitchesAtTheEndOfALaterFrameAndKeepsPersistentObjects) {
  TestWorld tw = MakeWorld();
  ASSERT_TRUE(tw->scenes().LoadBuildList("build.json").ok());
  ASSERT_TRUE(tw->scenes().LoadScene(0).ok());
  tw.Frames(1);
  // Handles are kept and not raw pointers, because the switch frees the level and the test asks
  // about it afterwards.
  Ref<GameObject> keeper = tw->Find("Keeper")->ref();
  Ref<GameObject> level = tw->Find("Level")->ref();
  auto op = tw->scenes().LoadSceneAsync(1);
  // The load has been accepted but the scene has not changed; isDone turns true once a frame has
  // run.
  EXPECT_FALSE(op->isDone);
  EXPECT_TRUE(op->error.empty());
  tw.Frames(1);  // the request frame... (requested outside a frame: this is the next frame)
  EXPECT_TRUE(op->isDone);
  EXPECT_EQ(tw->scenes().activeBuildIndex(), 1);
  EXPECT_TRUE(keeper) << "persistent objects survive";
  EXPECT_FALSE(level);
  EXPECT_NE(tw->Find("Other"), nullptr);
  // Reload the same scene: a fresh copy, the keeper still one.
  Ref<GameObject> other = tw->Find("Other")->ref();
  // Asking for the scene that is already active still replaces it: the old "Other" goes and a new
  // one is made.
  tw->scenes().LoadSceneAsync(1);
  tw.Frames(1);
  EXPECT_FALSE(other);
  EXPECT_NE(tw->Find("Other"), nullptr);
  int keepers = 0;
  // The comparison adds 0 or 1, so this counts the roots with that name and would show a second
  // keeper made by a load.
  for (GameObject* r : tw->roots()) keepers += r->name() == "Keeper";
  EXPECT_EQ(keepers, 1);
}

TEST(SceneFiles, AsyncLoadRequestedInAFrameWaitsForTheNextFrame) {
  TestWorld tw = MakeWorld();
  ASSERT_TRUE(tw->scenes().LoadBuildList("build.json").ok());
  ASSERT_TRUE(tw->scenes().LoadScene(1).ok());
  class Requester : public Behaviour {
    WYRM_BEHAVIOUR(Requester, Behaviour)
   public:
    std::shared_ptr<const SceneLoad> op;
    void Update() override {
      // Asks once. Without the test each frame would request another load.
      if (!op) op = world().scenes().LoadSceneAsync(0);
    }
  };
  GameObject& g = tw->CreateObject("g");
  // The object must outlive the switch, since its behaviour is read through `r` after the old
  // scene has gone.
  tw->DontDestroyOnLoad(g);
  auto* r = g.AddComponent<Requester>();
  tw.Frames(1);
  ASSERT_TRUE(r->op);
  // The request came during this frame's Update, so this frame's end must not switch yet; the end
  // of the next one does.
  EXPECT_FALSE(r->op->isDone);
  EXPECT_EQ(tw->scenes().activeBuildIndex(), 1);
  tw.Frames(1);
  EXPECT_TRUE(r->op->isDone);
  EXPECT_EQ(tw->scenes().activeBuildIndex(), 0);
}

// The file to load and the pieces of text its error has to contain. Listing pieces leaves the rest
// of the wording free to change.
struct BadCase {
  const char* file;
  std::vector<std::string> mentions;
};

TEST(SceneFiles, BadInputGetsAClearError) {
  // Faults inside a file are expected to be placed by object path, behaviour and field. The last
  // two rows fail before any JSON is read: one path does not exist, the other is a folder.
  const std::vector<BadCase> cases = {
      {"scene/bad/malformed.json", {"scene/bad/malformed.json", "malformed JSON"}},
      {"scene/bad/unknown_type.json", {"unknown_type.json", "object 'A/B'", "unknown behaviour type \"Dragonn\""}},
      {"scene/bad/wrong_type.json", {"wrong_type.json", "object 'A/B'", "behaviour 'Fielded'", "field 'count'", "integer"}},
      {"scene/bad/missing_ref.json", {"missing_ref.json", "object 'A'", "field 'target'", "missing object \"A/Nowhere\""}},
      {"scene/bad/wrong_ref_type.json", {"field 'recorder'", "has no Recorder"}},
      {"scene/bad/unknown_field.json", {"field 'cuont'", "unknown field"}},
      {"scene/bad/self_template.json", {"contains itself", "scene/templates/self.json"}},
      {"scene/bad/bad_layer.json", {"object 'A'", "layer"}},
      {"scene/none.json", {"cannot read asset 'scene/none.json'", "cannot be opened"}},
      {"scene/bad", {"cannot read asset 'scene/bad'", "is not a regular file"}},
  };
  for (const BadCase& c : cases) {
    // A new world for each row, so the object count below belongs to this load alone.
    TestWorld tw = MakeWorld();
    Status s = tw->scenes().LoadSceneFile(c.file);
    ASSERT_FALSE(s.ok()) << c.file;
    for (const std::string& m : c.mentions) EXPECT_NE(s.error().find(m), std::string::npos) << c.file << ": " << s.error();
    EXPECT_EQ(tw->objectCount(), 0u) << "nothing half-built is left: " << c.file;
  }
}

// Files written to a fresh asset folder, for inputs too big to keep as fixtures.
class HostileAssets {
 public:
  // The process id keeps test processes running side by side apart, and the object's address does
  // the same for two instances alive in one process.
  HostileAssets() : _dir(std::filesystem::temp_directory_path() / ("wyrm-hostile-" + std::to_string(::getpid()) + "-" +
                                                                    std::to_string(reinterpret_cast<uintptr_t>(this)))) {
    std::filesystem::create_directories(_dir);
  }
  // Takes the whole folder away, so the tests declare this object before the worlds that read from
  // it; locals are destroyed in reverse order.
  ~HostileAssets() { std::filesystem::remove_all(_dir); }
  void Write(const std::string& rel, const std::string& text) {
    // Names such as "t/t0.json" need their subfolder first, as opening a file does not create it.
    std::filesystem::create_directories((_dir / rel).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // load follows.
    std::ofstream(_dir / rel) << text;
  }
  const std::filesystem::path& dir() const { return _dir; }

 private:
  std::filesystem::path _dir;
};

// Builds a chain of objects, each the only child of the one above. The leaf adds one, so Nested(2)
// is three objects deep and Nested(kMaxObjectDepth - 1) is exactly at the limit.
std::string Nested(int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += R"({"name": "n", "children": [)";
  s += R"({"name": "leaf"})";
  for (int i = 0; i < levels; ++i) s += "]}";
  return R"({"objects": [)" + s + "]}";
}

TEST(SceneFiles, HostileNestingAndExpansionGetAClearErrorBeforeTheWork) {
  HostileAssets a;
  // Each level costs two JSON levels, an object and an array. 300 levels make about 600, which the
  // JSON limit of 1024 lets through, so the object limit of 256 must catch them; the 5000 below
  // already stop in the parser.
  a.Write("deep.json", Nested(300));
  a.Write("deeper.json", Nested(5000));
  a.Write("deep_ok.json", Nested(kMaxObjectDepth - 1));
  // The depth sits in a field's value and not in nested objects, so the JSON limit has to hold
  // there too.
  a.Write("deep_json.json", R"({"objects": [{"name": "A", "behaviours": [{"type": "Fielded", "fields": {"numbers": )" +
                                std::string(5000, '[') + std::string(5000, ']') + "}}]}]}");
  // Ten instances of the level below, seven levels: 10^7 objects if expanded.
  a.Write("t/t0.json", R"({"objects": [{"name": "leaf"}]})");
  // Each file is small and adds one object around ten instances: 1, 11, 111, 1111 and so on. The
  // size appears only when they are expanded.
  for (int level = 1; level <= 7; ++level) {
    std::string kids;
    for (int i = 0; i < 10; ++i) kids += fmt::format(R"({}{{"template": "t/t{}.json", "name": "c{}"}})", i ? "," : "", level - 1, i);
    a.Write(fmt::format("t/t{}.json", level), fmt::format(R"({{"objects": [{{"name": "n", "children": [{}]}}]}})", kids));
  }
  a.Write("explode.json", R"({"objects": [{"template": "t/t7.json"}]})");
  // Templates placing templates, 40 deep.
  for (int i = 0; i < 40; ++i)
    a.Write(fmt::format("c/c{}.json", i),
            fmt::format(R"({{"objects": [{{"name": "n", "children": [{{"template": "c/c{}.json"}}]}}]}})", i + 1));
  // The chain ends in a real file, so the expected failure is the depth of 32 and not a missing
  // template.
  a.Write("c/c40.json", R"({"objects": [{"name": "end"}]})");
  a.Write("chain.json", R"({"objects": [{"template": "c/c0.json"}]})");
  // Objects nested across a template: neither file alone is too deep.
  a.Write("half.json", Nested(200));
  // The template is 201 objects deep and "top" makes 202, which is within 256.
  a.Write("halves.json", R"({"objects": [{"name": "top", "children": [{"template": "half.json"}]}]})");
  // 100 levels here and 201 in the template make 301. The count therefore has to carry on from the
  // placing file into the template.
  a.Write("deep_across.json", [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += R"({"name": "n", "children": [)";
    s += R"({"template": "half.json"})";
    for (int i = 0; i < 100; ++i) s += "]}";
    return R"({"objects": [)" + s + "]}";
  }());

  const std::vector<BadCase> cases = {
      {"deep.json", {"deep.json", "nested deeper than 256 levels"}},
      {"deeper.json", {"deeper.json", "JSON nested deeper than 1024 levels"}},
      {"deep_json.json", {"deep_json.json", "line 1", "JSON nested deeper than 1024 levels"}},
      {"explode.json", {"more than 100000 objects", "t/t"}},
      {"chain.json", {"c/c3", "templates deep", "limit on template depth is 32"}},
      {"deep_across.json", {"deep_across.json", "template 'half.json'", "nested deeper than 256 levels"}},
  };
  for (const BadCase& c : cases) {
    TestWorld tw(RegisterTestTypes, a.dir());
    Status s = tw->scenes().LoadSceneFile(c.file);
    ASSERT_FALSE(s.ok()) << c.file;
    for (const std::string& m : c.mentions) EXPECT_NE(s.error().find(m), std::string::npos) << c.file << ": " << s.error();
    EXPECT_EQ(tw->objectCount(), 0u) << c.file;
  }
  TestWorld tw(RegisterTestTypes, a.dir());
  Status deepOk = tw->scenes().LoadSceneFile("deep_ok.json");
  EXPECT_TRUE(deepOk.ok()) << "nesting up to the limit loads: " << deepOk.error();
  Status halves = tw->scenes().LoadSceneFile("halves.json");
  EXPECT_TRUE(halves.ok()) << halves.error();
  // Level 3 expands to 1 + 10 * 111 = 1111 objects, far below the limit of 100000.
  auto made = tw->Instantiate("t/t3.json");
  ASSERT_TRUE(made.ok()) << "an expansion within the limit works: " << made.error();
}

TEST(SceneFiles, NumbersOutOfRangeNameFileObjectBehaviourAndField) {
  HostileAssets a;
  // Puts the object under a parent "A", so a child named "B" must be reported by its full path
  // 'A/B'.
  auto scene = [&](const std::string& name, const std::string& object) {
    a.Write(name, R"({"objects": [{"name": "A", "children": [)" + object + "]}]}");
  };
  // Wraps the values as the fields of a Fielded on B, so each row below differs in its values
  // alone.
  auto fields = [&](const std::string& name, const std::string& values) {
    scene(name, R"({"name": "B", "behaviours": [{"type": "Fielded", "fields": )" + values + "}]}");
  };
  fields("int_big.json", R"({"count": 99999999999})");
  // This is 2^64 - 1, which does not fit a signed 64-bit integer either, so it tests more than the
  // row above.
  fields("int_huge.json", R"({"count": 18446744073709551615})");
  fields("int_float.json", R"({"count": 1e10})");
  // 1e308 is a valid double but far too big for a float. The row below does fit a float and fails
  // on the world bound alone.
  fields("float_inf.json", R"({"speed": 1e308})");
  fields("float_big.json", R"({"speed": -2e6})");
  fields("vector.json", R"({"offset": [0, 1e308, 0]})");
  // The first element is fine and the second is above 2147483647, so the error must carry the
  // index [1].
  fields("int_list.json", R"({"numbers": [1, 3000000000]})");
  fields("nested.json", R"({"waves": [{"hp": 1}, {"speed": 1e300}]})");
  fields("enum.json", R"({"mode": -99999999999})");
  scene("position.json", R"({"name": "B", "transform": {"position": [1e308, 0, 0]}})");
  scene("scale.json", R"({"name": "B", "transform": {"scale": 1e7}})");
  // 4294967297 is 2^32 + 1 and would turn into layer 1 if cut to 32 bits, so the range must be
  // checked before narrowing.
  scene("layer.json", R"({"name": "B", "layer": 4294967297})");
  const std::vector<BadCase> cases = {
      {"int_big.json", {"int_big.json", "object 'A/B'", "behaviour 'Fielded'", "field 'count'", "99999999999 is out of range"}},
      {"int_huge.json", {"field 'count'", "out of range"}},
      {"int_float.json", {"field 'count'", "out of range"}},
      {"float_inf.json", {"float_inf.json", "object 'A/B'", "behaviour 'Fielded'", "field 'speed'", "world bound"}},
      {"float_big.json", {"field 'speed'", "world bound"}},
      {"vector.json", {"field 'offset'", "world bound"}},
      {"int_list.json", {"field 'numbers[1]'", "3000000000 is out of range"}},
      {"nested.json", {"field 'waves[1]': field 'speed'", "world bound"}},
      {"enum.json", {"field 'mode'", "out of range"}},
      {"position.json", {"position.json", "object 'A/B'", "transform \"position\"", "world bound"}},
      {"scale.json", {"object 'A/B'", "transform \"scale\"", "world bound"}},
      {"layer.json", {"object 'A/B'", "layer"}},
  };
  for (const BadCase& c : cases) {
    TestWorld tw(RegisterTestTypes, a.dir());
    Status s = tw->scenes().LoadSceneFile(c.file);
    ASSERT_FALSE(s.ok()) << c.file;
    for (const std::string& m : c.mentions) EXPECT_NE(s.error().find(m), std::string::npos) << c.file << ": " << s.error();
  }
  // The smallest and largest int and a world bound of 1000000 in both directions: the ranges
  // include their ends.
  fields("edges.json", R"({"count": -2147483648, "speed": 1000000, "numbers": [2147483647, 3], "offset": [-1e6, 0, 1e6]})");
  TestWorld tw(RegisterTestTypes, a.dir());
  Status s = tw->scenes().LoadSceneFile("edges.json");
  ASSERT_TRUE(s.ok()) << "the limits themselves are accepted: " << s.error();
  auto* f = tw->Find("A/B")->GetComponent<Fielded>();
  EXPECT_EQ(f->count, std::numeric_limits<int>::min());
  EXPECT_EQ(f->numbers, (std::vector<int>{std::numeric_limits<int>::max(), 3}));
  EXPECT_EQ(f->offset, Vec3(-1e6f, 0, 1e6f));
}

// A behaviour placed switched off wakes but is not enabled or updated until
// code enables it.
TEST(SceneFiles, ABehaviourCanBePlacedDisabled) {
  TestWorld tw = MakeWorld();
  // Parses text given in memory; the file name is passed along separately. Parsing creates no
  // objects, that is left to Build.
  auto desc = tw->templates().ParseScene(R"({"objects": [{"name": "A", "behaviours": [
      {"type": "Recorder", "enabled": false}]}]})", "off.json");
  ASSERT_TRUE(desc.ok()) << desc.error();
  ASSERT_TRUE(tw->Build(desc.value().roots, nullptr, tw->scenes().activeSceneId()).ok());
  tw.Frames(2);
  auto* r = tw->Find("A")->GetComponent<Recorder>();
  EXPECT_FALSE(r->enabled());
  Journal& j = tw->Persistent<Journal>();
  // Two frames have passed and Awake is still the only line. The Journal is asked for only here,
  // yet it already holds what was logged during Build.
  EXPECT_EQ(j.Take(), std::vector<std::string>({"A:Awake"}));
  r->SetEnabled(true);
  tw.Frames(1);
  std::vector<std::string> after = j.Take();
  ASSERT_FALSE(after.empty());
  // Only the first line is checked, because enabling also sets off the usual frame callbacks.
  EXPECT_EQ(after.front(), "A:OnEnable");

  // A string is refused and not read as true or false, and the fault shows up at parsing, before
  // anything is built.
  auto bad = tw->templates().ParseScene(R"({"objects": [{"name": "A", "behaviours": [
      {"type": "Recorder", "enabled": "no"}]}]})", "bad.json");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("\"enabled\" must be true or false"), std::string::npos) << bad.error();
}

TEST(SceneFiles, BuildIndexOutsideTheListFailsTheLoadAndKeepsTheScene) {
  TestWorld tw = MakeWorld();
  ASSERT_TRUE(tw->scenes().LoadBuildList("build.json").ok());
  ASSERT_TRUE(tw->scenes().LoadScene(1).ok());
  // One below the first index, the first index past the two entries, and one far outside.
  for (int index : {-1, 2, 99}) {
    auto op = tw->scenes().LoadSceneAsync(index);
    // The failure is known at once, so the operation is finished with its error before a frame
    // runs. Code that waits for isDone alone would take it for a success.
    EXPECT_TRUE(op->isDone);
    EXPECT_NE(op->error.find("outside the build list"), std::string::npos);
    EXPECT_FALSE(tw->scenes().LoadScene(index).ok());
  }
  // An accepted request would have switched within these frames, so this shows that no failed one
  // was left queued.
  tw.Frames(2);
  EXPECT_EQ(tw->scenes().activeBuildIndex(), 1);
  EXPECT_NE(tw->Find("Other"), nullptr);
}

TEST(SceneFiles, AssetPathsMayNotLeaveTheAssetFolder) {
  TestWorld tw = MakeWorld();
  // A step up at the start, an absolute path, and a path that enters a folder and then climbs out
  // past the root.
  for (const char* p : {"../secret.json", "/etc/passwd", "scene/../../x.json"}) EXPECT_FALSE(tw->assets().ReadText(p).ok()) << p;
}

}  // namespace
}  // namespace wyrm::test
