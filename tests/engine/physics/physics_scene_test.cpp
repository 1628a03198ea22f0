#include "engine/physics/physics_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace wyrm {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

ShapeDesc Box(Vec3 size) {
  ShapeDesc s;
  s.type = ShapeType::Box;
  s.size = size;
  return s;
}
ShapeDesc Sphere(float r) {
  ShapeDesc s;
  s.type = ShapeType::Sphere;
  s.radius = r;
  return s;
}

ColliderId AddStatic(PhysicsScene& ps, ShapeDesc shape, Vec3 pos, int layer = 0, bool trigger = false) {
  ColliderDesc d;
  d.shape = std::move(shape);
  d.position = pos;
  d.layer = layer;
  d.isTrigger = trigger;
  auto r = ps.CreateCollider(d);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? r.value() : ColliderId{};
}

BodyId AddBody(PhysicsScene& ps, ShapeDesc shape, Vec3 pos, float mass = 1, bool kinematic = false, ColliderId* col = nullptr) {
  BodyDesc bd;
  bd.position = pos;
  bd.mass = mass;
  bd.isKinematic = kinematic;
  auto b = ps.CreateBody(bd);
  EXPECT_TRUE(b.ok());
  ColliderDesc cd;
  cd.shape = std::move(shape);
  cd.body = b.value();
  auto c = ps.CreateCollider(cd);
  EXPECT_TRUE(c.ok()) << (c.ok() ? "" : c.error());
  if (col && c.ok()) *col = c.value();
  return b.value();
}

int Count(const std::vector<ContactEvent>& ev, ContactKind k) {
  int n = 0;
  for (auto& e : ev) n += e.kind == k ? 1 : 0;
  return n;
}

// Floor, a trigger, a wall on layer 8, a target behind it, and a box on
// "Ignore Raycast" to the side.
struct RayFixture {
  PhysicsScene ps;
  ColliderId floor, trigger, wall, target, ignored;
  RayFixture() {
    floor = AddStatic(ps, Box({20, 1, 20}), {0, -0.5f, 0});
    trigger = AddStatic(ps, Sphere(0.5f), {0, 1, 3}, 0, true);
    wall = AddStatic(ps, Box({4, 4, 1}), {0, 1, 5}, 8);
    target = AddStatic(ps, Box({1, 1, 1}), {0, 1, 10});
    ignored = AddStatic(ps, Box({1, 1, 1}), {5, 1, 0}, 2);
  }
};

TEST(PhysicsSceneRay, TableOfRaysOnFixture) {
  RayFixture f;
  const uint32_t noLayer8 = ~(1u << 8);
  struct Case {
    const char* name;
    Vec3 origin, dir;
    float maxDistance;
    uint32_t mask;
    QueryTriggers triggers;
    ColliderId RayFixture::*expected;  // null: no hit
    float distance;
    Vec3 normal;
  };
  const Case cases[] = {
      {"trigger first when triggers count", {0, 1, 0}, {0, 0, 1}, 100, kAllLayers, QueryTriggers::Collide, &RayFixture::trigger, 2.5f, {0, 0, -1}},
      {"global setting counts triggers", {0, 1, 0}, {0, 0, 1}, 100, kAllLayers, QueryTriggers::UseGlobal, &RayFixture::trigger, 2.5f, {0, 0, -1}},
      {"wall when triggers ignored", {0, 1, 0}, {0, 0, 1}, 100, kAllLayers, QueryTriggers::Ignore, &RayFixture::wall, 4.5f, {0, 0, -1}},
      {"layer 8 masked out reaches target", {0, 1, 0}, {0, 0, 5}, 100, noLayer8, QueryTriggers::Ignore, &RayFixture::target, 9.5f, {0, 0, -1}},
      {"target beyond max distance", {0, 1, 0}, {0, 0, 1}, 9, noLayer8, QueryTriggers::Ignore, nullptr, 0, {}},
      {"empty mask hits nothing", {0, 1, 0}, {0, 0, 1}, 100, 0, QueryTriggers::Collide, nullptr, 0, {}},
      {"ignore-raycast layer skipped by default mask", {0, 1, 0}, {1, 0, 0}, 100, kDefaultRaycastLayers, QueryTriggers::Ignore, nullptr, 0, {}},
      {"ignore-raycast layer hit when asked", {0, 1, 0}, {1, 0, 0}, 100, kAllLayers, QueryTriggers::Ignore, &RayFixture::ignored, 4.5f, {-1, 0, 0}},
      {"floor straight down", {0, 1, 0}, {0, -1, 0}, 100, kAllLayers, QueryTriggers::Ignore, &RayFixture::floor, 1.f, {0, 1, 0}},
      {"infinite max distance is clamped, not refused", {0, 1, 0}, {0, -1, 0}, kInf, kAllLayers, QueryTriggers::Ignore, &RayFixture::floor, 1.f, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto hit = f.ps.Raycast(c.origin, c.dir, c.maxDistance, c.mask, c.triggers);
    if (!c.expected) {
      EXPECT_FALSE(hit.has_value());
      continue;
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider, f.*c.expected);
    EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
    EXPECT_NEAR(glm::length(hit->point - (c.origin + glm::normalize(c.dir) * c.distance)), 0, 1e-3f);
    EXPECT_NEAR(glm::dot(hit->normal, c.normal), 1, 1e-3f);
  }
}

TEST(PhysicsSceneRay, GlobalSettingOffSkipsTriggers) {
  RayFixture f;
  f.ps.settings().queriesHitTriggers = false;
  auto hit = f.ps.Raycast({0, 1, 0}, {0, 0, 1}, 100, kAllLayers, QueryTriggers::UseGlobal);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, f.wall);
}

TEST(PhysicsSceneRay, RaycastAllIsSortedOneHitPerCollider) {
  RayFixture f;
  std::vector<RayHit> hits;
  f.ps.RaycastAll({0, 1, 0}, {0, 0, 1}, 100, hits, kAllLayers, QueryTriggers::Collide);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].collider, f.trigger);
  EXPECT_EQ(hits[1].collider, f.wall);
  EXPECT_EQ(hits[2].collider, f.target);
  EXPECT_LT(hits[0].distance, hits[1].distance);
  EXPECT_LT(hits[1].distance, hits[2].distance);
}

TEST(PhysicsSceneRay, BadQueriesHitNothing) {
  RayFixture f;
  struct Case {
    const char* name;
    Vec3 origin, dir;
    float dist;
  };
  const Case cases[] = {
      {"NaN origin", {kNaN, 1, 0}, {0, 0, 1}, 100},
      {"infinite origin", {0, kInf, 0}, {0, 0, 1}, 100},
      {"NaN direction", {0, 1, 0}, {0, kNaN, 1}, 100},
      {"infinite direction", {0, 1, 0}, {0, 0, kInf}, 100},
      {"zero direction", {0, 1, 0}, {0, 0, 0}, 100},
      {"negative distance", {0, 1, 0}, {0, 0, 1}, -1},
      {"zero distance", {0, 1, 0}, {0, 0, 1}, 0},
      {"NaN distance", {0, 1, 0}, {0, 0, 1}, kNaN},
  };
  std::vector<RayHit> all;
  std::vector<ColliderId> ids;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(f.ps.Raycast(c.origin, c.dir, c.dist, kAllLayers, QueryTriggers::Collide));
    f.ps.RaycastAll(c.origin, c.dir, c.dist, all, kAllLayers, QueryTriggers::Collide);
    EXPECT_TRUE(all.empty());
    EXPECT_FALSE(f.ps.SphereCast(c.origin, 0.2f, c.dir, c.dist, kAllLayers, QueryTriggers::Collide));
  }
  f.ps.OverlapSphere({kNaN, 0, 0}, 1, ids);
  EXPECT_TRUE(ids.empty());
  f.ps.OverlapSphere({0, 0, 0}, kNaN, ids);
  EXPECT_TRUE(ids.empty());
  f.ps.OverlapSphere({0, 0, 0}, -1, ids);
  EXPECT_TRUE(ids.empty());
  EXPECT_FALSE(f.ps.SphereCast({0, 1, 0}, 0, {0, 0, 1}, 100));
  EXPECT_FALSE(f.ps.SphereCast({0, 1, 0}, kInf, {0, 0, 1}, 100));
  f.ps.SweepTouches({0, 1, 0}, {kNaN, 1, 10}, 0.1f, ids);
  EXPECT_TRUE(ids.empty());
}

TEST(PhysicsSceneQuery, OverlapSphereCastAndSweep) {
  RayFixture f;
  std::vector<ColliderId> ids;
  f.ps.OverlapSphere({0, 1, 3}, 0.1f, ids, kAllLayers, QueryTriggers::Collide);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0], f.trigger);
  f.ps.OverlapSphere({0, 1, 3}, 0.1f, ids, kAllLayers, QueryTriggers::Ignore);
  EXPECT_TRUE(ids.empty());
  // Touches the floor (top at 0) and the wall (front at 4.5).
  f.ps.OverlapSphere({0, 0.2f, 4.2f}, 0.4f, ids, kAllLayers, QueryTriggers::Ignore);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], f.floor);
  EXPECT_EQ(ids[1], f.wall);

  auto hit = f.ps.SphereCast({0, 1, 0}, 0.5f, {0, 0, 1}, 100, kAllLayers, QueryTriggers::Ignore);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, f.wall);
  EXPECT_NEAR(hit->distance, 4.0f, 0.05f);  // sphere surface meets the face at 4.5

  // A particle flying through the trigger and into the wall touches both,
  // and nothing it passes beside.
  f.ps.SweepTouches({0, 1, 0}, {0, 1, 4.6f}, 0.05f, ids, kAllLayers, QueryTriggers::Collide);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], f.trigger);
  EXPECT_EQ(ids[1], f.wall);
  f.ps.SweepTouches({0, 1, 0}, {0, 1, 4.6f}, 0, ids, kAllLayers, QueryTriggers::Ignore);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0], f.wall);
}

TEST(PhysicsSceneShapes, BadShapesAreRefusedWithAMessage) {
  PhysicsScene ps;
  auto body = ps.CreateBody({});
  ASSERT_TRUE(body.ok());
  auto hull = [](std::vector<Vec3> pts) {
    ShapeDesc s;
    s.type = ShapeType::ConvexHull;
    s.points = std::move(pts);
    return s;
  };
  auto mesh = [](std::vector<Vec3> pts, std::vector<uint32_t> idx) {
    ShapeDesc s;
    s.type = ShapeType::TriangleMesh;
    s.points = std::move(pts);
    s.indices = std::move(idx);
    return s;
  };
  ShapeDesc capsuleAxis;
  capsuleAxis.type = ShapeType::Capsule;
  capsuleAxis.axis = 3;
  ShapeDesc capsuleRadius;
  capsuleRadius.type = ShapeType::Capsule;
  capsuleRadius.radius = 0;
  const std::vector<Vec3> quad{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
  struct Case {
    const char* name;
    ColliderDesc desc;
    const char* message;
  };
  auto with = [](ShapeDesc s) {
    ColliderDesc d;
    d.shape = std::move(s);
    return d;
  };
  std::vector<Case> cases{
      {"NaN box size", with(Box({kNaN, 1, 1})), "box size"},
      {"negative box size", with(Box({1, -1, 1})), "box size"},
      {"infinite sphere radius", with(Sphere(kInf)), "sphere radius"},
      {"capsule axis", with(capsuleAxis), "direction"},
      {"capsule radius", with(capsuleRadius), "capsule radius"},
      {"empty hull", with(hull({})), "no points"},
      {"hull of one point", with(hull({{1, 1, 1}, {1, 1, 1}})), "degenerate"},
      {"hull with NaN", with(hull({{0, 0, 0}, {kNaN, 0, 0}})), "non-finite"},
      {"mesh index out of range", with(mesh(quad, {0, 1, 7})), "past its 4 vertices"},
      {"mesh index count", with(mesh(quad, {0, 1})), "multiple of 3"},
      {"mesh of zero-area triangles", with(mesh(quad, {0, 0, 1, 2, 2, 2})), "degenerate"},
      {"mesh with NaN vertex", with(mesh({{0, 0, 0}, {kNaN, 0, 0}, {0, 0, 1}}, {0, 1, 2})), "non-finite"},
  };
  Case bad{"layer 40", with(Box({1, 1, 1})), "layer 40"};
  bad.desc.layer = 40;
  cases.push_back(bad);
  Case pose{"NaN position", with(Box({1, 1, 1})), "pose"};
  pose.desc.position = {kNaN, 0, 0};
  cases.push_back(pose);
  Case zeroQuat{"zero rotation", with(Box({1, 1, 1})), "pose"};
  zeroQuat.desc.rotation = Quat(0, 0, 0, 0);
  cases.push_back(zeroQuat);
  Case scale{"NaN scale", with(Box({1, 1, 1})), "scale"};
  scale.desc.scale = {1, kNaN, 1};
  cases.push_back(scale);
  Case onBody{"mesh on a body", with(mesh(quad, {0, 2, 1})), "convex hull"};
  onBody.desc.body = body.value();
  cases.push_back(onBody);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ps.CreateCollider(c.desc);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find(c.message), std::string::npos) << r.error();
  }
  EXPECT_EQ(ps.colliderCount(), 0u);

  BodyDesc massless;
  massless.mass = 0;
  EXPECT_FALSE(ps.CreateBody(massless).ok());
  BodyDesc nanPose;
  nanPose.position = {0, kNaN, 0};
  EXPECT_FALSE(ps.CreateBody(nanPose).ok());
  // A kinematic body needs no mass.
  massless.isKinematic = true;
  EXPECT_TRUE(ps.CreateBody(massless).ok());

  // A good collider whose shape is then set to a bad one keeps the old shape.
  ColliderId good = AddStatic(ps, Box({1, 1, 1}), {0, 0, 0});
  EXPECT_FALSE(ps.SetColliderShape(good, Box({kNaN, 1, 1}), Vec3(1)).ok());
  EXPECT_TRUE(ps.Raycast({0, 5, 0}, {0, -1, 0}, 10));
  // Degenerate triangles among good ones are dropped, not refused.
  auto mixed = ps.CreateCollider(with(mesh(quad, {0, 0, 1, 0, 2, 1})));
  EXPECT_TRUE(mixed.ok());
}

TEST(PhysicsSceneBodies, SettersRefuseNonFiniteInput) {
  PhysicsScene ps;
  BodyId b = AddBody(ps, Sphere(0.5f), {0, 0, 0});
  EXPECT_FALSE(ps.SetVelocity(b, {kNaN, 0, 0}));
  EXPECT_FALSE(ps.AddForce(b, {0, kInf, 0}, ForceMode::Impulse));
  EXPECT_FALSE(ps.AddTorque(b, {kNaN, 0, 0}));
  EXPECT_FALSE(ps.SetBodyPose(b, {kNaN, 0, 0}, Quat(1, 0, 0, 0)));
  EXPECT_FALSE(ps.SetMass(b, 0));
  EXPECT_FALSE(ps.AddExplosionForce(b, 10, {kNaN, 0, 0}, 5));
  EXPECT_FALSE(ps.SetDrag(b, -1, 0));
  EXPECT_EQ(ps.velocity(b), Vec3(0));
  EXPECT_EQ(ps.bodyPosition(b), Vec3(0));
  // Stale ids are ignored.
  ps.DestroyBody(b);
  EXPECT_FALSE(ps.alive(b));
  EXPECT_FALSE(ps.SetVelocity(b, {1, 0, 0}));
  EXPECT_EQ(ps.bodyPosition(b), Vec3(0));
}

TEST(PhysicsSceneBodies, DroppedBodyLandsOnFloor) {
  for (bool meshFloor : {false, true}) {
    SCOPED_TRACE(meshFloor ? "triangle mesh floor" : "box floor");
    PhysicsScene ps;
    ColliderId floor;
    if (meshFloor) {
      ShapeDesc m;
      m.type = ShapeType::TriangleMesh;
      m.points = {{-10, 0, -10}, {10, 0, -10}, {-10, 0, 10}, {10, 0, 10}};
      m.indices = {0, 2, 1, 1, 2, 3};
      floor = AddStatic(ps, m, {0, 0, 0});
    } else {
      floor = AddStatic(ps, Box({20, 1, 20}), {0, -0.5f, 0});
    }
    ColliderId ball;
    BodyId b = AddBody(ps, Sphere(0.5f), {0, 5, 0}, 1, false, &ball);
    int enters = 0;
    for (int i = 0; i < 200; ++i) {
      ps.Step(0.02f);
      for (auto& e : ps.events())
        if (e.kind == ContactKind::CollisionEnter) {
          ++enters;
          EXPECT_TRUE((e.a == ball && e.b == floor) || (e.a == floor && e.b == ball));
        }
    }
    EXPECT_NEAR(ps.bodyPosition(b).y, 0.5f, 0.06f);
    EXPECT_LT(glm::length(ps.velocity(b)), 0.1f);
    EXPECT_EQ(enters, 1);
  }
}

// A group put away at once: a pile of boxes resting on each other loses most
// of its bodies, then their colliders, within one frame. The ones that stay
// rest on where they lay, a box whose body went stays solid where the body
// left it (even reshaped before the next step), and the removed ones are met
// by nothing, with their exits heard.
TEST(PhysicsSceneBodies, APileRemovedAtOnceLeavesTheRestStandingOnWhatStays) {
  PhysicsScene ps;
  AddStatic(ps, Box({20, 1, 20}), {0, -0.5f, 0});
  constexpr int kStacks = 4, kHigh = 3;
  BodyId box[kStacks][kHigh];
  ColliderId col[kStacks][kHigh];
  for (int s = 0; s < kStacks; ++s)
    for (int h = 0; h < kHigh; ++h) box[s][h] = AddBody(ps, Box(Vec3(1)), {s * 3.f, 0.5f + h, 0}, 1, false, &col[s][h]);
  for (int i = 0; i < 100; ++i) ps.Step(0.02f);
  // Stacks 0 and 1 go whole; stack 2 keeps its bottom box as a bare
  // collider, reshaped to a slab before the step; stack 3 stays.
  for (int s = 0; s < 3; ++s)
    for (int h = 0; h < kHigh; ++h) ps.DestroyBody(box[s][h]);
  for (int s = 0; s < 3; ++s)
    for (int h = 0; h < kHigh; ++h)
      if (s < 2 || h > 0) ps.DestroyCollider(col[s][h]);
  ASSERT_TRUE(ps.SetColliderShape(col[2][0], Box({1, 2, 1}), Vec3(1)).ok());
  auto hit = ps.Raycast({0, 10, 0}, {0, -1, 0}, 20);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.y, 0, 1e-3f) << "stack 0 is gone: the ray meets the floor";
  hit = ps.Raycast({6, 10, 0}, {0, -1, 0}, 20);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, col[2][0]);
  EXPECT_EQ(hit->body, BodyId{});
  EXPECT_NEAR(hit->point.y, 1.5f, 1e-3f) << "the slab stands where the box lay, 2 high";
  ps.Step(0.02f);
  int exits = 0;
  for (auto& e : ps.events()) exits += e.kind == ContactKind::CollisionExit;
  EXPECT_EQ(exits, 9) << "each contact of a removed box is heard ending";
  // A ball dropped on the slab lands on it; one dropped where stack 0 was
  // lands on the floor; stack 3 still stands.
  BodyId onSlab = AddBody(ps, Sphere(0.25f), {6, 4, 0});
  BodyId onFloor = AddBody(ps, Sphere(0.25f), {0, 4, 0});
  for (int i = 0; i < 150; ++i) ps.Step(0.02f);
  EXPECT_NEAR(ps.bodyPosition(onSlab).y, 1.75f, 0.06f);
  EXPECT_NEAR(ps.bodyPosition(onFloor).y, 0.25f, 0.06f);
  for (int h = 0; h < kHigh; ++h) EXPECT_NEAR(ps.bodyPosition(box[3][h]).y, 0.5f + h, 0.05f);
  EXPECT_EQ(ps.bodyCount(), size_t(kHigh + 2));
}

// A body that has landed stops costing steps soon after, not seconds later,
// and stays where it lay; a push wakes it.
TEST(PhysicsSceneBodies, ALandedBodySleepsSoonAndWakesWhenPushed) {
  PhysicsScene ps;
  AddStatic(ps, Box({20, 1, 20}), {0, -0.5f, 0});
  BodyId b = AddBody(ps, Box({0.5f, 0.5f, 0.5f}), {0, 1, 0});
  int landed = -1, asleep = -1;
  for (int i = 0; i < 200 && asleep < 0; ++i) {
    ps.Step(0.02f);
    if (landed < 0 && ps.bodyPosition(b).y < 0.26f) landed = i;
    if (ps.isSleeping(b)) asleep = i;
  }
  ASSERT_GE(landed, 0);
  ASSERT_GE(asleep, 0) << "a box at rest on the floor goes to sleep";
  EXPECT_LT((asleep - landed) * 0.02f, 1.f) << "within a second of landing";
  const Vec3 rest = ps.bodyPosition(b);
  EXPECT_NEAR(rest.y, 0.25f, 0.03f);
  for (int i = 0; i < 20; ++i) ps.Step(0.02f);
  EXPECT_EQ(ps.bodyPosition(b), rest);
  ASSERT_TRUE(ps.AddForce(b, {0, 0, 3}, ForceMode::VelocityChange));
  EXPECT_FALSE(ps.isSleeping(b));
  ps.Step(0.02f);
  EXPECT_GT(ps.bodyPosition(b).z, rest.z);
}

// A body asleep on a floor that never moved still rests on it (no exit),
// and a wall moved onto it still meets it.
TEST(PhysicsSceneBodies, ABodyAsleepOnTheFloorKeepsItsContactAndAMovedWallMeetsIt) {
  PhysicsScene ps;
  ColliderId floor = AddStatic(ps, Box({20, 1, 20}), {0, -0.5f, 0});
  ColliderId wall = AddStatic(ps, Box({1, 2, 4}), {3, 1, 0});
  ColliderId box;
  BodyId b = AddBody(ps, Box(Vec3(0.5f)), {0, 1, 0}, 1, false, &box);
  auto count = [&](ContactKind kind, ColliderId other) {
    int n = 0;
    for (const ContactEvent& e : ps.events())
      n += e.kind == kind && ((e.a == box && e.b == other) || (e.a == other && e.b == box));
    return n;
  };
  int steps = 0;
  while (!ps.isSleeping(b) && steps++ < 200) ps.Step(0.02f);
  ASSERT_TRUE(ps.isSleeping(b));
  int exits = 0;
  for (int step = 0; step < 50; ++step) {
    ps.Step(0.02f);
    exits += count(ContactKind::CollisionExit, floor);
  }
  EXPECT_EQ(exits, 0) << "asleep, it still lies on the floor";
  EXPECT_NEAR(ps.bodyPosition(b).y, 0.25f, 0.03f);
  ASSERT_TRUE(ps.SetColliderPose(wall, {0.6f, 1, 0}, Quat(1, 0, 0, 0)));
  ps.Step(0.02f);
  EXPECT_EQ(count(ContactKind::CollisionEnter, wall), 1) << "a wall moved onto a sleeping body meets it";
}

// Dropped gear on a layer set apart from the limbs and from itself falls
// through both onto the floor; turned back on, the two layers meet again.
TEST(PhysicsSceneBodies, LayersSetApartPassThroughEachOtherButNotTheFloor) {
  PhysicsScene ps;
  AddStatic(ps, Box({20, 1, 20}), {0, -0.5f, 0});
  auto onLayer = [&](Vec3 pos, int layer) {
    BodyDesc bd;
    bd.position = pos;
    BodyId b = ps.CreateBody(bd).value();
    ColliderDesc cd;
    cd.shape = Box({1, 1, 1});
    cd.body = b;
    cd.layer = layer;
    EXPECT_TRUE(ps.CreateCollider(cd).ok());
    return b;
  };
  BodyId limb = onLayer({0, 0.5f, 0}, 8);
  BodyId gear = onLayer({0, 2, 0}, 9);
  BodyId gear2 = onLayer({0, 3.5f, 0}, 9);
  BodyId other = onLayer({5, 0.5f, 0}, 0);
  BodyId onOther = onLayer({5, 2, 0}, 9);
  ps.SetLayerCollision(9, 8, false);
  ps.SetLayerCollision(9, 9, false);
  EXPECT_FALSE(ps.layersCollide(8, 9));
  EXPECT_FALSE(ps.layersCollide(9, 9));
  EXPECT_TRUE(ps.layersCollide(9, 0));
  EXPECT_TRUE(ps.layersCollide(8, 8));
  EXPECT_TRUE(ps.layersCollide(40, 9)) << "outside 0..31: no rule";
  for (int i = 0; i < 150; ++i) ps.Step(0.02f);
  EXPECT_NEAR(ps.bodyPosition(limb).y, 0.5f, 0.05f);
  EXPECT_NEAR(ps.bodyPosition(gear).y, 0.5f, 0.05f) << "through the limb, onto the floor";
  EXPECT_NEAR(ps.bodyPosition(gear2).y, 0.5f, 0.05f) << "through both";
  EXPECT_NEAR(ps.bodyPosition(onOther).y, 1.5f, 0.05f) << "layer 0 still stops it";
  EXPECT_NEAR(ps.bodyPosition(other).y, 0.5f, 0.05f);
  // Back on while they overlap: they push apart.
  ps.SetLayerCollision(8, 9, true);
  EXPECT_TRUE(ps.layersCollide(9, 8));
  ps.WakeUp(gear);
  for (int i = 0; i < 100; ++i) ps.Step(0.02f);
  EXPECT_GT(glm::length(ps.bodyPosition(gear) - ps.bodyPosition(limb)), 0.9f);
}

TEST(PhysicsSceneBodies, FallTimeMatchesGravityAtFixedStep) {
  PhysicsScene ps;
  BodyId b = AddBody(ps, Sphere(0.5f), {0, 100, 0});
  for (int i = 0; i < 50; ++i) ps.Step(0.02f);  // one second
  // Semi-implicit Euler: v = g t, y drops by g t^2 / 2 plus one step's worth.
  EXPECT_NEAR(ps.velocity(b).y, -9.81f, 0.01f);
  EXPECT_NEAR(ps.bodyPosition(b).y, 100 - 0.5f * 9.81f - 0.5f * 9.81f * 0.02f, 0.02f);
}

TEST(PhysicsSceneBodies, ExplosionPushesBodiesAway) {
  PhysicsScene ps;
  ps.SetGravity(Vec3(0));
  const Vec3 center{0, 0, 0};
  const Vec3 positions[] = {{2, 0, 0}, {-2, 0, 0}, {0, 0, 3}, {0, 2, -2}, {8, 0, 0}};
  std::vector<BodyId> bodies;
  for (Vec3 p : positions) bodies.push_back(AddBody(ps, Sphere(0.25f), p));
  for (BodyId b : bodies) ASSERT_TRUE(ps.AddExplosionForce(b, 10, center, 5, 0, ForceMode::Impulse));
  for (size_t i = 0; i < 4; ++i) {
    Vec3 v = ps.velocity(bodies[i]);
    EXPECT_GT(glm::dot(glm::normalize(v), glm::normalize(positions[i] - center)), 0.999f) << i;
  }
  // Nearer bodies fly faster; one beyond the radius does not move.
  EXPECT_GT(glm::length(ps.velocity(bodies[0])), glm::length(ps.velocity(bodies[2])));
  EXPECT_NEAR(glm::length(ps.velocity(bodies[0])), 10 * (1 - 2.f / 5), 1e-3f);
  EXPECT_EQ(ps.velocity(bodies[4]), Vec3(0));
  // The upward modifier lifts a body level with the centre.
  BodyId side = AddBody(ps, Sphere(0.25f), {3, 0, 0});
  ps.AddExplosionForce(side, 10, center, 5, 1, ForceMode::Impulse);
  EXPECT_GT(ps.velocity(side).y, 0.1f);
  ps.Step(0.02f);
  EXPECT_GT(ps.bodyPosition(bodies[0]).x, 2);
}

TEST(PhysicsSceneBodies, KinematicFollowsPoseAndTurnsDynamic) {
  PhysicsScene ps;
  AddStatic(ps, Box({20, 1, 20}), {0, -0.5f, 0});
  BodyId b = AddBody(ps, Box({0.5f, 0.5f, 0.5f}), {0, 3, 0}, 2, true);
  for (int i = 0; i < 20; ++i) ps.Step(0.02f);
  EXPECT_FLOAT_EQ(ps.bodyPosition(b).y, 3);
  ASSERT_TRUE(ps.SetBodyPose(b, {1, 3, 0}, Quat(1, 0, 0, 0)));
  ps.Step(0.02f);
  EXPECT_FLOAT_EQ(ps.bodyPosition(b).x, 1);
  // The rag-doll switch: dynamic and pushed in the same breath.
  ps.SetKinematic(b, false);
  ASSERT_TRUE(ps.AddForce(b, {10, 0, 0}, ForceMode::Impulse));
  EXPECT_NEAR(ps.velocity(b).x, 5, 1e-4f);
  for (int i = 0; i < 100; ++i) ps.Step(0.02f);
  EXPECT_LT(ps.bodyPosition(b).y, 0.5f);
  EXPECT_GT(ps.bodyPosition(b).x, 1.5f);
  ps.SetKinematic(b, true);
  Vec3 p = ps.bodyPosition(b);
  ps.Step(0.02f);
  EXPECT_EQ(ps.bodyPosition(b), p);
}

TEST(PhysicsSceneBodies, DragGravitySleepAndForceModes) {
  PhysicsScene ps;
  BodyId b = AddBody(ps, Sphere(0.5f), {0, 0, 0}, 2);
  ps.SetUseGravity(b, false);
  ASSERT_TRUE(ps.SetDrag(b, 5, 0));
  ps.SetVelocity(b, {10, 0, 0});
  ps.Step(0.02f);
  EXPECT_NEAR(ps.velocity(b).x, 10 / (1 + 5 * 0.02f), 1e-3f);
  EXPECT_NEAR(ps.velocity(b).y, 0, 1e-6f);

  ps.SetDrag(b, 0, 0);
  ps.SetVelocity(b, {0, 0, 0});
  struct Case {
    ForceMode mode;
    float expected;  // x velocity after one step of a push of 10 on mass 2
  };
  for (Case c : {Case{ForceMode::Impulse, 5}, Case{ForceMode::VelocityChange, 10}, Case{ForceMode::Force, 10 * 0.02f / 2},
                 Case{ForceMode::Acceleration, 10 * 0.02f}}) {
    ps.SetVelocity(b, {0, 0, 0});
    ps.AddForce(b, {10, 0, 0}, c.mode);
    ps.Step(0.02f);
    EXPECT_NEAR(ps.velocity(b).x, c.expected, 1e-4f) << int(c.mode);
  }
  ps.Sleep(b);
  EXPECT_TRUE(ps.isSleeping(b));
  Vec3 p = ps.bodyPosition(b);
  ps.Step(0.02f);
  EXPECT_EQ(ps.bodyPosition(b), p);
  ps.WakeUp(b);
  EXPECT_FALSE(ps.isSleeping(b));
}

// A skeleton of bare kinematic limbs with one let go and a dynamic body made
// after it: only the bodies that can move are stepped and reported, in slot
// order whatever order they joined the world in.
TEST(PhysicsSceneBodies, AStepReportsTheMovingBodiesInSlotOrderAndNoAnimatedLimb) {
  PhysicsScene ps;
  BodyDesc limb;
  limb.isKinematic = true;
  std::vector<BodyId> limbs;
  for (int i = 0; i < 4; ++i) {
    limb.position = Vec3(static_cast<float>(i), 5, 0);
    limbs.push_back(ps.CreateBody(limb).value());
  }
  BodyId thrown = AddBody(ps, Sphere(0.5f), {10, 5, 0});
  BodyId gone = AddBody(ps, Sphere(0.5f), {20, 5, 0});
  ps.SetKinematic(limbs[2], false);  // joins the world after `thrown`, from a lower slot
  ps.DestroyBody(gone);
  for (BodyId b : {limbs[2], thrown}) {
    ps.SetUseGravity(b, false);
    ASSERT_TRUE(ps.SetDrag(b, 5, 0));
    ps.SetVelocity(b, {10, 0, 0});
  }
  ps.Step(0.02f);
  ASSERT_EQ(ps.movedBodies(), (std::vector<BodyId>{limbs[2], thrown}));
  for (BodyId b : {limbs[2], thrown}) EXPECT_NEAR(ps.velocity(b).x, 10 / (1 + 5 * 0.02f), 1e-3f);
  for (int i : {0, 1, 3}) EXPECT_EQ(ps.bodyPosition(limbs[static_cast<size_t>(i)]), Vec3(static_cast<float>(i), 5, 0));
}

// A trigger volume and a static collider moved through it.
TEST(PhysicsSceneTriggers, EnterStayExitAlreadyInsideAndRemoval) {
  PhysicsScene ps;
  ColliderId trig = AddStatic(ps, Box({2, 2, 2}), {0, 0, 0}, 0, true);
  ColliderId mover = AddStatic(ps, Sphere(0.25f), {5, 0, 0});
  ps.Step(0.02f);
  EXPECT_TRUE(ps.events().empty());

  ps.SetColliderPose(mover, {0.5f, 0, 0}, Quat(1, 0, 0, 0));
  ps.Step(0.02f);
  ASSERT_EQ(ps.events().size(), 1u);
  EXPECT_EQ(ps.events()[0].kind, ContactKind::TriggerEnter);
  EXPECT_EQ(ps.events()[0].a, trig);
  EXPECT_EQ(ps.events()[0].b, mover);
  ps.Step(0.02f);
  ASSERT_EQ(ps.events().size(), 1u);
  EXPECT_EQ(ps.events()[0].kind, ContactKind::TriggerStay);

  ps.SetColliderPose(mover, {5, 0, 0}, Quat(1, 0, 0, 0));
  ps.Step(0.02f);
  ASSERT_EQ(ps.events().size(), 1u);
  EXPECT_EQ(ps.events()[0].kind, ContactKind::TriggerExit);

  // A trigger switched on around a collider already inside it reports an
  // enter on the next step, as does a collider created inside.
  ps.SetColliderPose(mover, {0, 0, 0}, Quat(1, 0, 0, 0));
  ps.SetColliderEnabled(trig, false);
  ps.Step(0.02f);
  EXPECT_TRUE(ps.events().empty());
  ps.SetColliderEnabled(trig, true);
  ps.Step(0.02f);
  EXPECT_EQ(Count(ps.events(), ContactKind::TriggerEnter), 1);
  ColliderId late = AddStatic(ps, Sphere(0.25f), {0, 0.5f, 0});
  ps.Step(0.02f);
  EXPECT_EQ(Count(ps.events(), ContactKind::TriggerEnter), 1);
  EXPECT_EQ(Count(ps.events(), ContactKind::TriggerStay), 1);

  // Removing either side queues exits at once.
  ps.DestroyCollider(late);
  std::vector<ContactEvent> pending;
  ps.TakePendingEvents(pending);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].kind, ContactKind::TriggerExit);
  EXPECT_EQ(pending[0].b, late);
  ps.SetColliderEnabled(trig, false);
  pending.clear();
  ps.TakePendingEvents(pending);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].b, mover);
  // Not handed over: they lead the next step's events instead.
  ps.SetColliderEnabled(trig, true);
  ps.Step(0.02f);
  ps.DestroyCollider(mover);
  ps.Step(0.02f);
  ASSERT_EQ(ps.events().size(), 1u);
  EXPECT_EQ(ps.events()[0].kind, ContactKind::TriggerExit);
}

TEST(PhysicsSceneTriggers, FallingBodyEntersTriggerAndTriggerIgnoresItsOwnBody) {
  PhysicsScene ps;
  ColliderId trig = AddStatic(ps, Box({4, 1, 4}), {0, 2, 0}, 0, true);
  ColliderId ball;
  BodyId b = AddBody(ps, Sphere(0.25f), {0, 5, 0}, 1, false, &ball);
  // A trigger riding on the body reports others, never the body itself.
  ColliderDesc rider;
  rider.shape = Sphere(1);
  rider.body = b;
  rider.isTrigger = true;
  rider.position = {0, 5, 0};
  auto r = ps.CreateCollider(rider);
  ASSERT_TRUE(r.ok());
  std::vector<ContactKind> seen;
  for (int i = 0; i < 80; ++i) {
    ps.Step(0.02f);
    for (auto& e : ps.events()) {
      EXPECT_FALSE(e.a == r.value() && e.b == ball);
      if (e.a == trig && e.b == ball && e.kind != ContactKind::TriggerStay) seen.push_back(e.kind);
    }
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], ContactKind::TriggerEnter);
  EXPECT_EQ(seen[1], ContactKind::TriggerExit);
}

TEST(PhysicsSceneBodies, CompoundChildrenKeepTheirLayersAndColliders) {
  PhysicsScene ps;
  ps.SetGravity(Vec3(0));
  auto b = ps.CreateBody({});
  ASSERT_TRUE(b.ok());
  ColliderDesc near;
  near.shape = Box({1, 1, 1});
  near.body = b.value();
  near.position = {0, 0, 2};
  near.layer = 8;
  ColliderDesc far = near;
  far.position = {0, 0, 4};
  far.layer = 0;
  auto cn = ps.CreateCollider(near), cf = ps.CreateCollider(far);
  ASSERT_TRUE(cn.ok() && cf.ok());
  auto hit = ps.Raycast({0, 0, 0}, {0, 0, 1}, 10, kAllLayers);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, cn.value());
  EXPECT_EQ(hit->body, b.value());
  hit = ps.Raycast({0, 0, 0}, {0, 0, 1}, 10, ~(1u << 8));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, cf.value());
  EXPECT_NEAR(hit->distance, 3.5f, 1e-3f);
  // Disabling a child takes it out of the body's shape.
  ps.SetColliderEnabled(cn.value(), false);
  hit = ps.Raycast({0, 0, 0}, {0, 0, 1}, 10, kAllLayers);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, cf.value());
  // Destroying the body leaves its colliders where it was.
  ps.SetBodyPose(b.value(), {10, 0, 0}, Quat(1, 0, 0, 0));
  ps.DestroyBody(b.value());
  hit = ps.Raycast({10, 0, 0}, {0, 0, 1}, 10, kAllLayers);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, cf.value());
  EXPECT_EQ(ps.colliderBody(cf.value()), BodyId{});
}

// A chain of three boxes hanging along -y, each jointed at its top to the
// one above; the top one is held by `top` (or stays free).
struct Chain {
  PhysicsScene ps;
  BodyId links[3];
  JointId joints[3];
  explicit Chain(JointType type) {
    for (int i = 0; i < 3; ++i) {
      links[i] = AddBody(ps, Box({0.2f, 0.5f, 0.2f}), {0, -0.25f - 0.5f * i, 0}, 4);
      ps.SetDrag(links[i], 0, 0.8f);  // as a soldier's limbs
    }
    for (int i = 1; i < 3; ++i) {
      JointDesc d;
      d.type = type;
      d.a = links[i];
      d.b = links[i - 1];
      d.positionA = {0, 0.25f, 0};
      d.positionB = {0, -0.25f, 0};
      // Cones twist about x, hinges turn about z: both along the chain's side.
      d.rotationA = d.rotationB = type == JointType::Cone ? glm::angleAxis(kPi / 2, Vec3(0, 0, 1)) : Quat(1, 0, 0, 0);
      d.lowerLimit = -60;
      d.upperLimit = 60;
      auto r = ps.CreateJoint(d);
      EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
      joints[i] = r.ok() ? r.value() : JointId{};
    }
  }
  float WorstGap() const {
    float worst = 0;
    for (int i = 1; i < 3; ++i) {
      auto [a, b] = ps.jointAnchors(joints[i]);
      worst = std::max(worst, glm::length(a - b));
    }
    return worst;
  }
};

TEST(PhysicsSceneJoints, AThrownChainStaysTogetherAndFallsAsOne) {
  for (JointType type : {JointType::Cone, JointType::Hinge}) {
    SCOPED_TRACE(type == JointType::Cone ? "cone" : "hinge");
    Chain c(type);
    // A hard push on the top link alone, as a blast gives a ragdoll's pelvis.
    ASSERT_TRUE(c.ps.AddForce(c.links[0], {0, 50, 150}, ForceMode::Impulse));
    float worst = 0, settled = 0;
    for (int step = 0; step < 100; ++step) {
      c.ps.Step(0.02f);
      worst = std::max(worst, c.WorstGap());
      if (step >= 10) settled = std::max(settled, c.WorstGap());
    }
    EXPECT_LT(worst, 0.3f) << "the push stretches a joint for a step or two, never apart";
    // Spinning links stretch a little at 50 steps a second; a quarter of a
    // link's length is still one limb, where unjointed links fly apart.
    EXPECT_LT(settled, 0.125f) << "a fifth of a second later every link is back at its joint";
    const Vec3 top = c.ps.bodyPosition(c.links[0]), bottom = c.ps.bodyPosition(c.links[2]);
    EXPECT_GT(c.ps.bodyPosition(c.links[2]).z, 10.f) << "the last link was pulled along";
    EXPECT_LT(glm::length(top - bottom), 1.1f) << "two links' length apart at most";
  }
}

TEST(PhysicsSceneJoints, AnAnimatedSkeletonLetGoFallsHeldTogether) {
  // A living soldier's limbs: animated bodies with nothing on them, jointed,
  // posed every step; then the ragdoll's release, link by link.
  PhysicsScene ps;
  AddStatic(ps, Box({40, 1, 40}), {0, -0.5f, 0});
  BodyId links[3];
  for (int i = 0; i < 3; ++i) {
    BodyDesc bd;
    bd.position = {0, 2.75f - 0.5f * i, 0};
    bd.mass = 4;
    bd.isKinematic = true;
    links[i] = ps.CreateBody(bd).value();
  }
  JointId joints[2];
  for (int i = 1; i < 3; ++i) {
    JointDesc d;
    d.a = links[i];
    d.b = links[i - 1];
    d.positionA = {0, 0.25f, 0};
    d.positionB = {0, -0.25f, 0};
    d.rotationA = d.rotationB = glm::angleAxis(kPi / 2, Vec3(0, 0, 1));
    joints[i - 1] = ps.CreateJoint(d).value();
  }
  for (int step = 0; step < 10; ++step) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ps.SetBodyPose(links[i], {0.1f * step, 2.75f - 0.5f * i, 0}, Quat(1, 0, 0, 0)));
    ps.Step(0.02f);
  }
  EXPECT_FLOAT_EQ(ps.bodyPosition(links[2]).x, 0.9f) << "an animated body is where it was posed";
  for (BodyId b : links) {
    ColliderDesc cd;
    cd.shape = Box({0.2f, 0.5f, 0.2f});
    cd.body = b;
    ASSERT_TRUE(ps.CreateCollider(cd).ok());
    ps.SetKinematic(b, false);
  }
  ASSERT_TRUE(ps.AddForce(links[0], {0, 0, 120}, ForceMode::Impulse));
  float settled = 0;
  for (int step = 0; step < 100; ++step) {
    ps.Step(0.02f);
    if (step >= 10)
      for (JointId j : joints) {
        auto [a, b] = ps.jointAnchors(j);
        settled = std::max(settled, glm::length(a - b));
      }
  }
  EXPECT_LT(settled, 0.125f) << "the joints made while animated hold the released links";
  EXPECT_GT(ps.bodyPosition(links[2]).z, 3.f) << "the last link was pulled along";
  EXPECT_LT(ps.bodyPosition(links[2]).y, 1.f) << "and fell";
}

TEST(PhysicsSceneJoints, AHingeKeepsItsLimitsAndOneAxis) {
  Chain c(JointType::Hinge);
  // Spin the last link hard about the hinge axis (z) and across it (x).
  c.ps.SetGravity(Vec3(0));
  ASSERT_TRUE(c.ps.SetAngularVelocity(c.links[2], {20, 0, 40}));
  for (int step = 0; step < 50; ++step) c.ps.Step(0.02f);
  const Quat rel = glm::inverse(c.ps.bodyRotation(c.links[1])) * c.ps.bodyRotation(c.links[2]);
  const Vec3 down = rel * Vec3(0, -1, 0);
  const float angle = std::atan2(down.x, -down.y) * kRad2Deg;
  EXPECT_LE(std::fabs(angle), 65.f) << "within the 60 degree limit, a little slack";
  EXPECT_NEAR(down.z, 0.f, 0.05f) << "no turn out of the hinge's plane";
}

TEST(PhysicsSceneJoints, DestroyingABodyTakesItsJointsAndTheRestStepsOn) {
  Chain c(JointType::Cone);
  ASSERT_EQ(c.ps.jointCount(), 2u);
  c.ps.AddForce(c.links[0], {0, 0, 200}, ForceMode::Impulse);
  for (int step = 0; step < 5; ++step) c.ps.Step(0.02f);
  c.ps.DestroyBody(c.links[1]);  // the middle: both joints hold it
  EXPECT_EQ(c.ps.jointCount(), 0u);
  EXPECT_FALSE(c.ps.alive(c.joints[1]));
  EXPECT_FALSE(c.ps.alive(c.joints[2]));
  c.ps.DestroyJoint(c.joints[1]);  // already gone: nothing happens
  // Nothing holds the last link now: only gravity changes its velocity.
  const Vec3 before = c.ps.velocity(c.links[2]);
  for (int step = 0; step < 10; ++step) c.ps.Step(0.02f);
  const Vec3 after = c.ps.velocity(c.links[2]);
  EXPECT_NEAR(after.y - before.y, -9.81f * 0.2f, 1e-3f);
  EXPECT_NEAR(after.z, before.z, 1e-3f);
}

// A ragdoll's limbs: A jointed to B, B to C, and C lying half inside A.
// Bodies joined through joints that keep collision off are one group that
// never meets itself (the limbs of one ragdoll); a joint letting its two
// bodies collide does not join them, and a group split in two meets itself
// again from the next step, even where nothing moves.
TEST(PhysicsSceneJoints, AJointedGroupPassesThroughItselfButMeetsTheRest) {
  struct Case {
    const char* what;
    bool abCollide;  // the A-B joint lets its bodies collide
    bool split;      // the B-C joint is taken away after a few steps
    bool meet;       // A and C meet in the end
  } cases[] = {
      {"one group", false, false, false},
      {"a joint that collides joins nothing", true, false, true},
      {"a group split in two", false, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    PhysicsScene ps;
    ps.SetGravity(Vec3(0));
    ColliderId ca, cc, cd;
    BodyId a = AddBody(ps, Box(Vec3(0.5f)), {0, 0, 0}, 1, false, &ca);
    BodyId b = AddBody(ps, Box(Vec3(0.5f)), {1, 0, 0});
    BodyId c = AddBody(ps, Box(Vec3(0.5f)), {0.2f, 0, 0.2f}, 1, false, &cc);
    // Not jointed to any of them, and half inside A only.
    AddBody(ps, Box(Vec3(0.5f)), {0, 0, -0.4f}, 1, false, &cd);
    JointDesc ab{.a = a, .b = b, .positionA = {0.5f, 0, 0}, .positionB = {-0.5f, 0, 0}, .collideConnected = k.abCollide};
    JointDesc bc{.a = c, .b = b, .positionA = {0.4f, 0, -0.1f}, .positionB = {-0.4f, 0, 0.1f}};
    ASSERT_TRUE(ps.CreateJoint(ab).ok());
    auto joint = ps.CreateJoint(bc);
    ASSERT_TRUE(joint.ok());
    auto meets = [&](ColliderId x, ColliderId y) {
      for (const ContactEvent& e : ps.events())
        if (e.kind == ContactKind::CollisionEnter && ((e.a == x && e.b == y) || (e.a == y && e.b == x))) return true;
      return false;
    };
    bool metA = false, metD = false;
    for (int step = 0; step < 5; ++step) {
      ps.Step(0.02f);
      metA |= meets(ca, cc);
      metD |= meets(ca, cd);
    }
    EXPECT_TRUE(metD) << "a body outside the group meets it";
    if (k.split) {
      EXPECT_FALSE(metA);
      ps.DestroyJoint(joint.value());
      ps.Step(0.02f);
      metA = meets(ca, cc);
    }
    EXPECT_EQ(metA, k.meet);
  }
}

TEST(PhysicsSceneJoints, BadJointsAreRefusedAndNothingIsMade) {
  PhysicsScene ps;
  BodyId a = AddBody(ps, Box(Vec3(1)), {0, 0, 0}), b = AddBody(ps, Box(Vec3(1)), {0, 2, 0});
  BodyId gone = AddBody(ps, Box(Vec3(1)), {0, 4, 0});
  ps.DestroyBody(gone);
  struct Case {
    const char* what;
    JointDesc desc;
  } cases[] = {
      {"same body", {.a = a, .b = a}},
      {"gone body", {.a = a, .b = gone}},
      {"no body", {.b = b}},
      {"swing past 180", {.a = a, .b = b, .swingLimit = 200}},
      {"negative twist", {.a = a, .b = b, .twistLimit = -1}},
      {"hinge limits crossed", {.type = JointType::Hinge, .a = a, .b = b, .lowerLimit = 30, .upperLimit = -30}},
      {"non-finite frame", {.a = a, .b = b, .positionA = Vec3(kNaN)}},
      {"collapsed rotation", {.a = a, .b = b, .rotationB = Quat(0, 0, 0, 0)}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto r = ps.CreateJoint(k.desc);
    EXPECT_FALSE(r.ok());
  }
  EXPECT_EQ(ps.jointCount(), 0u);
  // Held to the world, a body hangs where its joint was made.
  JointDesc hang;
  hang.a = b;
  hang.positionA = {0, 0.5f, 0};
  auto r = ps.CreateJoint(hang);
  ASSERT_TRUE(r.ok()) << r.error();
  for (int step = 0; step < 50; ++step) ps.Step(0.02f);
  auto [onBody, inWorld] = ps.jointAnchors(r.value());
  EXPECT_LT(glm::length(onBody - Vec3(0, 2.5f, 0)), 0.05f);
  EXPECT_LT(glm::length(inWorld - Vec3(0, 2.5f, 0)), 1e-4f);
}

}  // namespace
}  // namespace wyrm
