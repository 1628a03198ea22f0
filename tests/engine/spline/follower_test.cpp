/*
 * Checks that a follower moves evenly along a spline path and calls a named method once when it
 * reaches the end. The fixture builds a path object with its control points as children, and a
 * dragon that carries both the follower and the behaviour to be called. Tests run frames and then
 * read the dragon's position, the recorded calls and the captured log. Cases the fixture does not
 * fit, such as a missing path or a binding from a scene file, build a World of their own.
 */
#include <gtest/gtest.h>

#include "engine/spline/spline_path.h"
#include "tests/support/test_world.h"

namespace wyrm {
namespace {

// Stands in for the game's behaviour whose method the end event calls.
class Lander : public Behaviour {
  WYRM_BEHAVIOUR(Lander, Behaviour)
 public:
  int landings = 0;
  // Taken at the moment of the call, so a test can tell whether the follower was placed at the end
  // before or after the event.
  Vec3 landedAt{0};
  int lastInt = 0;
  void Land() {
    ++landings;
    landedAt = transform().position();
  }
  void LandAt(int waypoint) { lastInt = waypoint; }
  static void Describe(TypeBuilder<Lander>& t) {
    // The name given here is the one bindings use, and it differs from the C++ name: asking for
    // "Land" would not match it.
    t.Method("LandAtFirstWaypoint", &Lander::Land);
    t.Method("LandAt", &Lander::LandAt);
  }
};

// The World must know the spline types as well as Lander before the scene file below can name
// them.
void Register(TypeRegistry& r) {
  RegisterSplineTypes(r);
  r.Add<Lander>();
}

struct Fixture {
  test::TestWorld tw{Register};
  SplinePath* path = nullptr;
  SplineFollower* follower = nullptr;
  Lander* lander = nullptr;

  explicit Fixture(std::vector<Vec3> points, bool closed = false, float speed = 10.f) {
    GameObject& p = tw->CreateObject("Path");
    path = p.AddComponent<SplinePath>();
    path->SetClosed(closed);
    // The children are made in the order of the points and placed in world space; the path object
    // itself is not moved.
    for (size_t i = 0; i < points.size(); ++i)
      tw->CreateObject("P" + std::to_string(i), &p.transform()).transform().SetPosition(points[i]);
    GameObject& d = tw->CreateObject("Dragon");
    // Kept inactive while it is put together, so the follower is first enabled with its path and
    // speed already set. Activating it places it at the start before any frame runs.
    d.SetActive(false);
    lander = d.AddComponent<Lander>();
    follower = d.AddComponent<SplineFollower>();
    follower->SetPath(path);
    follower->SetSpeed(speed);
    // No target is given, so the method is looked up on the follower's own object.
    follower->onEnd().method = "LandAtFirstWaypoint";
    d.SetActive(true);
  }
  Transform& dragon() { return follower->transform(); }
};

const std::vector<Vec3> kCurve = {{0, 10, 0}, {20, 12, 15}, {25, 8, 40}, {5, 5, 60}};

TEST(SplineFollowerTest, MovesAtAnEvenSpeedFacingTheWayItGoes) {
  Fixture f(kCurve, false, 12.f);
  EXPECT_EQ(f.dragon().position(), kCurve[0]) << "enabled at the start of the path";
  Vec3 prev = f.dragon().position();
  // At 12 units a second this is 0.2 a frame, or 40 units in 200 frames. The straight lines
  // between the control points alone add up to about 79, so the end is not reached.
  const float step = 12.f / 60.f;
  for (int i = 0; i < 200; ++i) {
    f.tw.Frames(1);
    Vec3 now = f.dragon().position();
    // The distance is a straight chord, slightly shorter than the arc on a bend, which the one
    // percent allows for.
    EXPECT_NEAR(glm::length(now - prev), step, step * 0.01f) << "frame " << i;
    // Taken from the real movement and not from the spline's tangent, so a wrong tangent cannot
    // confirm itself.
    Vec3 dir = glm::normalize(now - prev);
    EXPECT_GT(glm::dot(f.dragon().forward(), dir), 0.999f) << "faces along the path, frame " << i;
    prev = now;
  }
  EXPECT_NEAR(f.follower->distance(), 200 * step, 1e-3f);
}

TEST(SplineFollowerTest, EndEventFiresOnceAtTheEnd) {
  Fixture f(kCurve, false, 30.f);
  auto len = f.path->spline()->length();
  // The speed gives 0.5 units a frame. A length of 80.2, say, needs 160.4 frames, so the end comes
  // in frame 161 and not in frame 160.
  int framesToEnd = static_cast<int>(std::ceil(len / (30.f / 60.f)));
  f.tw.Frames(framesToEnd - 1);
  EXPECT_EQ(f.lander->landings, 0);
  f.tw.Frames(1);
  EXPECT_EQ(f.lander->landings, 1);
  EXPECT_LT(glm::length(f.lander->landedAt - kCurve.back()), 1e-3f) << "placed at the end before the call";
  f.tw.Frames(120);
  EXPECT_EQ(f.lander->landings, 1) << "parked at the end, no second call";
  EXPECT_TRUE(f.follower->finished());

  // Enabling again follows from the start and may end again, once.
  f.follower->SetEnabled(false);
  f.follower->SetEnabled(true);
  // Checked before any frame runs: enabling alone moves the follower back to the start.
  EXPECT_LT(glm::length(f.dragon().position() - kCurve[0]), 1e-4f);
  // The 30 extra frames would show a repeated call after the second end.
  f.tw.Frames(framesToEnd + 30);
  EXPECT_EQ(f.lander->landings, 2);
}

TEST(SplineFollowerTest, FastFollowersAndClosedPathsStillEndOnce) {
  struct Case {
    const char* name;
    bool closed;
    float speed;
    int frames;
  };
  // At 1e6 units a second one frame covers about 16667 units, far beyond the path. The first
  // closed case travels 400 units in ten seconds, more than one lap, and must still end only once.
  const std::vector<Case> cases = {
      {"whole path in one frame", false, 1e6f, 3},
      {"closed path: first lap", true, 40.f, 600},
      {"closed path at high speed", true, 1e5f, 10},
  };
  for (const Case& c : cases) {
    Fixture f(kCurve, c.closed, c.speed);
    f.tw.Frames(c.frames);
    EXPECT_EQ(f.lander->landings, 1) << c.name;
    // Very large distances must not turn the position into infinity or not-a-number.
    for (float x : {f.dragon().position().x, f.dragon().position().y, f.dragon().position().z})
      EXPECT_TRUE(std::isfinite(x)) << c.name;
  }
}

TEST(SplineFollowerTest, ThePathFollowsItsControlPoints) {
  Fixture f({{0, 0, 0}, {0, 0, 10}});
  float before = f.path->spline()->length();
  // Child 1 is the second control point; moving it from z 10 to z 20 doubles the straight path.
  f.path->transform().GetChild(1)->SetPosition(Vec3(0, 0, 20));
  EXPECT_NEAR(f.path->spline()->length(), 2 * before, 1e-3f) << "a moved point rebuilds the curve";

  // Without children, the points field is used, in the path's own space.
  test::TestWorld tw(Register);
  GameObject& p = tw->CreateObject("FieldPath");
  p.transform().SetPosition(Vec3(100, 0, 0));
  auto* path = p.AddComponent<SplinePath>();
  path->SetPoints({{0, 0, 0}, {0, 0, 5}});
  // This pointer is used only until the path moves; after that the spline is asked for again,
  // since a change rebuilds it.
  const Spline* s = path->spline();
  ASSERT_NE(s, nullptr) << path->error();
  // Five units along the points is (0, 0, 5) in the path's own space, and the object's offset of
  // 100 in x is added to that.
  EXPECT_LT(glm::length(s->PositionAt(5) - Vec3(100, 0, 5)), 1e-3f);
  p.transform().SetPosition(Vec3(0));
  EXPECT_LT(glm::length(path->spline()->PositionAt(5) - Vec3(0, 0, 5)), 1e-3f) << "moving the path moves it";
}

TEST(SplineFollowerTest, APathWithTooFewPointsIsReportedOnceAndTheFollowerStays) {
  Fixture f({{3, 3, 3}});
  // Away from the single control point, so any attempt to place the follower on the path would
  // show.
  f.dragon().SetPosition(Vec3(7, 7, 7));
  f.tw.Frames(30);
  EXPECT_EQ(f.dragon().position(), Vec3(7, 7, 7));
  EXPECT_EQ(f.lander->landings, 0);
  // The follower meets the same problem for 30 frames, but the message may appear only once.
  EXPECT_EQ(f.tw->log().CountCaptured(
                "SplineFollower on 'Dragon': spline path 'Path': needs at least 2 distinct control points"),
            1);

  test::TestWorld tw(Register);
  // No SetPath call here, which has a message of its own, apart from that of a path that cannot be
  // built.
  auto* lone = tw->CreateObject("Lone").AddComponent<SplineFollower>();
  tw.Frames(5);
  EXPECT_EQ(lone->transform().position(), Vec3(0));
  EXPECT_EQ(tw->log().CountCaptured("SplineFollower on 'Lone': no path set"), 1);
}

TEST(SplineFollowerTest, BadEndBindingsAreReportedAtStart) {
  struct Case {
    const char* name;
    std::string method, argument;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"unknown method", "LandAtFirstWaypont", "",
       "SplineFollower on 'Dragon': onEnd method 'LandAtFirstWaypont' is not found on 'Dragon' (its behaviours: "
       "Lander, SplineFollower)"},
      {"bad int", "LandAt", "two", "onEnd method 'LandAt' takes an int, argument 'two' is not one"},
  };
  for (const Case& c : cases) {
    Fixture f(kCurve, false, 1e6f);
    // The binding is changed after activation but before the first frame, in time for the check at
    // start.
    f.follower->onEnd().method = c.method;
    f.follower->onEnd().argument = c.argument;
    f.tw.Frames(1);
    EXPECT_EQ(f.tw->log().CountCaptured(c.expected), 1) << c.name;
    f.tw.Frames(5);
    EXPECT_EQ(f.tw->log().CountCaptured(c.expected), 1) << c.name << ": once";
    // The speed reaches the end within the first frame, so a bad binding has its chance to fire
    // and still calls nothing.
    EXPECT_EQ(f.lander->landings, 0);
  }
  Fixture ok(kCurve, false, 1e6f);
  ok.follower->onEnd().method = "LandAt";
  // The argument is kept as text and turned into an int for the call.
  ok.follower->onEnd().argument = "3";
  ok.tw.Frames(2);
  EXPECT_EQ(ok.lander->lastInt, 3);
}

TEST(SplineFollowerTest, BoundInASceneFileToAMethodOnAnotherObject) {
  test::TestWorld tw(Register);
  // The path and the target are written as object names: "Level/FlyIn" goes through the parent,
  // and "Player" is a different object from the one that carries the follower.
  auto scene = tw->templates().ParseScene(R"({"objects":[
    {"name":"Level","children":[
      {"name":"FlyIn","behaviours":[{"type":"SplinePath"}],"children":[
        {"name":"a","transform":{"position":[0,20,-30]}},
        {"name":"b","transform":{"position":[10,15,-10]}},
        {"name":"c","transform":{"position":[0,2,0]}}]}]},
    {"name":"Player","behaviours":[{"type":"Lander"}]},
    {"name":"Carrier","behaviours":[{"type":"SplineFollower","fields":{
       "path":"Level/FlyIn","speed":25,
       "onEnd":{"target":"Player","method":"LandAtFirstWaypoint"}}}]}]})",
                                           "flyin.json");
  ASSERT_TRUE(scene.ok()) << scene.error();
  auto built = tw->Build(scene->roots, nullptr, 1);
  ASSERT_TRUE(built.ok()) << built.error();
  auto* lander = tw->Find("Player")->GetComponent<Lander>();
  auto* follower = tw->Find("Carrier")->GetComponent<SplineFollower>();
  ASSERT_NE(follower, nullptr);
  EXPECT_FLOAT_EQ(follower->speed(), 25.f);
  // Ten seconds at 25 units a second is 250 units, while the path is roughly 42 long. The follower
  // is parked for most of the run, so a repeated event would show.
  tw.Seconds(10);
  EXPECT_EQ(lander->landings, 1);
  // The parents have no transform of their own, so the position of the last point is also its
  // world position.
  EXPECT_LT(glm::length(follower->transform().position() - Vec3(0, 2, 0)), 1e-3f);
  EXPECT_EQ(tw->log().CountCaptured("error"), 0);
}

}  // namespace
}  // namespace wyrm
