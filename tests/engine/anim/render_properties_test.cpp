/*
 * Checks how animation tracks reach a MeshRenderer, first through a playing clip in a whole world
 * and then by calling the binder directly. In the first test two renderers share one mesh and one
 * material, and only one of them is animated, so any change seen on the other would be a leak
 * through the shared data. The second test hands the binder tracks that have no valid target and
 * reads the error text.
 */
#include "engine/anim/render_properties.h"

#include <gtest/gtest.h>

#include "engine/anim/anim_system.h"
#include "engine/anim/clip_player.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_world.h"
#include "tests/support/test_world.h"

namespace wyrm {
namespace {

// Builds a box with a single blend shape, which therefore has index 0. The deltas hold one offset
// per vertex, so their count is taken from the built mesh rather than written out. The shape has
// to be added before the mesh is returned, as callers only get a const pointer.
std::shared_ptr<const Mesh> MorphBox() {
  MeshBuilder b;
  b.AddBox(Vec3(1));
  auto mesh = std::make_shared<Mesh>(b.Build());
  std::vector<Vec3> deltas(mesh->positions.size(), Vec3(0, 1, 0));
  EXPECT_TRUE(mesh->AddBlendShape("Swell", deltas).ok());
  return mesh;
}

TEST(RendererPropertyBinder, ClipTracksTintThisRendererOnlyAndDriveBlendShapes) {
  test::TestWorld tw([](TypeRegistry& r) {
    RegisterAnimTypes(r);
    RegisterRenderTypes(r);
  }, test::AssetsDir());
  // Connects renderer tracks to this world; it is in place before the player is given its clip.
  InstallRendererPropertyBinder(*tw);
  auto shared = std::make_shared<const Material>(*FindShader("Lit"));
  auto mesh = MorphBox();

  GameObject& a = tw->CreateObject("a");
  auto* ra = a.AddComponent<MeshRenderer>();
  ra->SetMesh(mesh);
  ra->SetSharedMaterials({shared});
  GameObject& b = tw->CreateObject("b");
  auto* rb = b.AddComponent<MeshRenderer>();
  rb->SetMesh(mesh);
  rb->SetSharedMaterials({shared});

  auto* player = a.AddComponent<ClipPlayer>();
  ASSERT_TRUE(player->SetClip("anim/fixtures/tint.clip.json").ok());
  player->Play();
  tw.Seconds(1.1f);
  EXPECT_NEAR(ra->material().color().g, 0, 1e-4);
  EXPECT_NEAR(ra->GetBlendShapeWeight(0), 100, 1e-3);
  EXPECT_EQ(rb->sharedMaterial()->color(), shared->color()) << "the other renderer keeps the shared material";
  // The mesh is shared but the weights belong to each renderer, so driving shape 0 on one leaves
  // the other at 0.
  EXPECT_EQ(rb->GetBlendShapeWeight(0), 0);
}

TEST(RendererPropertyBinder, MissingRendererOrShapeIsAClearError) {
  test::TestWorld tw;
  // Used without installing it in the world, since Bind only needs an object and a track.
  RendererPropertyBinder binder;
  GameObject& bare = tw->CreateObject("bare");
  Track t;
  t.kind = TrackKind::MaterialColor;
  t.property = "_Color";
  auto r = binder.Bind(bare, t);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("no MeshRenderer"), std::string::npos);

  GameObject& o = tw->CreateObject("o");
  // This object does have a renderer and a mesh with a shape, so the lookup gets as far as the
  // shape's name and fails there.
  o.AddComponent<MeshRenderer>()->SetMesh(MorphBox());
  Track s;
  s.kind = TrackKind::BlendShape;
  s.property = "Nope";
  auto r2 = binder.Bind(o, s);
  ASSERT_FALSE(r2.ok());
  EXPECT_NE(r2.error().find("no blend shape 'Nope'"), std::string::npos);
}

}  // namespace
}  // namespace wyrm
