/*
 * Steps ParticleSim by hand and checks the counts, positions, sizes and colours that result. After
 * Play, Simulate emits by rate and bursts as time passes; Emit adds particles at once, playing or
 * not. Both Simulate and Emit take the emitter's matrix, which matters for where world-space
 * particles are born and for which way gravity points in local space. Seeds are fixed, and ranges
 * are often narrowed to one value, so the expected numbers can be worked out. Collisions are asked
 * of a query object handed to Simulate.
 */
#include "engine/render/particle_sim.h"

#include <gtest/gtest.h>

namespace wyrm {
namespace {

const Mat4 kIdentity(1.f);

// The lifetime range has equal ends, so particles die at a known age. Settings not named here keep
// their defaults.
ParticleSim Make(float rate, float lifetime, bool looping = true, float duration = 5.f) {
  ParticleSim p(42);
  p.settings.rateOverTime = rate;
  p.settings.startLifetime = {lifetime, lifetime};
  p.settings.looping = looping;
  p.settings.duration = duration;
  return p;
}

void Advance(ParticleSim& p, float seconds, float dt = 1.f / 60.f, const Mat4& m = kIdentity) {
  // Rounded, not cut off: a quotient that falls just under a whole number would otherwise lose a
  // step. 0.5 s at the default step gives 30.
  const int steps = static_cast<int>(std::lround(seconds / dt));
  for (int i = 0; i < steps; ++i) p.Simulate(dt, m);
}

TEST(ParticleSim, EmissionCountsOverTime) {
  struct Case {
    const char* name;
    float rate, lifetime, seconds;
    std::vector<ParticleBurst> bursts;
    int maxParticles;
    int expect;
  };
  // Lifetime cap: 20 a second living 0.5 s leaves 10 alive. The burst at 2 s is not reached in a 1
  // s run. The looping burst fires at 0.25, 1.25, 2.25 and 3.25 s, four times 4. In the last row
  // the limit of 64 holds back both the burst and the rate.
  const Case cases[] = {
      {"rate only", 10, 10, 1.f, {}, 1000, 10},
      {"rate over 3 s", 30, 10, 3.f, {}, 1000, 90},
      {"lifetime caps the live count", 20, 0.5f, 3.f, {}, 1000, 10},
      {"burst at start", 0, 10, 0.1f, {{0.f, 25}}, 1000, 25},
      {"burst later", 0, 10, 1.f, {{0.5f, 7}, {2.f, 100}}, 1000, 7},
      {"burst each loop of 1 s", 0, 10, 3.5f, {{0.25f, 4}}, 1000, 16},
      {"max particles", 1000, 10, 1.f, {{0.f, 50}}, 64, 64},
  };
  for (const Case& c : cases) {
    // The std::string makes this a comparison of text, not of pointers. The other rows get a
    // duration of 5 s, longer than their runs, so they never start a second loop.
    ParticleSim p = Make(c.rate, c.lifetime, true, c.name == std::string("burst each loop of 1 s") ? 1.f : 5.f);
    p.settings.bursts = c.bursts;
    p.settings.maxParticles = c.maxParticles;
    p.Play();
    Advance(p, c.seconds);
    // A birth or death due right at the end of a step can fall on either side through rounding,
    // hence the margin of one.
    EXPECT_NEAR(p.particleCount(), c.expect, 1) << c.name;
  }
}

TEST(ParticleSim, OneShotStopsEmittingAndFinishes) {
  ParticleSim p = Make(10, 1.f, /*looping=*/false, /*duration=*/2.f);
  p.Play();
  Advance(p, 2.05f);  // a step past the end: summed steps fall short of 2 s by rounding
  EXPECT_NEAR(p.particleCount(), 10, 1);  // a second's worth is alive
  EXPECT_FALSE(p.isEmitting());
  // Emission is over, but a system that ran to its end counts as playing until its last particle
  // has died.
  EXPECT_TRUE(p.isPlaying());
  Advance(p, 1.f);
  EXPECT_EQ(p.particleCount(), 0);
  EXPECT_FALSE(p.isPlaying());
  // The replay must set the clock back: about 3 s have passed, beyond the duration of 2 s, and
  // nothing would be emitted from there.
  p.Play();  // replays from the start
  EXPECT_TRUE(p.isPlaying());
  Advance(p, 0.5f);
  EXPECT_NEAR(p.particleCount(), 5, 1);
}

TEST(ParticleSim, StopClearAndEmit) {
  ParticleSim p = Make(100, 10.f);
  Advance(p, 1.f);
  EXPECT_EQ(p.particleCount(), 0);  // not playing: nothing emitted
  p.Emit(3, kIdentity);
  EXPECT_EQ(p.particleCount(), 3);
  p.Play();
  Advance(p, 0.5f);
  const int live = p.particleCount();
  p.Stop();
  // Stop ends playing at once, even with particles alive, unlike a one-shot that reaches its end.
  EXPECT_FALSE(p.isPlaying());
  Advance(p, 0.5f);
  EXPECT_EQ(p.particleCount(), live);  // the live ones go on
  p.Stop(/*clear=*/true);
  EXPECT_EQ(p.particleCount(), 0);
  p.Simulate(0.f, kIdentity);
  p.Simulate(-1.f, kIdentity);
  EXPECT_EQ(p.particleCount(), 0);
}

TEST(ParticleSim, SameSeedSameParticles) {
  auto run = [](uint64_t seed) {
    ParticleSim p(seed);
    p.settings.shape = EmitterShape::Sphere;
    // A range of speeds gives the seed something to vary. The positions are compared exactly, not
    // within a tolerance.
    p.settings.startSpeed = {1, 4};
    p.settings.gravityModifier = 1;
    p.Play();
    Advance(p, 1.f);
    return p.positions();
  };
  EXPECT_EQ(run(7), run(7));
  EXPECT_NE(run(7), run(8));
}

TEST(ParticleSim, ShapesGravityAndSpace) {
  // Cone along +Z: particles move forward within the cone.
  ParticleSim cone = Make(0, 10);
  cone.settings.shape = EmitterShape::Cone;
  // With no radius the particles start at the tip, so their direction from the origin is their
  // direction of travel. The step that follows moves them off z = 0, which the ratio below divides
  // by.
  cone.settings.radius = 0;
  cone.settings.angle = 20;
  cone.Emit(200, kIdentity);
  cone.Simulate(0.1f, kIdentity);
  for (const Vec3& p : cone.positions()) {
    ASSERT_GT(p.z, 0);
    // Sideways distance over forward distance is the tangent of the angle from the axis; for 20
    // degrees it is about 0.364.
    EXPECT_LE(glm::length(Vec2(p)) / p.z, std::tan(20 * kDeg2Rad) + 1e-3f);
  }
  // Box: positions start inside the box.
  ParticleSim box = Make(0, 10);
  box.settings.shape = EmitterShape::Box;
  // boxSize is the full extent, so positions lie within 1, 2 and 3 of the centre.
  box.settings.boxSize = {2, 4, 6};
  box.settings.startSpeed = {0, 0};
  box.Emit(200, kIdentity);
  for (const Vec3& p : box.positions()) EXPECT_TRUE(std::abs(p.x) <= 1 && std::abs(p.y) <= 2 && std::abs(p.z) <= 3);
  // Ring: on the circle in the XY plane, each moving straight out from the
  // centre, so the burst stays a ring as it widens.
  ParticleSim ring = Make(0, 10);
  ring.settings.shape = EmitterShape::Ring;
  ring.settings.radius = 0.5f;
  ring.settings.startSpeed = {2, 2};
  ring.Emit(200, kIdentity);
  for (const Vec3& p : ring.positions()) EXPECT_NEAR(glm::length(p), 0.5f, 1e-4f);
  // Half a second at speed 2 adds 1 to the starting radius of 0.5, hence 1.5 below.
  ring.Simulate(0.5f, kIdentity);
  float leftmost = 0, rightmost = 0;
  for (const Vec3& p : ring.positions()) {
    EXPECT_NEAR(p.z, 0, 1e-4f);
    EXPECT_NEAR(glm::length(p), 1.5f, 1e-3f);
    leftmost = std::min(leftmost, p.x);
    rightmost = std::max(rightmost, p.x);
  }
  EXPECT_LT(leftmost, -1.4f);  // all the way round, not one arc
  EXPECT_GT(rightmost, 1.4f);
  // Gravity pulls world-down even in local space of a rotated emitter.
  const Mat4 flipped = glm::mat4_cast(EulerToQuat({180, 0, 0}));
  ParticleSim fall = Make(0, 10);
  fall.settings.startSpeed = {0, 0};
  fall.settings.shape = EmitterShape::Point;
  fall.settings.gravityModifier = 1;
  fall.Emit(1, flipped);
  Advance(fall, 1.f, 1.f / 60.f, flipped);
  // Positions are in the emitter's local space, whose y axis is upside down here, so they are
  // taken back to world space before the fall is measured.
  const Vec3 world = Vec3(flipped * Vec4(fall.positions()[0], 1));
  // A second of free fall covers about 4.9. Sixty steps come to roughly 4.82 or 4.98, depending on
  // whether speed is updated after or before the move, and the margin covers both.
  EXPECT_NEAR(world.y, -4.9f, 0.2f);
  // World space: particles stay where they were emitted when the emitter moves.
  ParticleSim still = Make(0, 10);
  still.settings.space = SimulationSpace::World;
  still.settings.startSpeed = {0, 0};
  still.settings.shape = EmitterShape::Point;
  still.Emit(1, glm::translate(Mat4(1), Vec3(5, 0, 0)));
  Advance(still, 0.5f, 1.f / 60.f, glm::translate(Mat4(1), Vec3(-20, 0, 0)));
  EXPECT_NEAR(still.positions()[0].x, 5.f, 1e-4f);
}

TEST(ParticleSim, SizeAndColourOverLife) {
  ParticleSim p = Make(0, 1.f);
  p.settings.startSize = {2, 2};
  p.settings.sizeOverLifetime = {{0, 1}, {1, 0}};
  p.settings.colorOverLifetime = {{0, Color(1, 1, 1, 1)}, {1, Color(1, 0, 0, 0)}};
  p.Emit(1, kIdentity);
  // At a quarter of its 1 s life the size factor has gone from 1 to 0.75, so 2 becomes 1.5. Green
  // and alpha fall along the same line.
  p.Simulate(0.25f, kIdentity);
  EXPECT_NEAR(p.Size(0), 1.5f, 1e-4f);
  EXPECT_NEAR(p.ColorOf(0).g, 0.75f, 1e-4f);
  EXPECT_NEAR(p.ColorOf(0).a, 0.75f, 1e-4f);
  // With no keys the last argument is returned; a single key holds its value at later times too.
  EXPECT_FLOAT_EQ(Evaluate(std::vector<FloatKey>{}, 0.3f, 7.f), 7.f);
  EXPECT_FLOAT_EQ(Evaluate(std::vector<FloatKey>{{0.5f, 2}}, 0.9f), 2.f);
}

// A ground plane at y = 0 standing in for the physics scene.
class Ground : public ParticleCollisionQuery {
 public:
  int queries = 0;
  // Answers yes only when the lowest mask bit is set and the segment goes from on or above the
  // plane to below it. That also keeps the divisor for t above zero. From y = 1 to y = -3, t is
  // 0.25.
  bool Segment(Vec3 from, Vec3 to, uint32_t mask, ParticleHit& hit) override {
    ++queries;
    if (!(mask & 1u) || from.y < 0 || to.y >= 0) return false;
    const float t = from.y / (from.y - to.y);
    hit = {glm::mix(from, to, t), {0, 1, 0}, reinterpret_cast<GameObject*>(this)};
    return true;
  }
};

TEST(ParticleSim, CollisionBouncesAndReportsEachObjectOnce) {
  Ground ground;
  ParticleSim p = Make(0, 10);
  p.settings.shape = EmitterShape::Point;
  p.settings.space = SimulationSpace::World;
  p.settings.startSpeed = {0, 0};
  p.settings.gravityModifier = 1;
  p.settings.collision = true;
  p.settings.bounce = 0.5f;
  const Mat4 at = glm::translate(Mat4(1), Vec3(0, 1, 0));
  p.Emit(5, at);
  int hitSteps = 0;
  // Two seconds of steps. A drop from height 1 takes about 0.45 s, so the first landing comes well
  // within them, and the five particles, alike in start and speed, land in the same step.
  for (int i = 0; i < 120; ++i) {
    p.Simulate(1.f / 60.f, at, &ground);
    if (!p.hitsThisStep().empty()) {
      ++hitSteps;
      EXPECT_EQ(p.hitsThisStep().size(), 1u);  // five particles, one object
      EXPECT_EQ(p.hitsThisStep()[0], reinterpret_cast<GameObject*>(&ground));
    }
    for (const Vec3& pos : p.positions()) EXPECT_GE(pos.y, -1e-6f);
  }
  EXPECT_GE(hitSteps, 1);
  // Masked out: nothing is hit and particles fall through.
  p.settings.collidesWith = 2u;
  Advance(p, 2.f);
  for (int i = 0; i < 10; ++i) p.Simulate(1.f / 60.f, at, &ground);
  EXPECT_TRUE(p.hitsThisStep().empty());
  // Collision off: the query is never asked.
  Ground unused;
  // About 16 particles are born in the ten steps, so there are moving particles that a query could
  // have been asked about.
  ParticleSim q = Make(100, 10);
  q.Play();
  for (int i = 0; i < 10; ++i) q.Simulate(1.f / 60.f, kIdentity, &unused);
  EXPECT_EQ(unused.queries, 0);
}

}  // namespace
}  // namespace wyrm
