// What a frame draws, chosen headless: cameras in depth order, what each
// sees, sorted and batched, outlines and particle quads.
#include <gtest/gtest.h>

#include <new>

#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_queue.h"
#include "engine/render/render_world.h"
#include "engine/scene/world.h"

namespace wyrm {
namespace {

// A small world for the queue to read. The registry is declared before the world that is given a
// pointer to it, and members are destroyed in reverse order, so it outlives the world.
struct Scene {
  TypeRegistry types;
  std::unique_ptr<World> world;
  std::shared_ptr<const Mesh> box;
  Scene() {
    RegisterRenderTypes(types);
    WorldDesc d;
    d.types = &types;
    world = std::make_unique<World>(d);
    world->log().SetEcho(false);
    MeshBuilder b;
    b.AddBox({1, 1, 1});
    box = std::make_shared<const Mesh>(b.Build());
  }
  // Adds an object that draws the one shared box. Mesh and material are shared, not cloned, so
  // renderers given the same material can fall into one draw, and the tests can compare material
  // pointers.
  MeshRenderer& Renderer(const char* name, Vec3 at, std::shared_ptr<const Material> m) {
    GameObject& o = world->CreateObject(name);
    o.transform().SetPosition(at);
    MeshRenderer* r = o.AddComponent<MeshRenderer>();
    r->SetMesh(box);
    r->SetSharedMaterials({std::move(m)});
    return *r;
  }
  Camera& MakeCamera(const char* name, float depth) {
    Camera* c = world->CreateObject(name).AddComponent<Camera>();
    c->depth = depth;
    return *c;
  }
  RenderWorld& rw() { return RenderWorld::Install(*world); }
};

TEST(RenderQueue, CamerasDrawInDepthOrderAndSkipWhatTheyCannotSee) {
  Scene s;
  // Created in the opposite order to their depths, so the order of views below cannot come from
  // the order of creation.
  Camera& front = s.MakeCamera("front", 5);
  Camera& back = s.MakeCamera("back", -1);
  auto lit = std::make_shared<const Material>(*FindShader("Lit"));
  s.Renderer("ahead", {0, 0, 10}, lit);
  s.Renderer("behind", {0, 0, -10}, lit);
  s.Renderer("far left", {-500, 0, 10}, lit);
  RenderQueue q;
  q.Build(s.rw());
  ASSERT_EQ(q.views().size(), 2u);
  EXPECT_EQ(q.views()[0].camera, &back);
  EXPECT_EQ(q.views()[1].camera, &front);
  for (const CameraView& v : q.views()) {
    ASSERT_EQ(v.opaque.size(), 1u) << "only the box ahead is in view";
    EXPECT_EQ(v.opaque[0].renderer->gameObject().name(), "ahead");
  }
  // Counts are summed over the views: two cameras, each with one box drawn and two culled.
  EXPECT_EQ(q.stats().objects, 2);
  EXPECT_EQ(q.stats().culled, 4);
}

TEST(RenderQueue, NeighboursShareADrawOutlinesFollowAndGlassGoesBackToFront) {
  Scene s;
  s.MakeCamera("cam", 0);
  auto outlined = std::make_shared<const Material>(*FindShader("Lit Outline"));
  auto plain = std::make_shared<const Material>(*FindShader("Lit"));
  auto glass = std::make_shared<const Material>(*FindShader("Unlit Transparent"));
  // The plain box is created between the two outlined ones, so sorting has to bring the outlined
  // pair together before they can share a draw.
  s.Renderer("o1", {0, 0, 5}, outlined);
  s.Renderer("p1", {1, 0, 5}, plain);
  s.Renderer("o2", {2, 0, 6}, outlined);
  s.Renderer("near glass", {0, 0, 3}, glass);
  s.Renderer("far glass", {0, 0, 9}, glass);

  for (bool instancing : {true, false}) {
    SCOPED_TRACE(instancing);
    RenderQueue q(instancing);
    q.Build(s.rw());
    ASSERT_EQ(q.views().size(), 1u);
    const CameraView& v = q.views()[0];
    ASSERT_EQ(v.opaque.size(), 3u);
    // Each run's items share mesh and material; the instance slots of the
    // runs follow one another with each run's own model matrices.
    size_t covered = 0;
    for (const DrawRun& r : v.opaqueRuns) {
      // A run must begin where the previous one ended. With the total checked after the loop, this
      // shows that the runs cover the opaque list with no gap or overlap.
      EXPECT_EQ(r.first, covered);
      for (uint32_t k = 0; k < r.count; ++k) {
        EXPECT_EQ(v.opaque[r.first + k].material, v.opaque[r.first].material);
        EXPECT_EQ(q.instances()[r.instanceBase + k], v.opaque[r.first + k].model);
      }
      covered += r.count;
    }
    EXPECT_EQ(covered, 3u);
    // With instancing the two outlined boxes share a run and the plain one has its own; without it
    // there is one run for each box.
    EXPECT_EQ(v.opaqueRuns.size(), instancing ? 2u : 3u);
    uint32_t outlinedDrawn = 0;
    for (const DrawRun& r : v.outlineRuns) {
      // Outline runs index into the same opaque list, so a hull is drawn from the item that drew
      // its body.
      EXPECT_EQ(v.opaque[r.first].material, outlined.get());
      outlinedDrawn += r.count;
    }
    EXPECT_EQ(outlinedDrawn, 2u) << "both outlined boxes get a hull, the plain one none";
    ASSERT_EQ(v.transparent.size(), 2u);
    // Blending needs what lies behind drawn first: the glass at z = 9 comes before the one at z =
    // 3.
    EXPECT_EQ(v.transparent[0].renderer->gameObject().name(), "far glass");
    EXPECT_EQ(v.transparent[1].renderer->gameObject().name(), "near glass");
    // Three opaque slots, two for the hulls and two for the glass. Hulls take slots of their own
    // although their boxes already have some.
    EXPECT_EQ(q.instances().size(), 3u + 2u + 2u);
  }
}

TEST(RenderQueue, OpaqueDrawsGoInTheOrderTheirMaterialsWereMadeWhereverTheyLive) {
  // Two materials of one program, the first made living above the second
  // in memory (as when a level is built on another thread's heap): the
  // order of draws, which decides who wins a tie in depth, is the making's.
  Scene s;
  s.MakeCamera("cam", 0);
  // Members of a struct lie in memory in the order declared, so low is sure to have the smaller
  // address. Separate allocations would leave that to the heap.
  struct Pair {
    alignas(Material) unsigned char low[sizeof(Material)];
    alignas(Material) unsigned char high[sizeof(Material)];
  };
  auto room = std::make_shared<Pair>();
  auto* first = new (room->high) Material(*FindShader("Lit"));
  auto* second = new (room->low) Material(*FindShader("Lit"));
  ASSERT_LT(static_cast<void*>(second), static_cast<void*>(first));
  // These pointers share ownership of the storage but point at the materials inside it. Letting go
  // of them can free the storage, yet never runs a Material destructor.
  std::shared_ptr<const Material> a(room, first), b(room, second);
  // The later material's box is created first, and both boxes stand at the same place, so neither
  // creation order of the objects nor distance can give the expected result.
  s.Renderer("second's", {0, 0, 5}, b);
  s.Renderer("first's", {0, 0, 5}, a);
  RenderQueue q;
  q.Build(s.rw());
  ASSERT_EQ(q.views().size(), 1u);
  ASSERT_EQ(q.views()[0].opaque.size(), 2u);
  EXPECT_EQ(q.views()[0].opaque[0].renderer->gameObject().name(), "first's");
  EXPECT_EQ(q.views()[0].opaque[1].renderer->gameObject().name(), "second's");
  // The handles and the world go first, so no renderer still holds a material when it is
  // destroyed. The destructors are called by hand because placement new built the objects, while
  // room keeps their storage alive until the end.
  a.reset();
  b.reset();
  s.world.reset();
  first->~Material();
  second->~Material();
}

TEST(RenderQueue, BoundsOutsideEveryPlaneAreCulledAndUnknownBoundsAreKept) {
  CameraProjection p;
  // The default projection looks along +z from the origin, as the first two cases show.
  const Mat4 vp = p.ViewProjection();
  Bounds unit{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
  struct Case {
    Vec3 at;
    bool seen;
  };
  // At z = 0.1 the unit box spans -0.4 to 0.6: partly behind the eye, partly in view, and so kept.
  // The false cases lie wholly behind, to one side, below or too far away.
  const Case cases[] = {
      {{0, 0, 10}, true},    {{0, 0, -10}, false},  {{0, 0, 0.1f}, true},  // straddles the near plane
      {{300, 0, 10}, false}, {{0, -300, 10}, false}, {{0, 0, 5000}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RenderQueue::Visible(unit, glm::translate(Mat4(1.f), c.at), vp), c.seen) << c.at.x << "," << c.at.y << "," << c.at.z;
  // The same spot behind the camera where the unit box above is culled, so the result is due to
  // the empty bounds alone.
  EXPECT_TRUE(RenderQueue::Visible(Bounds{}, glm::translate(Mat4(1.f), Vec3(0, 0, -10)), vp))
      << "bounds never computed: drawn rather than lost";
}

}  // namespace
}  // namespace wyrm
