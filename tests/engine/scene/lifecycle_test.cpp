/*
 * Checks in which frame behaviours get their callbacks and how objects, handles and transforms act
 * in a live world. A table of scenarios runs for three frames each; after setup and after each
 * frame the lines gathered in the world's Journal are taken and compared with the row's lists. The
 * later tests drive a world of their own directly and cover teardown order, handles after
 * destruction, delayed destruction, component search, and transform poses, versions and inverses.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/scene/test_types.h"
#include "tests/support/test_world.h"

namespace wyrm::test {
namespace {

using Lines = std::vector<std::string>;

// One row of the table. The lists are compared exactly and in order, so an empty list means that
// stage must produce no callback at all.
struct LifecycleCase {
  const char* name;
  // Runs before the first frame; returns the object under test.
  std::function<void(World&)> setup;
  // Runs after frame 1 (may be empty).
  std::function<void(World&)> afterFrame1;
  Lines frame0;  // callbacks during setup
  Lines frame1;
  Lines frame2;
  Lines frame3;
};

// Builds an object with a Recorder and lets it wake in the last step alone. With both flags true,
// Awake and OnEnable come from the final SetActive; with enabled false that call gives just Awake;
// with active false nothing wakes yet.
Recorder& Make(World& w, const char* name, bool active = true, bool enabled = true) {
  GameObject& o = w.CreateObject(name);
  // Switched off before the Recorder is added, otherwise the Recorder would wake and be enabled
  // before SetEnabled(false) could take effect.
  o.SetActive(false);
  auto* r = o.AddComponent<Recorder>();
  if (!enabled) r->SetEnabled(false);
  o.SetActive(active);
  return *r;
}

// Frames run at 1/60 s, so the first fixed step (0.02 s) falls in frame 2.
// "frame1" also holds what the afterFrame1 action causes at once.
const Lines kSteady = {"a:FixedUpdate", "a:Update", "a:LateUpdate"};
// After 3 frames 0.05 s have passed, so the second fixed step (0.04 s) falls in frame 3 and
// kSteady fits both frame 2 and frame 3. Start comes in the first frame that begins with the
// behaviour active and enabled, ahead of that frame's FixedUpdate. Destroy called between frames
// shows as OnDisable and OnDestroy in the next list, with no Update before them.
const std::vector<LifecycleCase> kCases = {
    {"created active", [](World& w) { Make(w, "a"); }, {},
     {"a:Awake", "a:OnEnable"}, {"a:Start", "a:Update", "a:LateUpdate"}, kSteady, kSteady},
    {"created inactive then activated", [](World& w) { Make(w, "a", false); },
     [](World& w) { w.Find("a")->SetActive(true); },
     {}, {"a:Awake", "a:OnEnable"}, {"a:Start", "a:FixedUpdate", "a:Update", "a:LateUpdate"}, kSteady},
    {"deactivated after a frame", [](World& w) { Make(w, "a"); },
     [](World& w) { w.Find("a")->SetActive(false); },
     {"a:Awake", "a:OnEnable"}, {"a:Start", "a:Update", "a:LateUpdate", "a:OnDisable"}, {}, {}},
    {"destroyed after a frame", [](World& w) { Make(w, "a"); },
     [](World& w) { w.Destroy(*w.Find("a")); },
     {"a:Awake", "a:OnEnable"}, {"a:Start", "a:Update", "a:LateUpdate"}, {"a:OnDisable", "a:OnDestroy"}, {}},
    {"disabled behaviour wakes but does not start", [](World& w) { Make(w, "a", true, false); },
     [](World& w) { w.Find("a")->GetComponent<Recorder>()->SetEnabled(true); },
     {"a:Awake"}, {"a:OnEnable"}, {"a:Start", "a:FixedUpdate", "a:Update", "a:LateUpdate"}, kSteady},
    {"destroyed before its first frame never starts",
     [](World& w) {
       // The object wakes as it is made, so Awake and OnEnable are already logged when Destroy
       // follows. Frame 1 then brings the two closing callbacks and no Start.
       Make(w, "a");
       w.Destroy(*w.Find("a"));
     },
     {}, {"a:Awake", "a:OnEnable"}, {"a:OnDisable", "a:OnDestroy"}, {}, {}},
    {"child of an inactive parent wakes with the parent",
     [](World& w) {
       // The child is active itself, but its inactive parent holds it back, so setup expects no
       // lines. The parent has no Recorder and adds none of its own.
       GameObject& p = w.CreateObject("p");
       p.SetActive(false);
       GameObject& c = w.CreateObject("a", &p.transform());
       c.AddComponent<Recorder>();
     },
     [](World& w) { w.Find("p")->SetActive(true); },
     {}, {"a:Awake", "a:OnEnable"}, {"a:Start", "a:FixedUpdate", "a:Update", "a:LateUpdate"}, kSteady},
};

class LifecycleTable : public ::testing::TestWithParam<LifecycleCase> {};

TEST_P(LifecycleTable, CallbacksRunInTheExpectedFrames) {
  const LifecycleCase& c = GetParam();
  TestWorld tw;
  // Fetched before setup, so the callbacks that setup causes have a journal to go to.
  Journal& j = tw->Persistent<Journal>();
  c.setup(*tw);
  EXPECT_EQ(j.Take(), c.frame0) << "setup";
  tw.Frames(1);
  // Runs before the journal is taken, so effects that wait for the end of a frame land in frame2
  // instead. Calling an empty std::function throws, hence the test.
  if (c.afterFrame1) c.afterFrame1(*tw);
  EXPECT_EQ(j.Take(), c.frame1) << "frame 1";
  tw.Frames(1);
  EXPECT_EQ(j.Take(), c.frame2) << "frame 2";
  tw.Frames(1);
  EXPECT_EQ(j.Take(), c.frame3) << "frame 3";
}

// gtest wants test names made of letters, digits and underscores, so "created active" becomes
// "created_active". Two rows whose names differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Scene, LifecycleTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // The cast matters because isalnum is undefined for negative char
                           // values.
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// The four children differ in their past: "shown" is awake and enabled, "hidden" never woke,
// "once" woke and was switched off again, "late" woke after the first frame.
TEST(Lifecycle, ATeardownCallsEveryBehaviourThatWokeAndNoOther) {
  TestWorld tw;
  Journal& j = tw->Persistent<Journal>();
  GameObject& root = tw->CreateObject("root");  // nothing on it to wake
  // The active flag is set before the Recorder is added, so a child made with false does not wake
  // here.
  auto make = [&](const char* name, bool active) -> GameObject& {
    GameObject& o = tw->CreateObject(name, &root.transform());
    o.SetActive(active);
    o.AddComponent<Recorder>();
    return o;
  };
  make("shown", true);
  make("hidden", false);
  make("once", true).SetActive(false);
  GameObject& late = make("late", false);
  tw.Frames(1);
  late.SetActive(true);
  tw.Frames(1);
  (void)j.Take();
  tw->Destroy(root);
  tw.Frames(1);
  // OnDisable goes to the two that are still enabled, and it comes for both before the first
  // OnDestroy. OnDestroy goes to the three that woke, in the order they were created; "hidden"
  // gets neither.
  EXPECT_EQ(j.Take(), (Lines{"shown:OnDisable", "late:OnDisable", "shown:OnDestroy", "once:OnDestroy", "late:OnDestroy"}));
}

TEST(Lifecycle, DestroyedObjectIsAbsentAtOnceAndFreedAtFrameEnd) {
  TestWorld tw;
  GameObject& o = tw->CreateObject("a");
  Ref<GameObject> ref = o.ref();
  Recorder* r = o.AddComponent<Recorder>();
  Ref<Recorder> rr(r);
  EXPECT_TRUE(ref);
  tw->Destroy(o);
  // No frame has run since Destroy, yet handles to the object and to its component must already
  // test false, and a lookup by name must miss it.
  EXPECT_FALSE(ref);
  EXPECT_FALSE(rr);
  EXPECT_EQ(tw->Find("a"), nullptr);
  // Past this frame `o` and `r` may no longer be touched; the handles can still be asked.
  tw.Frames(1);
  // A new object may reuse the slot; the old handle still tests false.
  GameObject& b = tw->CreateObject("b");
  EXPECT_FALSE(ref);
  EXPECT_TRUE(b.ref());
}

TEST(Lifecycle, DelayedDestroyWaitsGameTime) {
  TestWorld tw;
  GameObject& o = tw->CreateObject("a");
  Ref<GameObject> ref = o.ref();
  tw->Destroy(o, 0.5f);
  // Checks on both sides of the 0.5 s delay: still there at 0.4 s, gone at 0.6 s. The 0.1 s
  // margins keep the test from depending on the exact frame.
  tw.Seconds(0.4f);
  EXPECT_TRUE(ref);
  tw.Seconds(0.2f);
  EXPECT_FALSE(ref);
}

TEST(Lifecycle, ComponentsFoundDepthFirstParentBeforeChildren) {
  TestWorld tw;
  GameObject& root = tw->CreateObject("root");
  GameObject& a = tw->CreateObject("a", &root.transform());
  GameObject& a1 = tw->CreateObject("a1", &a.transform());
  GameObject& b = tw->CreateObject("b", &root.transform());
  // Added in the reverse of the expected order, so a result in order of adding would fail.
  for (GameObject* o : {&b, &a1, &a, &root}) o->AddComponent<Recorder>();
  b.SetActive(false);
  std::vector<Recorder*> found;
  root.GetComponentsInChildren(found);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0]->gameObject().name(), "root");
  EXPECT_EQ(found[1]->gameObject().name(), "a");
  EXPECT_EQ(found[2]->gameObject().name(), "a1");
  found.clear();
  // The second argument takes in inactive objects as well, which brings b back as the last child.
  root.GetComponentsInChildren(found, true);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[3]->gameObject().name(), "b");
  // The search upwards begins at the object itself, so a1 finds its own Recorder and not its
  // parent's.
  EXPECT_EQ(a1.GetComponentInParent<Recorder>()->gameObject().name(), "a1");
  EXPECT_EQ(root.transform().Find("a/a1"), &a1.transform());
}

TEST(Lifecycle, TransformWorldPoseAndReparenting) {
  TestWorld tw;
  GameObject& p = tw->CreateObject("p");
  p.transform().SetPosition({10, 0, 0});
  p.transform().SetEulerAngles({0, 90, 0});
  GameObject& c = tw->CreateObject("c");
  c.transform().SetPosition({10, 0, 5});
  // The true keeps the world pose, so the local position has to be worked out from the parent's
  // position and turn.
  ASSERT_TRUE(c.transform().SetParent(&p.transform(), true));
  EXPECT_NEAR(glm::distance(c.transform().position(), Vec3(10, 0, 5)), 0, 1e-4);
  // +90 degrees about Y turns +Z to +X: the child sits at local -X... 5 units along world +Z.
  EXPECT_NEAR(glm::distance(c.transform().localPosition(), Vec3(-5, 0, 0)), 0, 1e-4);
  EXPECT_NEAR(glm::distance(p.transform().forward(), Vec3(1, 0, 0)), 0, 1e-5);
  // A cycle is refused.
  EXPECT_FALSE(p.transform().SetParent(&c.transform()));
  p.transform().SetPosition({0, 0, 0});
  // The local position is still (-5, 0, 0); turned by the parent's 90 degrees it gives (0, 0, 5),
  // now measured from the origin.
  EXPECT_NEAR(glm::distance(c.transform().position(), Vec3(0, 0, 5)), 0, 1e-4);
}

// Whoever keeps a transform's version to see it move (a body, a canvas)
// must see every later move above it, however often the branch between is
// set in the meantime and whether or not anyone read a matrix.
TEST(Lifecycle, AVersionReadMovesAgainWithAnyMoveAbove) {
  TestWorld tw;
  GameObject& root = tw->CreateObject("root");
  GameObject& bone = tw->CreateObject("bone", &root.transform());
  GameObject& limb = tw->CreateObject("limb", &bone.transform());
  GameObject& side = tw->CreateObject("side", &bone.transform());
  for (int frame = 0; frame < 3; ++frame) {
    // Versions are compared for inequality alone, as a reader would do; how far the number moves
    // is left open.
    const uint32_t kept = limb.transform().version();
    root.transform().SetPosition({static_cast<float>(frame), 0, 0});
    EXPECT_NE(limb.transform().version(), kept) << "root moved, frame " << frame;
    const uint32_t again = limb.transform().version();
    // Set twice with no read in between: the second write must not undo or hide the change the
    // first one signalled.
    bone.transform().SetLocalRotation(EulerToQuat({0, 10.f * static_cast<float>(frame + 1), 0}));
    bone.transform().SetLocalRotation(EulerToQuat({0, 20.f * static_cast<float>(frame + 1), 0}));
    EXPECT_NE(limb.transform().version(), again) << "bone turned, frame " << frame;
    // This read brings the shared ancestors up to date but not limb, and limb must still notice
    // root's move in the next round.
    if (frame == 1) (void)side.transform().position();  // a matrix read on a sibling only
  }
  // The pose itself follows the last writes.
  limb.transform().SetLocalPosition({0, 0, 1});
  bone.transform().SetLocalRotation(EulerToQuat({0, 90, 0}));
  root.transform().SetPosition({5, 0, 0});
  // Limb's local (0, 0, 1) turned 90 degrees about Y is (1, 0, 0), and root adds 5 on X.
  EXPECT_NEAR(glm::distance(limb.transform().position(), Vec3(6, 0, 0)), 0, 1e-4);
}

// Children set by world position go through their parent's inverse, kept
// between moves: every move at or above the parent must be seen.
TEST(Lifecycle, SettingAWorldPositionFollowsEveryMoveAbove) {
  TestWorld tw;
  GameObject& top = tw->CreateObject("top");
  GameObject& stop = tw->CreateObject("stop", &top.transform());
  GameObject& a = tw->CreateObject("a", &stop.transform());
  GameObject& b = tw->CreateObject("b", &stop.transform());
  struct Move {
    const char* what;
    std::function<void()> apply;
  };
  // The moves add up, since nothing is reset between them: the scale is tested on a parent already
  // shifted and turned.
  const Move moves[] = {
      {"nothing", [] {}},
      {"the parent moved", [&] { stop.transform().SetLocalPosition({3, 0, 1}); }},
      {"the parent turned", [&] { stop.transform().SetLocalEulerAngles({0, 90, 0}); }},
      {"the parent scaled", [&] { stop.transform().SetLocalScale(Vec3(2)); }},
      {"the grandparent moved", [&] { top.transform().SetPosition({-4, 2, 0}); }},
      {"the grandparent turned, matrix unread", [&] { top.transform().SetEulerAngles({0, 30, 0}); }},
      {"reparented", [&] { stop.transform().SetParent(nullptr, false); }},
  };
  float k = 1;
  for (const Move& m : moves) {
    m.apply();
    // New targets in each round, so a stale result cannot match by chance: (1, 0, 2) and (-1, 1,
    // 1) first, then (2, 0, 4) and (-2, 1, 2).
    const Vec3 wa(k, 0, 2 * k), wb(-k, 1, k);
    a.transform().SetPosition(wa);
    // The second sibling is set with no move in between, so it covers the kept inverse as well as
    // a new one.
    b.transform().SetPosition(wb);
    EXPECT_NEAR(glm::distance(a.transform().position(), wa), 0, 1e-4) << m.what;
    EXPECT_NEAR(glm::distance(b.transform().position(), wb), 0, 1e-4) << m.what;
    EXPECT_NEAR(glm::distance(stop.transform().InverseTransformPoint(wb), b.transform().localPosition()), 0, 1e-4) << m.what;
    k += 1;
  }
}

TEST(Lifecycle, EulerAnglesRoundTrip) {
  const Vec3 cases[] = {{0, 0, 0}, {30, 0, 0}, {0, 45, 0}, {0, 0, 60}, {10, 20, 30}, {80, 200, 300}, {350, 10, 5}};
  for (Vec3 e : cases) {
    Quat q = EulerToQuat(e);
    Quat back = EulerToQuat(QuatToEuler(q));
    // q and -q are the same rotation, so the dot product may be 1 or -1. Angles are not compared
    // directly because different triples can describe one rotation.
    EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.f, 1e-5) << e.x << "," << e.y << "," << e.z;
  }
  // Z, then X, then Y: pitch down 90 then yaw 90 points forward along -Y.
  Vec3 f = EulerToQuat({90, 90, 0}) * kForward;
  // The pitch turns +Z to -Y, which the yaw about Y leaves alone. In the other order the yaw would
  // give +X and the pitch would leave that.
  EXPECT_NEAR(glm::distance(f, Vec3(0, -1, 0)), 0, 1e-5);
}

}  // namespace
}  // namespace wyrm::test
