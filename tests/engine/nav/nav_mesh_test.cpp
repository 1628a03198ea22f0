/*
 * Checks that a floor with an obstacle builds into a navigation mesh, and that bad geometry, agent
 * settings or settings JSON come back as errors instead of results. Each test makes its own input
 * and shares no state with the others. The refusal tests walk tables of cases and search the error
 * for a fragment of text, so rewording a message in the engine can fail them.
 */
#include "engine/nav/nav_mesh.h"

#include <gtest/gtest.h>

#include <limits>

namespace wyrm {
namespace {

// The default half of 10 gives a slab 20 by 20 and 1 thick, centred at y = -0.5 so that its top
// lies at y = 0.
NavGeometry Floor(float half = 10) {
  NavGeometry g;
  g.AddBox(Mat4(1), {0, -0.5f, 0}, {2 * half, 1, 2 * half});
  return g;
}

TEST(NavMeshBuild, FloorWithObstacleBuildsAndHashesByContent) {
  NavGeometry g = Floor();
  g.AddBox(Mat4(1), {0, 1, 0}, {12, 2, 1});
  auto data = BuildNavMesh(g, {});
  ASSERT_TRUE(data.ok()) << data.error();
  EXPECT_GT(data.value()->polygonCount(), 1);
  EXPECT_FALSE(data.value()->bytes().empty());
  // The hash taken from the inputs alone must match the one stored in the built mesh.
  EXPECT_EQ(data.value()->contentHash(), NavContentHash(g, {}));
  NavAgentSettings wider;
  wider.radius = 1;
  EXPECT_NE(NavContentHash(g, wider), NavContentHash(g, {}));
  NavGeometry moved = g;
  moved.vertices[0].x += 0.01f;
  EXPECT_NE(NavContentHash(moved, {}), NavContentHash(g, {}));
}

TEST(NavMeshBuild, BadGeometryIsRefusedWithAMessage) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  NavGeometry wall;
  wall.AddBox(Mat4(1), {0, 5, 0}, {10, 10, 0.1f});  // a thin upright slab
  NavGeometry ceiling;  // faces down only
  // In this winding the edges (10, 0, 0) and (0, 0, 10) have the cross product (0, -100, 0), so
  // the normal points down.
  ceiling.vertices = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}};
  ceiling.indices = {0, 1, 2};
  NavGeometry line;
  line.vertices = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}};
  line.indices = {0, 1, 2};
  NavGeometry badIndex = Floor();
  badIndex.indices.back() = 999;
  NavGeometry badCount = Floor();
  badCount.indices.pop_back();
  NavGeometry nanVertex = Floor();
  nanVertex.vertices[3].y = nan;
  NavGeometry tiny;  // narrower than the agent
  tiny.AddBox(Mat4(1), {0, -0.5f, 0}, {0.4f, 1, 0.4f});
  struct Case {
    const char* name;
    NavGeometry geometry;
    const char* message;
  };
  const Case cases[] = {
      {"empty", NavGeometry{}, "empty"},
      {"index past the vertices", badIndex, "past its"},
      {"index count", badCount, "multiple of 3"},
      {"NaN vertex", nanVertex, "non-finite"},
      {"no horizontal extent", line, "degenerate"},
      {"only a wall", wall, "no walkable surface"},
      {"floor facing down", ceiling, "no walkable surface"},
      {"narrower than the agent", tiny, "no walkable surface"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = BuildNavMesh(c.geometry, {});
    // ASSERT leaves the whole test if a build succeeds, because the next line needs an error to
    // read.
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find(c.message), std::string::npos) << r.error();
  }
  NavAgentSettings bad;
  bad.radius = -1;
  // The floor is good geometry, so the refusal has to come from the settings.
  auto r = BuildNavMesh(Floor(), bad);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("radius"), std::string::npos);
}

TEST(NavAgentSettingsFile, ParsesAndNamesBadFields) {
  auto ok = NavAgentSettings::Parse(R"({"radius": 0.4, "height": 1.8, "maxSlope": 30})", "nav/agent.json");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_FLOAT_EQ(ok->radius, 0.4f);
  EXPECT_FLOAT_EQ(ok->maxSlope, 30);
  // A field the JSON leaves out keeps its default.
  EXPECT_FLOAT_EQ(ok->maxClimb, NavAgentSettings{}.maxClimb);
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"[", "expected a JSON object"},
      {R"({"radious": 1})", "unknown field \"radious\""},
      {R"({"radius": "big"})", "\"radius\" must be a number"},
      {R"({"radius": 0})", "radius 0 must be positive"},
      {R"({"maxSlope": 90})", "maxSlope 90"},
      {R"({"cellSize": -0.1})", "cellSize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = NavAgentSettings::Parse(c.text, "nav/agent.json");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("nav/agent.json"), std::string::npos) << r.error();
    EXPECT_NE(r.error().find(c.message), std::string::npos) << r.error();
  }
}

}  // namespace
}  // namespace wyrm
