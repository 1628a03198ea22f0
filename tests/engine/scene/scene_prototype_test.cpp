// Builds after the first replay what the first build read from the files:
// these compare a reload (and repeated template instances) with what the
// files say, and with the first build.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/scene/compiled_scene.h"
#include "engine/scene/scene_file.h"
#include "tests/engine/platform/temp_dir.h"
#include "tests/engine/scene/test_types.h"
#include "tests/support/test_world.h"

namespace wyrm::test {
namespace {

TestWorld MakeWorld() { return TestWorld(RegisterTestTypes); }

std::string PathOf(const GameObject* o) { return o ? o->path() : "null"; }

// Every object of the active scene with every field value, references by path.
std::string Describe(World& w) {
  std::string out;
  struct Walk {
    std::string& out;
    void Object(const GameObject& o) {
      out += fmt::format("{} [{}] at ({}, {}, {})\n", o.path(), o.tag(), o.transform().localPosition().x,
                         o.transform().localPosition().y, o.transform().localPosition().z);
      if (auto* f = o.GetComponent<Fielded>()) {
        out += fmt::format("  Fielded {} {} {} '{}' ({} {} {}) ({} {} {} {}) {} [{}] -> {} / {} hp {} speed {}\n", f->count,
                           f->speed, f->flag, f->label, f->offset.x, f->offset.y, f->offset.z, f->tint.r, f->tint.g,
                           f->tint.b, f->tint.a, static_cast<int>(f->mode), fmt::join(f->numbers, ","),
                           PathOf(f->target.get()), PathOf(f->recorder ? &f->recorder->gameObject() : nullptr),
                           f->stats.hp, f->stats.speed);
        for (auto& g : f->group) out += "  group " + PathOf(g.get()) + "\n";
        for (auto& s : f->waves) out += fmt::format("  wave {} {}\n", s.hp, s.speed);
      }
      if (auto* s = o.GetComponent<Shifty>()) {
        out += fmt::format("  Shifty {} {}\n", s->bonus, s->count);
        for (auto& l : s->legs) out += fmt::format("  leg {} {}\n", PathOf(l.to.get()), l.weight);
      }
      for (int i = 0; i < o.transform().childCount(); ++i) Object(o.transform().GetChild(i)->gameObject());
    }
  } walk{out};
  for (GameObject* r : w.roots())
    if (!r->destroyed()) walk.Object(*r);
  return out;
}

TEST(ScenePrototypes, AReloadBuildsWhatTheFilesSayAsTheFirstLoadDid) {
  TestWorld tw = MakeWorld();
  ASSERT_TRUE(tw->scenes().LoadSceneFile("scene/prototype.json").ok()) << tw->log().captured().back();
  const std::string first = Describe(*tw);
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load == 0 ? "first load" : "reload");
    if (load == 1) {
      ASSERT_TRUE(tw->scenes().LoadSceneFile("scene/prototype.json").ok());
      EXPECT_EQ(Describe(*tw), first);
    }
    // References to a template placed inside a template, from the file that
    // places it, from inside it and from the scene, each to its own copy.
    auto* red = tw->Find("Red")->GetComponent<Fielded>();
    auto* blue = tw->Find("Blue")->GetComponent<Fielded>();
    EXPECT_EQ(red->target.get(), tw->Find("Red/Lead"));
    EXPECT_EQ(blue->target.get(), tw->Find("Blue/Lead"));
    EXPECT_EQ(blue->recorder.get(), tw->Find("Blue/Post")->GetComponent<Recorder>());
    auto* watcher = tw->Find("Watcher")->GetComponent<Fielded>();
    EXPECT_EQ(watcher->target.get(), tw->Find("Red"));
    EXPECT_EQ(watcher->recorder.get(), tw->Find("Watcher/Eye")->GetComponent<Recorder>());
    ASSERT_EQ(watcher->group.size(), 2u);
    EXPECT_EQ(watcher->group[0].get(), tw->Find("Blue"));
    EXPECT_EQ(watcher->group[1].get(), tw->Find("Red"));
    EXPECT_EQ(watcher->offset, Vec3(3, 2, 1));
    // References inside a list of structs are each build's own objects.
    auto& legs = tw->Find("Watcher")->GetComponent<Shifty>()->legs;
    ASSERT_EQ(legs.size(), 2u);
    EXPECT_EQ(legs[0].to.get(), tw->Find("Red"));
    EXPECT_EQ(legs[0].weight, 2);
    EXPECT_EQ(legs[1].to.get(), tw->Find("Watcher/Eye"));
    EXPECT_EQ(legs[1].weight, 1);
    // Overrides: the placing file's over the template's, the template's over
    // the nested template's, the rest at the template's values or defaults.
    EXPECT_EQ(red->count, 4);
    EXPECT_EQ(red->numbers, (std::vector<int>{1, 2}));
    EXPECT_EQ(blue->count, 7);
    EXPECT_TRUE(blue->numbers.empty());
    auto* lead = tw->Find("Red/Lead")->GetComponent<Fielded>();
    EXPECT_EQ(lead->label, "lead");
    EXPECT_EQ(lead->count, 2);
    EXPECT_EQ(lead->stats.hp, 11);
    EXPECT_EQ(lead->target.get(), tw->Find("Red/Lead/Sword"));
    EXPECT_EQ(tw->Find("Blue/Lead")->GetComponent<Fielded>()->target.get(), tw->Find("Blue/Lead/Sword"));
    ASSERT_EQ(lead->group.size(), 2u);
    EXPECT_EQ(lead->group[0].get(), tw->Find("Red/Post"));
    EXPECT_EQ(lead->group[1].get(), tw->Find("Red/Lead")) << "an id inside a template names that instance";
    ASSERT_EQ(red->waves.size(), 2u);
    EXPECT_EQ(red->waves[0].hp, 5);
    EXPECT_EQ(red->waves[0].speed, 1.5f);
    EXPECT_EQ(red->waves[1].hp, 3);
  }
}

TEST(ScenePrototypes, InstancesOfOnePrototypeAreIndependent) {
  TestWorld tw = MakeWorld();
  auto a = tw->Instantiate("scene/templates/squad.json");
  auto b = tw->Instantiate("scene/templates/squad.json", Vec3(4, 0, 0), Quat(1, 0, 0, 0));
  ASSERT_TRUE(a.ok() && b.ok()) << (a.ok() ? b.error() : a.error());
  ASSERT_NE(a.value(), b.value());
  auto* fa = a.value()->GetComponent<Fielded>();
  auto* fb = b.value()->GetComponent<Fielded>();
  EXPECT_EQ(fa->target.get(), &a.value()->transform().Find("Lead")->gameObject());
  EXPECT_EQ(fb->target.get(), &b.value()->transform().Find("Lead")->gameObject());
  EXPECT_EQ(b.value()->transform().Find("Lead")->gameObject().GetComponent<Fielded>()->target.get(),
            &b.value()->transform().Find("Lead/Sword")->gameObject());
  EXPECT_EQ(a.value()->transform().position(), Vec3(0));
  EXPECT_EQ(b.value()->transform().position(), Vec3(4, 0, 0));
  // A list repeated from the prototype is each instance's own.
  fa->waves[0].hp = 99;
  fa->waves.push_back({});
  fa->label = "changed";
  ASSERT_EQ(fb->waves.size(), 2u);
  EXPECT_EQ(fb->waves[0].hp, 5);
  EXPECT_EQ(fb->label, "none");
  auto c = tw->Instantiate("scene/templates/squad.json");
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.value()->GetComponent<Fielded>()->waves[0].hp, 5) << "the prototype is not changed through an instance";
}

TEST(ScenePrototypes, ASharedListIsOneBlockForEveryCopyUntilOneWritesToIt) {
  TestWorld tw = MakeWorld();
  auto a = tw->Instantiate("scene/templates/squad.json");
  auto b = tw->Instantiate("scene/templates/squad.json");
  ASSERT_TRUE(a.ok() && b.ok()) << (a.ok() ? b.error() : a.error());
  SharedList<Stats>& ra = a.value()->GetComponent<Fielded>()->reserves;
  SharedList<Stats>& rb = b.value()->GetComponent<Fielded>()->reserves;
  ASSERT_EQ(rb.size(), 2u);
  EXPECT_EQ(rb[0].hp, 8);
  EXPECT_EQ(rb[1].speed, 2.5f);
  EXPECT_TRUE(ra.SharesWith(rb)) << "a repeated build copies nothing";
  // Hashing and writing as text only read: the copies still share.
  (void)tw->StateHash();
  FieldNamesVisitor nv;
  a.value()->GetComponent<Fielded>()->Fields(nv);
  EXPECT_TRUE(ra.SharesWith(rb));

  ra.edit()[0].hp = 99;
  ra.edit().push_back({});
  EXPECT_FALSE(ra.SharesWith(rb));
  EXPECT_EQ(ra.size(), 3u);
  ASSERT_EQ(rb.size(), 2u);
  EXPECT_EQ(rb[0].hp, 8) << "writing one copy leaves the others";
  auto c = tw->Instantiate("scene/templates/squad.json");
  ASSERT_TRUE(c.ok());
  SharedList<Stats>& rc = c.value()->GetComponent<Fielded>()->reserves;
  ASSERT_EQ(rc.size(), 2u);
  EXPECT_EQ(rc[0].hp, 8) << "nor the prototype";
  EXPECT_TRUE(rc.SharesWith(rb));

  // A key worked out from a shared list is made once for all its copies and
  // made again after a write.
  int made = 0;
  auto hpSum = [&](const std::vector<Stats>& l) {
    ++made;
    uint64_t sum = 0;
    for (const Stats& s : l) sum += static_cast<uint64_t>(s.hp);
    return sum;
  };
  EXPECT_EQ(rb.Key(hpSum), 8u + 3u);
  EXPECT_EQ(rc.Key(hpSum), 8u + 3u);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(ra.Key(hpSum), 99u + 3u + 0u);
  ra.edit()[1].hp = 10;
  EXPECT_EQ(ra.Key(hpSum), 99u + 10u + 0u) << "a write in place forgets the key";
  EXPECT_EQ(made, 3);
}

TEST(ScenePrototypes, EqualSharedListsOfASceneAreOneBlockOnEveryLoad) {
  TestWorld tw = MakeWorld();
  using Texts = std::vector<std::string>;
  const Texts kit = {"sword", "a shield of oak and iron"};
  uint64_t firstHash = 0;
  for (int load = 0; load < 3; ++load) {
    SCOPED_TRACE(load == 0 ? "first load" : "reload");
    ASSERT_TRUE(tw->scenes().LoadSceneFile("scene/prototype.json").ok()) << tw->log().captured().back();
    Fielded* red = tw->Find("Red")->GetComponent<Fielded>();
    Fielded* blue = tw->Find("Blue")->GetComponent<Fielded>();
    Fielded* watcher = tw->Find("Watcher")->GetComponent<Fielded>();
    EXPECT_EQ(blue->kit.get(), kit);
    EXPECT_EQ(watcher->kit.get(), kit);
    EXPECT_EQ(red->kit.get(), Texts{"a bow of yew"}) << "the placing file's value";
    // Equal lists share, whether from two copies of a template or from
    // different files; a different one does not.
    EXPECT_TRUE(blue->kit.SharesWith(watcher->kit));
    EXPECT_FALSE(red->kit.SharesWith(blue->kit));
    EXPECT_TRUE(red->reserves.SharesWith(blue->reserves));
    EXPECT_EQ(red->reserves.size(), 2u);
    if (load == 0) firstHash = tw->StateHash();
    EXPECT_EQ(tw->StateHash(), firstHash) << "a reload is the first load again";
    // A copy written to is its own; the next load is the files' again.
    blue->kit.edit().push_back("torch");
    red->reserves.edit()[0].hp = 1;
    EXPECT_EQ(watcher->kit.get(), kit);
    EXPECT_EQ(blue->reserves[0].hp, 8);
  }
}

TEST(ScenePrototypes, ABadFieldIsNamedOnEveryLoadEvenWhenItsTemplateBuiltBefore) {
  TestWorld tw = MakeWorld();
  ASSERT_TRUE(tw->Instantiate("scene/templates/enemy.json").ok());
  const size_t before = tw->objectCount();
  for (int attempt = 0; attempt < 2; ++attempt) {
    Status s = tw->scenes().LoadSceneFile("scene/bad/override_field.json");
    ASSERT_FALSE(s.ok());
    // The object is named as the scene places it; the file is the template's.
    for (const char* m : {"enemy.json", "object 'Grunt'", "behaviour 'Fielded'", "field 'count'", "integer"})
      EXPECT_NE(s.error().find(m), std::string::npos) << attempt << ": " << s.error();
  }
  EXPECT_LE(tw->objectCount(), before) << "nothing half-built is left";
}

TEST(ScenePrototypes, AFieldsDeclarationThatChangesIsReadFromTheFileAgain) {
  TestWorld tw = MakeWorld();
  ASSERT_TRUE(tw->scenes().LoadSceneFile("scene/prototype.json").ok());
  EXPECT_EQ(tw->Find("Watcher")->GetComponent<Shifty>()->count, 5);
  tw->Persistent<ShiftyFields>().extra = true;
  ASSERT_TRUE(tw->scenes().LoadSceneFile("scene/prototype.json").ok());
  auto* s = tw->Find("Watcher")->GetComponent<Shifty>();
  EXPECT_EQ(s->count, 5);
  EXPECT_EQ(s->bonus, 1);
  EXPECT_EQ(tw->Find("Watcher")->GetComponent<Fielded>()->target.get(), tw->Find("Red"));
}

}  // namespace
}  // namespace wyrm::test

namespace wyrm::test {
namespace {

// A reload of the same scene keeps each subtree nothing woke or changed
// through the engine since its build, and whose references stay inside it;
// everything else is built again. Either way the scene is the file's.
TEST(ScenePrototypes, AReloadKeepsOnlyWhatStayedAsBuiltAndIsTheFileAgain) {
  constexpr const char* kFile = "scene/kept.json";
  TestWorld fresh = MakeWorld();
  ASSERT_TRUE(fresh->scenes().LoadSceneFile(kFile).ok()) << fresh->log().captured().back();
  TestWorld tw = MakeWorld();
  ASSERT_TRUE(tw->scenes().LoadSceneFile(kFile).ok()) << tw->log().captured().back();
  const std::string files = Describe(*fresh);
  ASSERT_EQ(Describe(*tw), files);
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(fmt::format("reload {}", load + 1));
    struct Group {
      const char* name;
      bool kept;
    };
    const Group groups[] = {{"Hidden", true}, {"Touched", false}, {"Woken", false}, {"Open", false}};
    // A mark the engine cannot see tells a kept object from one built again.
    for (const Group& g : groups) tw->Find(fmt::format("Level/{}/C1", g.name))->GetComponent<Fielded>()->calls = 7;
    const ObjectHandle shown = tw->Find("Level/Shown")->handle();
    // Held from outside the scene, as of any object of the old one.
    Ref<GameObject> held = tw->Find("Level/Hidden/C3")->ref();
    tw->Destroy(*tw->Find("Level/Hidden/C6"), 5);
    // Moved through the engine, woken, and one referring outside itself.
    tw->Find("Level/Touched/C2")->transform().SetLocalPosition(Vec3(9, 9, 9));
    tw->Find("Level/Woken")->SetActive(true);
    tw->Find("Level/Woken")->SetActive(false);

    ASSERT_TRUE(tw->scenes().LoadSceneFile(kFile).ok());
    for (size_t i = 0; i < std::size(groups); ++i) {
      GameObject* now = tw->Find(fmt::format("Level/{}", groups[i].name));
      ASSERT_NE(now, nullptr) << groups[i].name;
      EXPECT_EQ(tw->Find(fmt::format("Level/{}/C1", groups[i].name))->GetComponent<Fielded>()->calls == 7, groups[i].kept)
          << groups[i].name;
      EXPECT_EQ(now->sceneId(), tw->scenes().activeSceneId()) << groups[i].name;
      EXPECT_FALSE(now->activeInHierarchy()) << groups[i].name;
    }
    EXPECT_NE(tw->Find("Level/Shown")->handle(), shown);
    EXPECT_EQ(tw->scenes().keptObjects(), 10u) << "Hidden and its children";
    EXPECT_FALSE(held) << "the old scene's object is gone, kept or not";
    tw.Seconds(6);
    EXPECT_NE(tw->Find("Level/Hidden/C6"), nullptr) << "a destroy asked of the old scene's object";
    EXPECT_EQ(Describe(*tw), files) << "the file's scene, kept or built";
    EXPECT_EQ(tw->StateHash(), fresh->StateHash());
    // References into and out of what was kept are to this build's objects.
    EXPECT_EQ(tw->Find("Level/Hidden/C5")->GetComponent<Fielded>()->target.get(), tw->Find("Level/Hidden/C0"));
    const auto& out = tw->Find("Level/Open/C4")->GetComponent<Fielded>()->group;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].get(), tw->Find("Level/Shown"));
  }
  // What was kept wakes as a fresh build would, and is built again after.
  tw->Find("Level/Hidden")->SetActive(true);
  EXPECT_TRUE(tw->Find("Level/Hidden/C3")->activeInHierarchy());
  tw->Find("Level/Hidden")->SetActive(false);
  tw->Find("Level/Hidden/C1")->GetComponent<Fielded>()->calls = 7;
  ASSERT_TRUE(tw->scenes().LoadSceneFile(kFile).ok());
  EXPECT_EQ(tw->Find("Level/Hidden/C1")->GetComponent<Fielded>()->calls, 0);
  EXPECT_EQ(tw->scenes().keptObjects(), 20u) << "the two left alone this time";
  EXPECT_EQ(Describe(*tw), files);
  EXPECT_EQ(tw->StateHash(), fresh->StateHash());
}

// A kept subtree's references of every kind are pointed at this build's
// objects and behaviours: to a behaviour, inside a struct and a list of
// structs, a list, and a template instance's own and overriding ones.
TEST(ScenePrototypes, AKeptSubtreesReferencesOfEveryKindAreToThisBuild) {
  constexpr const char* kFile = "scene/kept_links.json";
  TestWorld fresh = MakeWorld();
  ASSERT_TRUE(fresh->scenes().LoadSceneFile(kFile).ok()) << fresh->log().captured().back();
  TestWorld tw = MakeWorld();
  ASSERT_TRUE(tw->scenes().LoadSceneFile(kFile).ok()) << tw->log().captured().back();
  const std::string files = Describe(*fresh);
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(fmt::format("reload {}", load + 1));
    tw->Find("Level/Hidden/H0")->GetComponent<Fielded>()->calls = 7;  // tells a kept object from a rebuilt one
    Ref<Fielded> held(tw->Find("Level/Hidden/H0")->GetComponent<Fielded>());
    ASSERT_TRUE(tw->scenes().LoadSceneFile(kFile).ok());
    ASSERT_EQ(tw->Find("Level/Hidden/H0")->GetComponent<Fielded>()->calls, 7) << "Hidden is kept";
    EXPECT_EQ(tw->scenes().keptObjects(), 10u);
    EXPECT_FALSE(held) << "the old scene's behaviour is gone, kept or not";
    auto at = [&](const char* name) { return tw->Find(fmt::format("Level/Hidden/{}", name)); };
    const Linked& l = *at("H1")->GetComponent<Linked>();
    EXPECT_EQ(l.fielded.get(), at("H0")->GetComponent<Fielded>());
    EXPECT_EQ(l.main.to.get(), at("H2"));
    ASSERT_EQ(l.links.size(), 2u);
    EXPECT_EQ(l.links[0].to.get(), at("H3"));
    EXPECT_EQ(l.links[1].to.get(), at("H4"));
    EXPECT_EQ(l.links[1].weight, 3);
    ASSERT_EQ(l.all.size(), 2u);
    EXPECT_EQ(l.all[0].get(), at("H5"));
    EXPECT_EQ(l.all[1].get(), at("H6"));
    EXPECT_EQ(l.before, 3);
    EXPECT_EQ(l.after, "done");
    const Fielded& guard = *at("Guard")->GetComponent<Fielded>();
    EXPECT_EQ(guard.target.get(), tw->Find("Level/Hidden/Guard/Sword")) << "the template's own";
    ASSERT_EQ(guard.group.size(), 1u);
    EXPECT_EQ(guard.group[0].get(), at("H2")) << "the instance's override";
    EXPECT_EQ(guard.count, 9);
    EXPECT_EQ(Describe(*tw), files);
    EXPECT_EQ(tw->StateHash(), fresh->StateHash());
  }
}

// Compiled files: the fixture's scene files copied where a test may edit
// them, and the scene compiled from them as the build's step does.
struct CompiledFixture {
  TempDir dir;
  std::filesystem::path assets = dir / "assets";
  std::filesystem::path compiled = dir / "compiled";
  static constexpr const char* kScene = "scene/prototype.json";

  CompiledFixture() {
    std::filesystem::create_directories(assets);
    std::filesystem::copy(FixturesDir() / "scene", assets / "scene", std::filesystem::copy_options::recursive);
    TestWorld tw(RegisterTestTypes, assets);
    auto bytes = CompileScene(*tw, kScene);
    EXPECT_TRUE(bytes) << bytes.error();
    if (bytes) Write(bytes.value());
  }
  std::filesystem::path file() const { return CompiledScenePath(compiled, kScene); }
  void Write(const std::string& bytes) const {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;
  }
  // A World reading compiled files, its log captured.
  TestWorld Reader() const {
    TestWorld tw(RegisterTestTypes, assets);
    tw->templates().SetCompiledDir(compiled, &tw->log());
    return tw;
  }
  static bool FromFile(World& w) { return w.templates().PrototypeOf(*w.scenes().activeSceneDesc()).fromFile; }
};

TEST(CompiledScenes, ALoadThroughTheCompiledFileIsTheLoadOfItsJson) {
  CompiledFixture f;
  TestWorld json(RegisterTestTypes, f.assets);
  TestWorld tw = f.Reader();
  for (int load = 0; load < 3; ++load) {
    SCOPED_TRACE(load == 0 ? "first load" : "reload");
    for (World* w : {&*json, &*tw}) {
      ASSERT_TRUE(w->scenes().LoadSceneFile(CompiledFixture::kScene).ok()) << w->log().captured().back();
      w->StepFrames(1);
    }
    EXPECT_TRUE(CompiledFixture::FromFile(*tw));
    EXPECT_FALSE(CompiledFixture::FromFile(*json));
    EXPECT_EQ(Describe(*tw), Describe(*json));
    EXPECT_EQ(tw->StateHash(), json->StateHash());
    EXPECT_EQ(tw->objectCount(), json->objectCount());
    EXPECT_EQ(tw->Find("Watcher")->GetComponent<Shifty>()->legs[1].to.get(), tw->Find("Watcher/Eye"));
    // Equal lists of one field type are one block, as a JSON build makes them.
    EXPECT_TRUE(tw->Find("Red")->GetComponent<Fielded>()->reserves.SharesWith(
        tw->Find("Blue")->GetComponent<Fielded>()->reserves));
  }
  EXPECT_EQ(tw->log().CountCaptured("compiled"), 0) << tw->log().captured().back();
  // Templates placed later are read from their files, as before.
  auto squad = tw->Instantiate("scene/templates/squad.json");
  ASSERT_TRUE(squad.ok()) << squad.error();
  EXPECT_EQ(squad.value()->GetComponent<Fielded>()->waves.size(), 2u);
}

// Whatever is wrong with the compiled file, the scene is its JSON's and
// the log says why the file was not used.
TEST(CompiledScenes, ADamagedOrStaleFileIsReadFromTheJsonInstead) {
  CompiledFixture f;
  const std::string good = ReadFile(f.file());
  ASSERT_GT(good.size(), 64u);
  std::string flipped = good;
  flipped[flipped.size() / 2] ^= 0x10;
  struct Case {
    const char* what;
    std::string bytes;
    const char* logged;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2), "unusable"},
      {"cut to its header", good.substr(0, 12), "unusable"},
      {"a byte flipped", flipped, "unusable"},
      {"not a compiled scene", "{\"objects\": []}", "unusable"},
      {"empty", "", "unusable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.Write(c.bytes);
    TestWorld json(RegisterTestTypes, f.assets);
    TestWorld tw = f.Reader();
    ASSERT_TRUE(json->scenes().LoadSceneFile(CompiledFixture::kScene).ok());
    ASSERT_TRUE(tw->scenes().LoadSceneFile(CompiledFixture::kScene).ok()) << tw->log().captured().back();
    EXPECT_FALSE(CompiledFixture::FromFile(*tw));
    EXPECT_EQ(tw->log().CountCaptured(c.logged), 1);
    EXPECT_EQ(Describe(*tw), Describe(*json));
    EXPECT_EQ(tw->StateHash(), json->StateHash());
  }
  // Damage the checksum cannot see (it is rewritten): whatever the reader
  // makes of it, the load ends in a scene, never out of bounds.
  for (size_t k = 1; k < 48; ++k) {
    std::string forged = good;
    const size_t at = 8 + (forged.size() - 16) * k / 48;
    forged[at] = static_cast<char>(forged[at] ^ 0x5a);
    const uint64_t sum = HashBytes(forged.data(), forged.size() - sizeof sum);
    std::memcpy(forged.data() + forged.size() - sizeof sum, &sum, sizeof sum);
    f.Write(forged);
    TestWorld tw = f.Reader();
    EXPECT_TRUE(tw->scenes().LoadSceneFile(CompiledFixture::kScene).ok()) << "byte " << at;
    tw.Frames(1);
  }
  // A template edited after compiling: the file is stale and the edit shows.
  f.Write(good);
  const std::filesystem::path squad = f.assets / "scene/templates/squad.json";
  std::string text = ReadFile(squad);
  const size_t at = text.find("\"label\": \"lead\"");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 15, "\"label\": \"head\"");
  std::ofstream(squad, std::ios::trunc) << text;
  TestWorld tw = f.Reader();
  ASSERT_TRUE(tw->scenes().LoadSceneFile(CompiledFixture::kScene).ok());
  EXPECT_FALSE(CompiledFixture::FromFile(*tw));
  EXPECT_EQ(tw->log().CountCaptured("older than its sources"), 1);
  EXPECT_EQ(tw->Find("Red/Lead")->GetComponent<Fielded>()->label, "head");
}

// A behaviour whose Fields() declares other fields than when the file was
// compiled cannot be replayed from it: the scene is read from its JSON.
TEST(CompiledScenes, ABehaviourDeclaringOtherFieldsSendsTheLoadToTheJson) {
  CompiledFixture f;
  TestWorld json(RegisterTestTypes, f.assets);
  TestWorld tw = f.Reader();
  for (World* w : {&*json, &*tw}) {
    w->Persistent<ShiftyFields>().extra = true;
    ASSERT_TRUE(w->scenes().LoadSceneFile(CompiledFixture::kScene).ok());
  }
  EXPECT_EQ(tw->log().CountCaptured("its compiled form did not build"), 1);
  EXPECT_FALSE(CompiledFixture::FromFile(*tw));
  EXPECT_EQ(tw->Find("Watcher")->GetComponent<Shifty>()->bonus, 1);
  EXPECT_EQ(Describe(*tw), Describe(*json));
  EXPECT_EQ(tw->StateHash(), json->StateHash());
  ASSERT_TRUE(tw->scenes().LoadSceneFile(CompiledFixture::kScene).ok());
  EXPECT_EQ(tw->log().CountCaptured("compiled"), 1) << "refused once, the file is not tried again";
}

// Edits through the engine that the check sees by a mark, not by comparing
// values: each leaves its subtree built again, and the scene is the file's.
TEST(ScenePrototypes, ARenameRetagOrBehaviourChangeIsNotKept) {
  constexpr const char* kFile = "scene/kept.json";
  TestWorld fresh = MakeWorld();
  ASSERT_TRUE(fresh->scenes().LoadSceneFile(kFile).ok()) << fresh->log().captured().back();
  const std::string files = Describe(*fresh);
  TestWorld tw = MakeWorld();
  ASSERT_TRUE(tw->scenes().LoadSceneFile(kFile).ok());
  ASSERT_TRUE(tw->scenes().LoadSceneFile(kFile).ok());
  ASSERT_EQ(tw->scenes().keptObjects(), 30u) << "the three closed groups, left alone, are kept";
  struct Edit {
    const char* what;
    void (*apply)(World&, GameObject&);
  };
  const Edit edits[] = {
      {"renamed", [](World&, GameObject& o) { o.SetName("Renamed"); }},
      {"retagged", [](World&, GameObject& o) { o.SetTag("Other"); }},
      {"a behaviour switched off", [](World&, GameObject& o) { o.GetComponent<Fielded>()->SetEnabled(false); }},
      {"a behaviour added", [](World&, GameObject& o) { o.AddComponent<Recorder>(); }},
      {"its behaviour destroyed", [](World& w, GameObject& o) { w.Destroy(*o.GetComponent<Fielded>()); }},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    tw->Find("Level/Hidden/C1")->GetComponent<Fielded>()->calls = 7;
    e.apply(*tw, *tw->Find("Level/Hidden/C2"));
    ASSERT_TRUE(tw->scenes().LoadSceneFile(kFile).ok());
    EXPECT_EQ(tw->Find("Level/Hidden/C1")->GetComponent<Fielded>()->calls, 0) << "built again";
    EXPECT_EQ(tw->scenes().keptObjects(), 20u) << "the other two kept";
    GameObject* c2 = tw->Find("Level/Hidden/C2");
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->tag(), fresh->Find("Level/Hidden/C2")->tag());
    ASSERT_EQ(c2->behaviours().size(), 1u);
    EXPECT_NE(c2->GetComponent<Fielded>(), nullptr);
    EXPECT_TRUE(c2->GetComponent<Fielded>()->enabled());
    EXPECT_EQ(Describe(*tw), files);
    EXPECT_EQ(tw->StateHash(), fresh->StateHash());
    // Left alone from here, it is kept again by the next reload.
    ASSERT_TRUE(tw->scenes().LoadSceneFile(kFile).ok());
    EXPECT_EQ(tw->scenes().keptObjects(), 30u);
  }
}

}  // namespace
}  // namespace wyrm::test
