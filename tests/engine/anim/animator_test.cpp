/*
 * Checks animation playback from controller and clip data through to what it changes: states,
 * method calls made by clip events, and the transforms of an object and its children. AnimatorTest
 * builds soldiers from a scene with the shared fixture assets, while AnimatorBadData writes faulty
 * files to a directory of its own and looks at the errors. In both, a Soldier behaviour records
 * the calls that events make, so a test plays some time and then compares the record. ClipPlayer
 * and PoseBinding are also driven directly, without an animator.
 */
#include "engine/anim/animator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/anim_system.h"
#include "engine/anim/clip_player.h"
#include "engine/scene/world.h"
#include "tests/support/test_world.h"

namespace wyrm {
namespace {

/// Records the clip events that reach it.
class Soldier : public Behaviour {
  WYRM_BEHAVIOUR(Soldier, Behaviour)

 public:
  // Clip events find their methods by these names. The parameter types matter as well: an event
  // that gives SetLevel a string is refused when the animator binds.
  static void Describe(TypeBuilder<Soldier>& t) {
    t.Method("Hit", &Soldier::Hit);
    t.Method("SetLevel", &Soldier::SetLevel);
    t.Method("Shout", &Soldier::Shout);
  }
  // The call is recorded before onHit runs, so the striker's own blow is already in both lists
  // when the callback destroys or disables other soldiers.
  void Hit() {
    calls.push_back("Hit");
    if (hits) hits->push_back(gameObject().name());
    if (onHit) onHit();
  }
  void SetLevel(int level) { calls.push_back("SetLevel:" + std::to_string(level)); }
  void Shout(const std::string& s) { calls.push_back("Shout:" + s); }
  // Matches whole entries, argument included: "SetLevel:3" is found, a bare "SetLevel" is not.
  int Count(const std::string& c) const { return static_cast<int>(std::count(calls.begin(), calls.end(), c)); }

  std::vector<std::string> calls;
  // Outlives the soldier: whose hits landed, across a squad.
  std::vector<std::string>* hits = nullptr;
  std::function<void()> onHit;
};

// A parameter and a state may share a name: "Attack" is both the trigger that is set and the state
// it leads to. The walk differs, with the bool "Walking" leading to the state "Walk".
const AnimParam kAttack("Attack");
const AnimParam kWalking("Walking");
const AnimParam kAttackState("Attack");
const AnimParam kWalkState("Walk");

// Both fixtures pass this to their TestWorld, as the scenes they build name the Soldier and
// Animator types.
void RegisterTypes(TypeRegistry& r) {
  RegisterAnimTypes(r);
  r.Add<Soldier>();
}

/// A soldier object (with an "Arm" child) and its animator, built from a scene
/// file so the designer field path is the one under test.
class AnimatorTest : public testing::Test {
 protected:
  AnimatorTest() : tw(RegisterTypes, test::AssetsDir()) {}

  // A second call builds another soldier and points root, animator, soldier and arm at it; the
  // earlier ones stay in the world, which the squad test relies on. A failed ASSERT leaves only
  // this helper, not the test that called it, so a test may have to check the pointers itself.
  void Load(const std::string& controller) {
    std::string scene = R"({"objects": [{"name": "Soldier", "behaviours": [
        {"type": "Soldier"},
        {"type": "Animator", "fields": {"controller": ")" +
                        controller + R"("}}],
        "children": [{"name": "Arm"}]}]})";
    auto desc = tw->templates().ParseScene(scene, "test-scene.json");
    ASSERT_TRUE(desc.ok()) << desc.error();
    auto built = tw->Build(desc.value().roots, nullptr, tw->scenes().activeSceneId());
    ASSERT_TRUE(built.ok()) << built.error();
    root = built.value()[0];
    animator = root->GetComponent<Animator>();
    soldier = root->GetComponent<Soldier>();
    arm = root->transform().Find("Arm");
  }

  test::TestWorld tw;
  GameObject* root = nullptr;
  Animator* animator = nullptr;
  Soldier* soldier = nullptr;
  Transform* arm = nullptr;
};

struct EventCase {
  // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores.
  const char* name;
  float speed;
  float frameDt;
  int frames;
  int expectedHits;
};

class AnimatorEvents : public AnimatorTest, public testing::WithParamInterface<EventCase> {};

// Attack loops every 1 s with Hit at 0.5 s: in 2.6 s of play at speed 1 Hit is
// crossed at 0.5, 1.5 and 2.5; at speed 2 (5.2 s of clip) five times.
TEST_P(AnimatorEvents, TriggerChangesStateAndEachCrossingCallsTheMethodOnce) {
  const EventCase& p = GetParam();
  Load("anim/fixtures/soldier.controller.json");
  ASSERT_NE(animator, nullptr);
  tw.Frames(3);
  // The streamed message is evaluated only when the expectation fails, so front() is never called
  // on an empty list.
  EXPECT_TRUE(animator->bindProblems().empty()) << animator->bindProblems().front();
  animator->SetSpeed(p.speed);
  animator->SetTrigger(kAttack);
  tw.Frames(1, p.frameDt);
  EXPECT_TRUE(animator->IsInState(kAttackState)) << "the trigger is taken in the frame it was set";
  // The frame that took the trigger counts as the first, so the total played is exactly frames *
  // frameDt.
  tw.Frames(p.frames - 1, p.frameDt);
  EXPECT_EQ(soldier->Count("Hit"), p.expectedHits);
  // The int event at 0.75 s alternates with Hit, in clip order.
  for (size_t i = 0; i + 1 < soldier->calls.size(); ++i)
    EXPECT_NE(soldier->calls[i], soldier->calls[i + 1]) << "at call " << i;
}

// 156 frames of 1/60 s and 26 of 0.1 s both make 2.6 s, so the frame length must not change the
// count. At speed 2 a 0.1 s frame covers 0.2 s of clip and steps over 0.5 s, going from 0.4 to
// 0.6, so an event has to fire on being crossed, not on being landed on.
INSTANTIATE_TEST_SUITE_P(All, AnimatorEvents,
                         testing::Values(EventCase{"Speed1", 1.f, 1.f / 60.f, 156, 3},
                                         EventCase{"Speed2", 2.f, 1.f / 60.f, 156, 5},
                                         EventCase{"TenthOfASecondFrames", 1.f, 0.1f, 26, 3},
                                         EventCase{"Speed2TenthFrames", 2.f, 0.1f, 26, 5}),
                         [](const testing::TestParamInfo<EventCase>& i) { return std::string(i.param.name); });

TEST_F(AnimatorTest, OneLargeStepFiresEveryCrossedEventOnceInOrder) {
  Load("anim/fixtures/soldier.controller.json");
  tw.Frames(1);
  animator->SetTrigger(kAttack);
  // A single step over two loop ends: Hit at 0.5, 1.5 and 2.5 s, SetLevel at 0.75 and 1.75 s. The
  // next SetLevel, at 2.75 s, is not reached.
  animator->Advance(2.6f);
  EXPECT_EQ(soldier->calls,
            (std::vector<std::string>{"Hit", "SetLevel:3", "Hit", "SetLevel:3", "Hit"}));
}

TEST_F(AnimatorTest, TracksMoveTheNamedChild) {
  Load("anim/fixtures/soldier.controller.json");
  tw.Frames(1);
  animator->SetTrigger(kAttack);
  animator->Advance(0.5f);
  // The arm's rotation is stored as a quaternion and turned back into degrees here, hence the
  // tolerance.
  Vec3 e = QuatToEuler(arm->localRotation());
  EXPECT_NEAR(e.x, 45.f, 0.01f);
  EXPECT_EQ(root->transform().localPosition(), Vec3(0)) << "Attack has no root track";
}

TEST_F(AnimatorTest, RootMotionMovesTheObjectAlongItsFacingInsteadOfPinningIt) {
  Load("anim/fixtures/soldier.controller.json");
  root->transform().SetLocalEulerAngles(Vec3(0, 90, 0));  // facing +x
  animator->SetBool(kWalking, true);
  animator->Advance(1.5f);
  ASSERT_TRUE(animator->IsInState(kWalkState));
  // Off: the clip's root curve is the local position, wrapping every loop.
  EXPECT_NEAR(root->transform().localPosition().z, 1.f, 1e-4f);
  // The object faces +x, yet the pinned curve moves it along its parent's z: without root motion
  // the curve's value is written as the local position and the facing plays no part.
  EXPECT_NEAR(root->transform().localPosition().x, 0.f, 1e-4f);

  // Only the object goes back to the origin; the walk keeps its clip time. The position read below
  // is therefore just the distance covered by the second Advance.
  root->transform().SetLocalPosition(Vec3(0));
  animator->SetApplyRootMotion(true);
  animator->Advance(1.5f);  // 1.5 s -> 3.0 s of the walk: 3 units forward, across a loop
  // The same forward curve now comes out along x, because root motion is turned by the object's
  // facing. A loop end that was taken as a jump back to the start would make the distance fall
  // short of 3.
  Vec3 p = root->transform().localPosition();
  EXPECT_NEAR(p.x, 3.f, 1e-3f);
  EXPECT_NEAR(p.z, 0.f, 1e-3f);
}

TEST_F(AnimatorTest, UnknownParameterIsLoggedOncePerNameAndChangesNothing) {
  Load("anim/fixtures/soldier.controller.json");
  static const AnimParam kBogus("Atack");
  static const AnimParam kOther("Jump");
  // Three calls with one unknown name must leave one log line, while "Jump" below gets a line of
  // its own: the limit is per name, not per animator.
  for (int i = 0; i < 3; ++i) animator->SetTrigger(kBogus);
  animator->SetBool(kOther, true);
  // A wrong type has its own message, so a maintainer can tell it from a misspelt name.
  animator->SetInteger(kWalking, 2);  // exists, but is a bool
  tw.Frames(10);
  EXPECT_EQ(tw->log().CountCaptured("no parameter \"Atack\""), 1);
  EXPECT_EQ(tw->log().CountCaptured("no parameter \"Jump\""), 1);
  EXPECT_EQ(tw->log().CountCaptured("parameter \"Walking\" of controller \"anim/fixtures/soldier.controller.json\" is not an int"), 1);
  EXPECT_FALSE(animator->IsInState(kAttackState));
  EXPECT_TRUE(soldier->calls.empty());
}

// A squad striking together, the first soldier's blow felling one comrade a
// few places behind it in the animator list and stilling another: the
// felled and the stilled strike no more that frame, everyone else does.
TEST_F(AnimatorTest, AnAnimatorDestroyedOrDisabledByAnEarlierOnesEventIsNotAdvancedThatFrame) {
  std::vector<std::string> hits;
  std::vector<Soldier*> squad;
  std::vector<Animator*> animators;
  // Each pass adds a soldier to the same world. The expected list below is in this order, so the
  // test also holds the animators to advancing in the order they were built.
  for (int i = 0; i < 12; ++i) {
    Load("anim/fixtures/soldier.controller.json");
    root->SetName("S" + std::to_string(i));
    soldier->hits = &hits;
    squad.push_back(soldier);
    animators.push_back(animator);
  }
  tw.Frames(1);
  GameObject* felled = &squad[3]->gameObject();
  // Runs inside S0's Hit, while the animators are still being advanced. Clearing felled keeps a
  // later blow from destroying the same object twice.
  squad[0]->onHit = [&] {
    if (felled) tw->Destroy(*felled);
    felled = nullptr;
    animators[5]->SetEnabled(false);
  };
  // All triggers are set before the next frame, so the squad stays in step and everyone would
  // cross 0.5 s in the same frame. The loop below stops at the first frame with a hit; its limit
  // of 60 makes a missing event a failed comparison rather than an endless wait.
  for (Animator* a : animators) a->SetTrigger(kAttack);
  // Up to the frame that crosses the blow at 0.5 s.
  for (int f = 0; f < 60 && hits.empty(); ++f) tw.Frames(1);
  std::vector<std::string> expected;
  for (int i = 0; i < 12; ++i)
    if (i != 3 && i != 5) expected.push_back("S" + std::to_string(i));
  // Ten names remain: S0 to S11 without S3, which was destroyed, and S5, which was disabled.
  EXPECT_EQ(hits, expected);
}

/// Bad data written to a scratch asset root, so the shared assets stay valid.
class AnimatorBadData : public testing::Test {
 protected:
  AnimatorBadData() {
    // The test's name is part of the path, so tests do not read each other's files. A
    // parameterised test has a slash in its name, which nests the directory; create_directories
    // makes every level.
    dir = std::filesystem::temp_directory_path() /
          ("wyrm-anim-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir / "anim");
    tw = std::make_unique<test::TestWorld>(RegisterTypes, dir);
    AnimSystem::Install(**tw);
  }
  // The destructor's body runs before the members are destroyed, so the files disappear while the
  // world still exists.
  ~AnimatorBadData() override { std::filesystem::remove_all(dir); }
  // The path is relative to dir, and its folder must exist already, since ofstream creates none;
  // the constructor makes only "anim". Writing a path again replaces the file.
  void Write(const std::string& path, const std::string& text) { std::ofstream(dir / path) << text; }
  // Loads the controller by hand instead of through the scene field, so a test can read the load
  // error itself. When loading fails, the animator stays on the object without a controller.
  GameObject& Spawn(const std::string& controller) {
    GameObject& o = (*tw)->CreateObject("Knight");
    soldier = o.AddComponent<Soldier>();
    auto r = (*tw)->assets().Load<AnimatorController>(controller);
    animator = o.AddComponent<Animator>();
    if (r) animator->SetController(r.value());
    loadError = r ? "" : r.error();
    return o;
  }

  std::filesystem::path dir;
  std::unique_ptr<test::TestWorld> tw;
  Soldier* soldier = nullptr;
  Animator* animator = nullptr;
  std::string loadError;
};

TEST_F(AnimatorBadData, EventsNamingUnknownMethodsAreBindErrorsAndTheRestStillPlays) {
  Write("anim/c.json", R"({"parameters": [{"name": "Attack", "type": "trigger"}],
    "states": [{"name": "Idle", "clip": {"name": "swing", "length": 1, "loop": true, "events": [
      {"time": 0.1, "function": "Explode"},
      {"time": 0.2, "function": "SetLevel", "string": "high"},
      {"time": 0.3, "function": "Hit"}]}}]})");
  Spawn("anim/c.json");
  ASSERT_TRUE(loadError.empty()) << loadError;
  tw->Frames(1);
  const auto& problems = animator->bindProblems();
  // An ASSERT, because the lines below index both entries; they come in the order of the events in
  // the clip.
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("anim/c.json: clip \"swing\" event \"Explode\" at 0.1 s: no behaviour on \"Knight\" has a method \"Explode\""),
            std::string::npos)
      << problems[0];
  EXPECT_NE(problems[1].find("takes an int, the event gives a string"), std::string::npos) << problems[1];
  // Binding reports the event, not playing it: the clip loops past 0.1 s several times, yet there
  // is one line.
  EXPECT_EQ((*tw)->log().CountCaptured("has a method \"Explode\""), 1);
  tw->Seconds(2.f);
  // After a little over 2 s, Hit has been crossed at 0.3 and 1.3 s but not yet at 2.3 s. The equal
  // total below shows that neither refused event called anything.
  EXPECT_EQ(soldier->Count("Hit"), 2);
  EXPECT_EQ(soldier->calls.size(), 2u);
}

TEST_F(AnimatorBadData, MissingChildPathIsReportedAndSkipped) {
  Write("anim/c.json", R"({"states": [{"name": "Idle", "clip": {"name": "wave", "length": 1, "tracks": [
      {"path": "Arm/Hand", "type": "position", "keys": [[0, [0,0,0]], [1, [1,1,1]]]},
      {"type": "position", "keys": [[0, [0,0,0]], [1, [0,5,0]]]}]}}]})");
  // The knight has no children, so the "Arm/Hand" track finds nothing. The second track has no
  // path and moves the knight itself, up 5 units in 1 s, passing the 1 unit checked below after
  // 0.2 s.
  GameObject& o = Spawn("anim/c.json");
  tw->Frames(30);
  ASSERT_EQ(animator->bindProblems().size(), 1u);
  EXPECT_NE(animator->bindProblems()[0].find("\"Knight\" has no child \"Arm/Hand\""), std::string::npos);
  EXPECT_GT(o.transform().localPosition().y, 1.f) << "the good track still plays";
}

struct BadFile {
  const char* name;
  const char* controller;
  // Text expected in the same log line as the object and the asset, so that the error also points
  // to the entry at fault.
  const char* mustMention;
};

class AnimatorBadFiles : public AnimatorBadData, public testing::WithParamInterface<BadFile> {};

TEST_P(AnimatorBadFiles, LeaveAnInertAnimatorAndAnErrorNamingTheAssetAndEntry) {
  Write("anim/c.json", GetParam().controller);
  // Written for every case, though only BrokenClipFile refers to it. Its key holds a string where
  // a position needs three numbers.
  Write("anim/broken.clip.json", R"({"tracks": [{"type": "position", "keys": [[0, "up"]]}]})");
  auto desc = (*tw)->templates().ParseScene(R"({"objects": [{"name": "Knight", "behaviours": [
      {"type": "Soldier"}, {"type": "Animator", "fields": {"controller": "anim/c.json"}}]}]})",
                                            "scene.json");
  ASSERT_TRUE(desc.ok()) << desc.error();
  auto built = (*tw)->Build(desc.value().roots, nullptr, (*tw)->scenes().activeSceneId());
  // A faulty controller must not stop the scene from being built; it costs the object only its
  // animation.
  ASSERT_TRUE(built.ok()) << built.error();
  Animator* a = built.value()[0]->GetComponent<Animator>();
  a->SetTrigger(kAttack);  // no controller: logged, no crash
  tw->Frames(5);
  EXPECT_EQ(a->controller(), nullptr);
  const auto& lines = (*tw)->log().captured();
  auto it = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("Animator on \"Knight\": anim/c.json") != std::string::npos;
  });
  // Must hold before the next line dereferences the iterator.
  ASSERT_NE(it, lines.end()) << "no error names the object and the asset";
  EXPECT_NE(it->find(GetParam().mustMention), std::string::npos) << *it;
}

INSTANTIATE_TEST_SUITE_P(
    All, AnimatorBadFiles,
    testing::Values(BadFile{"Malformed", R"({"states": [)", "not valid JSON"},
                    BadFile{"MissingClipFile", R"({"states": [{"name": "Run", "clip": "anim/nope.json"}]})",
                            "state \"Run\": clip \"anim/nope.json\" could not be loaded"},
                    BadFile{"BrokenClipFile", R"({"states": [{"name": "Run", "clip": "anim/broken.clip.json"}]})",
                            "anim/broken.clip.json: track 0 (position \"\"): key 0 value must be an array of 3 numbers"}),
    [](const testing::TestParamInfo<BadFile>& i) { return std::string(i.param.name); });

TEST_F(AnimatorTest, ClipPlayerPlaysStopsAndReportsPlaying) {
  GameObject& o = tw->CreateObject("Loading");
  auto* s = o.AddComponent<Soldier>();
  GameObject& ring = tw->CreateObject("Ring", &o.transform());
  auto* player = o.AddComponent<ClipPlayer>();
  ASSERT_TRUE(player->SetClip("anim/fixtures/fade.clip.json").ok());
  // Setting a clip does not start it; Play does.
  EXPECT_FALSE(player->isPlaying());
  player->Play();
  EXPECT_TRUE(player->isPlaying());
  tw.Seconds(0.6f);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_FALSE(ring.activeSelf()) << "the active track switched the ring off at 0.5 s";
  EXPECT_LT(o.transform().localScale().x, 0.5f);
  tw.Seconds(0.6f);
  EXPECT_FALSE(player->isPlaying()) << "a clip that does not loop ends";
  EXPECT_EQ(o.transform().localScale(), Vec3(0));
  EXPECT_EQ(s->calls, std::vector<std::string>{"Shout:faded"}) << "the end event fires once, not every frame after";

  // Playing again starts the clip over. The ring was off when the last run ended, so finding it
  // active below shows that the start of the clip switched it back on, and stopping at 0.25 s
  // comes before the switch at 0.5 s.
  player->Play();
  tw.Seconds(0.25f);
  player->Stop();
  Vec3 held = o.transform().localScale();
  tw.Seconds(0.5f);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(o.transform().localScale(), held) << "Stop holds the pose";
  EXPECT_TRUE(ring.activeSelf());

  // Play reports a missing clip by returning false and logging, SetClip by returning an error.
  EXPECT_FALSE(player->Play("anim/none.json"));
  EXPECT_EQ(tw->log().CountCaptured("no clip \"anim/none.json\""), 1);
  EXPECT_FALSE(player->SetClip("anim/none.json").ok());
}

TEST_F(AnimatorTest, RotationKeysPoseEachBoneAsTheirEulerAnglesTurnIt) {
  // Most bones turn about one axis; keys leaving axes at zero (or minus
  // zero) must pose exactly as the full conversion does.
  const Vec3 keys[] = {{30, 0, 0},     {0, -45, 0},  {0, 0, 12.5f}, {-0.f, 20, -0.f}, {10, 0, -35},
                       {0, 170, 25},   {10, 20, 30}, {0, 0, 0},     {-0.f, -0.f, -0.f}, {-90, 0, 0},
                       {-179, -0.f, 0}, {45, 90, 0}};
  GameObject& figure = tw->CreateObject("Figure");
  auto clip = std::make_shared<AnimationClip>();
  clip->name = "turns";
  clip->length = 1;
  std::vector<Transform*> bones;
  for (size_t i = 0; i < std::size(keys); ++i) {
    const std::string name = "Bone " + std::to_string(i);
    bones.push_back(&tw->CreateObject(name, &figure.transform()).transform());
    Track t;
    t.kind = TrackKind::Rotation;
    // With one key and no interpolation, the pose is the key itself at whatever time the clip is
    // sampled.
    t.interpolation = Interpolation::Step;
    t.path = name;
    t.keys = {Keyframe{0, Vec4(keys[i], 0)}};
    clip->tracks.push_back(std::move(t));
  }
  PoseBinding pose;
  std::vector<std::string> problems;
  // Tracks are matched to children by path, so the bones have to exist under the figure before
  // this call.
  pose.Bind(figure, {clip}, "test", problems);
  ASSERT_TRUE(problems.empty()) << problems.front();
  pose.BeginPose();
  pose.AddClip(0, 0.5, 1.f, false);
  pose.WritePose();
  for (size_t i = 0; i < std::size(keys); ++i) {
    const Quat q = EulerToQuat(keys[i]);
    // The expected rotation is normalised and then read back from a Transform, as the bone's is,
    // because the comparison below is exact and allows no rounding difference. Quat takes w first,
    // while the Vec4 holds x, y, z, w.
    const Vec4 v = Vec4(q.x, q.y, q.z, q.w) / glm::length(Vec4(q.x, q.y, q.z, q.w));
    Transform& expected = tw->CreateObject("Expected").transform();
    expected.SetLocalRotation(Quat(v.w, v.x, v.y, v.z));
    const Quat got = bones[i]->localRotation();
    EXPECT_TRUE(got == expected.localRotation())
        << "key " << keys[i].x << " " << keys[i].y << " " << keys[i].z << ": got " << got.w << " " << got.x << " "
        << got.y << " " << got.z;
  }
}

}  // namespace
}  // namespace wyrm
