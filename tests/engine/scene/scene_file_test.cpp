#include <gtest/gtest.h>

#include "tests/engine/scene/test_types.h"
#include "tests/support/test_world.h"

namespace wyrm::test {
namespace {

TestWorld MakeWorld() { return TestWorld(RegisterTestTypes); }

TEST(SceneFiles, DefaultsComeFromTheFieldDeclaration) {
  TestWorld tw = MakeWorld();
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
  EXPECT_NEAR(f->tint.g, 128 / 255.f, 1e-6);
  EXPECT_EQ(f->tint.a, 1.f);
  EXPECT_EQ(f->mode, Fielded::Mode::C);
  EXPECT_EQ(f->numbers, (std::vector<int>{4, 5}));
  EXPECT_EQ(f->target.get(), level);
  EXPECT_EQ(f->recorder.get(), spot->GetComponent<Recorder>());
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
  EXPECT_EQ(e->GetComponent<Fielded>()->target.get(), &e->transform().Find("Sword")->gameObject());
}

TEST(SceneFiles, MethodsAreCalledByName) {
  TestWorld tw = MakeWorld();
  auto* f = tw->CreateObject("x").AddComponent<Fielded>();
  const MethodInfo* poke = f->Type().FindMethod("Poke");
  const MethodInfo* with = f->Type().FindMethod("PokeWith");
  const MethodInfo* say = f->Type().FindMethod("Say");
  ASSERT_TRUE(poke && with && say);
  EXPECT_EQ(f->Type().FindMethod("Nope"), nullptr);
  poke->invoke(*f, {});
  MethodArg a;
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
  Ref<GameObject> keeper = tw->Find("Keeper")->ref();
  Ref<GameObject> level = tw->Find("Level")->ref();
  auto op = tw->scenes().LoadSceneAsync(1);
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
  tw->scenes().LoadSceneAsync(1);
  tw.Frames(1);
  EXPECT_FALSE(other);
  EXPECT_NE(tw->Find("Other"), nullptr);
  int keepers = 0;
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
      if (!op) op = world().scenes().LoadSceneAsync(0);
    }
  };
  GameObject& g = tw->CreateObject("g");
  tw->DontDestroyOnLoad(g);
  auto* r = g.AddComponent<Requester>();
  tw.Frames(1);
  ASSERT_TRUE(r->op);
  EXPECT_FALSE(r->op->isDone);
  EXPECT_EQ(tw->scenes().activeBuildIndex(), 1);
  tw.Frames(1);
  EXPECT_TRUE(r->op->isDone);
  EXPECT_EQ(tw->scenes().activeBuildIndex(), 0);
}

struct BadCase {
  const char* file;
  std::vector<std::string> mentions;
};

TEST(SceneFiles, BadInputGetsAClearError) {
  const std::vector<BadCase> cases = {
      {"scene/bad/malformed.json", {"scene/bad/malformed.json", "malformed JSON"}},
      {"scene/bad/unknown_type.json", {"unknown_type.json", "object 'A/B'", "unknown behaviour type \"Dragonn\""}},
      {"scene/bad/wrong_type.json", {"wrong_type.json", "object 'A/B'", "behaviour 'Fielded'", "field 'count'", "integer"}},
      {"scene/bad/missing_ref.json", {"missing_ref.json", "object 'A'", "field 'target'", "missing object \"A/Nowhere\""}},
      {"scene/bad/wrong_ref_type.json", {"field 'recorder'", "has no Recorder"}},
      {"scene/bad/unknown_field.json", {"field 'cuont'", "unknown field"}},
      {"scene/bad/self_template.json", {"contains itself", "scene/templates/self.json"}},
      {"scene/bad/bad_layer.json", {"object 'A'", "layer"}},
      {"scene/none.json", {"cannot read asset 'scene/none.json'"}},
  };
  for (const BadCase& c : cases) {
    TestWorld tw = MakeWorld();
    Status s = tw->scenes().LoadSceneFile(c.file);
    ASSERT_FALSE(s.ok()) << c.file;
    for (const std::string& m : c.mentions) EXPECT_NE(s.error().find(m), std::string::npos) << c.file << ": " << s.error();
    EXPECT_EQ(tw->objectCount(), 0u) << "nothing half-built is left: " << c.file;
  }
}

TEST(SceneFiles, BuildIndexOutsideTheListFailsTheLoadAndKeepsTheScene) {
  TestWorld tw = MakeWorld();
  ASSERT_TRUE(tw->scenes().LoadBuildList("build.json").ok());
  ASSERT_TRUE(tw->scenes().LoadScene(1).ok());
  for (int index : {-1, 2, 99}) {
    auto op = tw->scenes().LoadSceneAsync(index);
    EXPECT_TRUE(op->isDone);
    EXPECT_NE(op->error.find("outside the build list"), std::string::npos);
    EXPECT_FALSE(tw->scenes().LoadScene(index).ok());
  }
  tw.Frames(2);
  EXPECT_EQ(tw->scenes().activeBuildIndex(), 1);
  EXPECT_NE(tw->Find("Other"), nullptr);
}

TEST(SceneFiles, AssetPathsMayNotLeaveTheAssetFolder) {
  TestWorld tw = MakeWorld();
  for (const char* p : {"../secret.json", "/etc/passwd", "scene/../../x.json"}) EXPECT_FALSE(tw->assets().ReadText(p).ok()) << p;
}

}  // namespace
}  // namespace wyrm::test
