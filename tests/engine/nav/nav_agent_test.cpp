#include "engine/nav/nav_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/physics/physics_world.h"
#include "engine/scene/world.h"
#include "tests/support/test_world.h"

namespace wyrm {
namespace {

// A level: a 20 x 20 floor with a wall across the middle (x -6..6, z 0),
// marked as navigation sources under a NavMeshSurface.
struct Level {
  test::TestWorld tw{[](TypeRegistry& r) {
                       RegisterPhysicsTypes(r);
                       RegisterNavTypes(r);
                     },
                     test::AssetsDir()};
  World& w = *tw;
  GameObject& root = w.CreateObject("Level 1");
  NavMeshSurface* surface = nullptr;

  explicit Level(bool withWall = true, bool switchOn = true) {
    root.SetActive(false);
    Part("Floor", {0, -0.5f, 0}, {20, 1, 20});
    if (withWall) Part("Wall", {0, 1, 0}, {12, 2, 1});
    surface = root.AddComponent<NavMeshSurface>();
    root.SetActive(switchOn);  // the level's content is activated
  }
  GameObject& Part(const char* name, Vec3 pos, Vec3 size) {
    GameObject& o = w.CreateObject(name, &root.transform());
    o.transform().SetPosition(pos);
    o.AddComponent<BoxCollider>()->size = size;
    o.AddComponent<NavMeshSource>();
    return o;
  }
  NavMeshAgent& Agent(const char* name, Vec3 pos, float stopping = 0.5f) {
    GameObject& o = w.CreateObject(name);
    o.transform().SetPosition(pos);
    o.SetActive(false);
    auto* a = o.AddComponent<NavMeshAgent>();
    a->stoppingDistance = stopping;
    o.SetActive(true);
    return *a;
  }
};

TEST(NavMeshAgent, WalksAroundTheWallAndStopsAtItsStoppingDistance) {
  Level level;
  ASSERT_TRUE(level.surface->instance()) << (level.w.log().captured().empty() ? "" : level.w.log().captured().back());
  NavMeshAgent& agent = level.Agent("Knight", {0, 0, -5});
  ASSERT_TRUE(agent.isOnNavMesh());
  EXPECT_EQ(agent.remainingDistance(), 0);  // no destination yet

  const Vec3 goal{0, 0, 5};
  ASSERT_TRUE(agent.SetDestination(goal));
  EXPECT_TRUE(agent.pathPending());
  EXPECT_TRUE(std::isinf(agent.remainingDistance()));
  level.tw.Frames(1);
  EXPECT_FALSE(agent.pathPending());
  ASSERT_TRUE(agent.hasPath());
  // Around the wall's end: longer than the straight 10 units.
  EXPECT_GT(agent.remainingDistance(), 14.f);

  bool crossedWall = false;
  int frames = 0;
  while (agent.remainingDistance() > agent.stoppingDistance && frames < 60 * 20) {
    level.tw.Frames(1);
    ++frames;
    Vec3 p = agent.transform().position();
    if (std::fabs(p.x) < 6 && std::fabs(p.z) < 0.5f) crossedWall = true;
  }
  EXPECT_FALSE(crossedWall);
  EXPECT_LE(agent.remainingDistance(), agent.stoppingDistance);
  EXPECT_LT(glm::length(agent.transform().position() - goal), agent.stoppingDistance + 0.1f);
  // Arrived agents stand still.
  Vec3 p = agent.transform().position();
  level.tw.Frames(30);
  EXPECT_LT(glm::length(agent.transform().position() - p), 0.05f);
  EXPECT_LT(glm::length(agent.velocity()), 0.01f);
}

TEST(NavMeshAgent, StopResumeAndWarp) {
  Level level;
  NavMeshAgent& agent = level.Agent("Archer", {-8, 0, -8});
  ASSERT_TRUE(agent.SetDestination({8, 0, -8}));
  level.tw.Frames(30);
  float before = agent.transform().position().x;
  EXPECT_GT(before, -8);
  agent.SetStopped(true);
  EXPECT_TRUE(agent.isStopped());
  level.tw.Frames(60);  // decelerates, then stands
  float stoppedAt = agent.transform().position().x;
  level.tw.Frames(30);
  EXPECT_NEAR(agent.transform().position().x, stoppedAt, 0.01f);
  agent.SetStopped(false);
  level.tw.Frames(30);
  EXPECT_GT(agent.transform().position().x, stoppedAt + 0.5f);
  ASSERT_TRUE(agent.Warp({5, 0, 5}));
  EXPECT_NEAR(glm::length(agent.transform().position() - Vec3(5, 0, 5)), 0, 0.2f);
  EXPECT_FALSE(agent.Warp({50, 0, 50}));
  EXPECT_EQ(level.w.log().CountCaptured("NavMeshAgent on 'Archer': Warp"), 1);
}

TEST(NavMeshAgent, AWarpWhileDisabledTakesNoCrowdSlot) {
  Level level;
  NavMeshAgent& agent = level.Agent("Archer", {-8, 0, -8});
  level.tw.Frames(2);
  const NavCrowd& crowd = NavWorld::Find(level.w)->crowd();
  ASSERT_EQ(crowd.agentCount(), 1);
  agent.SetEnabled(false);
  level.tw.Frames(1);
  EXPECT_EQ(crowd.agentCount(), 0);
  EXPECT_FALSE(agent.Warp({5, 0, 5}));
  EXPECT_EQ(level.w.log().CountCaptured("NavMeshAgent on 'Archer': Warp needs an enabled agent"), 1);
  EXPECT_EQ(crowd.agentCount(), 0);
  agent.SetEnabled(true);
  level.tw.Frames(1);
  EXPECT_EQ(crowd.agentCount(), 1);
  ASSERT_TRUE(agent.SetDestination({8, 0, -8}));
  level.tw.Frames(30);
  EXPECT_GT(agent.transform().position().x, -8);
}

// A soldier at its spot, under its waypoint, turned by its own behaviour to
// face the dragon: the crowd leaves its place and its turn alone, so
// whoever keeps its version sees it move only when it moves.
TEST(NavMeshAgent, AStandingAgentTurnedByItsOwnerIsLeftWhereItStands) {
  Level level;
  GameObject& stop = level.w.CreateObject("Waypoint");
  stop.transform().SetPosition({1.3f, 0, -2.7f});
  stop.transform().SetEulerAngles({0, 37, 0});
  NavMeshAgent& agent = level.Agent("Knight", {-6, 0, -6});
  agent.transform().SetParent(&stop.transform(), true);
  level.tw.Frames(5);
  const Vec3 at = agent.transform().position();
  for (int frame = 0; frame < 4; ++frame) {
    const Quat facing = EulerToQuat({0, 20.f * static_cast<float>(frame), 0});
    agent.transform().SetRotation(facing);
    const uint32_t turned = agent.transform().version();
    level.tw.Frames(1);
    EXPECT_EQ(agent.transform().version(), turned) << "frame " << frame;
    EXPECT_EQ(agent.transform().position(), at) << "frame " << frame;
    EXPECT_NEAR(std::abs(glm::dot(agent.transform().rotation(), facing)), 1.f, 1e-6f) << "frame " << frame;
  }
  // Moved by someone else, it is walked on from there.
  agent.transform().SetPosition({-4, 0, -6});
  level.tw.Frames(2);
  EXPECT_NEAR(glm::distance(agent.transform().position(), Vec3(-4, 0, -6)), 0, 0.2f);
}

// Arrival is asked every frame: the answer must be the path's, around the
// wall too, not the straight line's.
TEST(NavMeshAgent, RemainingWithinAgreesWithTheRemainingPath) {
  Level level;
  NavMeshAgent& agent = level.Agent("Archer", {0, 0, -5}, 0.2f);
  ASSERT_TRUE(agent.SetDestination({0, 0, 5}));
  int checked = 0, shorterInAStraightLine = 0;
  for (int frame = 0; frame < 3 || (frame < 400 && agent.velocity() != Vec3(0)); ++frame) {
    level.tw.Frames(1);
    const float left = agent.remainingDistance();
    const float straight = glm::distance(agent.transform().position(), Vec3(0, 0, 5));
    for (float d : {0.f, 0.5f, 3.f, straight + 0.5f, left - 0.01f, left, left + 0.01f, 100.f}) {
      EXPECT_EQ(agent.remainingWithin(d), left <= d) << "frame " << frame << ", within " << d << " of " << left;
      ++checked;
    }
    if (std::isfinite(left) && left > straight + 0.5f) ++shorterInAStraightLine;
  }
  EXPECT_GT(checked, 0);
  EXPECT_GT(shorterInAStraightLine, 0) << "the walk never went round the wall";
}

TEST(NavMeshAgent, OffTheMeshSnapsWithinItsRadiusOrSaysSoByName) {
  Level level;
  NavMeshAgent& above = level.Agent("Hovering", {3, 1.2f, -3});
  EXPECT_TRUE(above.isOnNavMesh());
  EXPECT_NEAR(above.transform().position().y, 0, 0.3f);
  NavMeshAgent& far = level.Agent("Lost", {100, 0, 100});
  EXPECT_FALSE(far.isOnNavMesh());
  EXPECT_EQ(level.w.log().CountCaptured("NavMeshAgent on 'Lost' is not on the navigation mesh"), 1);
  EXPECT_FALSE(far.SetDestination({0, 0, 0}));
  EXPECT_TRUE(std::isinf(far.remainingDistance()));
  // Bad destinations are refused, not walked to.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(above.SetDestination({nan, 0, 0}));
  EXPECT_FALSE(above.SetDestination({0, 0, 500}));
  level.tw.Frames(10);  // the crowd keeps running
  EXPECT_TRUE(above.isOnNavMesh());
}

TEST(NavMeshSurface, ReactivationUsesTheCacheAndDisablingRemovesTheMesh) {
  Level level;
  NavWorld& nav = *NavWorld::Find(level.w);
  EXPECT_EQ(nav.buildCount(), 1);
  NavMeshAgent& agent = level.Agent("Knight", {0, 0, -5});
  level.root.SetActive(false);
  EXPECT_FALSE(nav.crowd().hasMesh());
  EXPECT_FALSE(agent.isOnNavMesh());
  level.tw.Frames(5);  // agents without a mesh are left alone
  level.root.SetActive(true);
  EXPECT_EQ(nav.buildCount(), 1);  // same content: taken from the cache
  EXPECT_TRUE(agent.isOnNavMesh());  // and the agent is placed again
  // Changed content builds anew.
  level.root.SetActive(false);
  level.Part("Rock", {5, 0.5f, 5}, {2, 1, 2});
  level.root.SetActive(true);
  EXPECT_EQ(nav.buildCount(), 2);
}

// A level still off has its mesh built ahead; switching it on takes that
// mesh only if its sources are still what they were, and always ends with
// the mesh a build in the frame would have made.
TEST(NavMeshSurface, AMeshBuiltAheadIsTakenOnlyWhileItsSourcesStayAsTheyWere) {
  Level plain;
  const std::vector<uint8_t> expected = plain.surface->data()->bytes();
  auto none = [](Level&) {};
  struct Case {
    const char* name;
    std::function<void(Level&)> before, after;  // the sources, before and after the build ahead
    int taken;
  };
  const Case cases[] = {
      {"left alone", none, none, 1},
      {"a part off below counts as off, both times",
       [](Level& l) { l.Part("Hidden", {5, 0.5f, 5}, {2, 1, 2}).SetActive(false); }, none, 1},
      {"a part added after", none, [](Level& l) { l.Part("Rock", {5, 0.5f, 5}, {2, 1, 2}); }, 0},
      {"a part moved after", none, [](Level& l) { l.root.transform().GetChild(1)->SetPosition({0, 1, 4}); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Level level(true, false);
    c.before(level);
    NavWorld& nav = NavWorld::Install(level.w);
    ASSERT_TRUE(nav.BuildAhead(level.root, level.surface->agentSettings));
    c.after(level);
    nav.FinishBuildingAhead();
    EXPECT_EQ(nav.buildCount(), 0);  // nothing is taken before it is asked for
    level.root.SetActive(true);
    ASSERT_TRUE(level.surface->data());
    EXPECT_EQ(nav.takenFromAhead(), c.taken);
    EXPECT_EQ(nav.buildCount(), 1);
    EXPECT_EQ(level.surface->data()->bytes() == expected, c.taken == 1);
    NavMeshAgent& agent = level.Agent("Knight", {0, 0, -5});
    EXPECT_TRUE(agent.isOnNavMesh());
  }
  // A world that ends while a mesh is still being built waits for it, and
  // one never asked for ahead builds in the frame as before.
  { Level level(true, false); ASSERT_TRUE(NavWorld::Install(level.w).BuildAhead(level.root, "nav/agent.json")); }
  EXPECT_EQ(NavWorld::Find(plain.w)->takenFromAhead(), 0);
  Level missing(true, false);
  EXPECT_FALSE(NavWorld::Install(missing.w).BuildAhead(missing.root, "nav/none.json"));
}

TEST(NavMeshSurface, EmptyOrBadLevelsAreReportedByName) {
  test::TestWorld tw{[](TypeRegistry& r) {
                       RegisterPhysicsTypes(r);
                       RegisterNavTypes(r);
                     },
                     test::AssetsDir()};
  GameObject& empty = tw->CreateObject("Empty Level");
  auto* s = empty.AddComponent<NavMeshSurface>();
  EXPECT_FALSE(s->instance());
  EXPECT_EQ(tw->log().CountCaptured("NavMeshSurface on 'Empty Level': navigation geometry is empty"), 1);
  GameObject& other = tw->CreateObject("Odd Level");
  other.SetActive(false);
  other.AddComponent<NavMeshSurface>()->agentSettings = "nav/missing.json";
  other.SetActive(true);
  EXPECT_EQ(tw->log().CountCaptured("NavMeshSurface on 'Odd Level'"), 1);
  tw.Frames(3);
}

}  // namespace
}  // namespace wyrm
