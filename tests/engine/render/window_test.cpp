// Renders the showcase scene in a real window (Xvfb in CI, or SDL's
// offscreen driver with no display), writes the PNG into the build tree and
// checks the picture: sky at the top, object colours where they project,
// fog that fades distant objects into the horizon colour; and a dissolving
// body's holes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/platform/app/app.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/shader.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_world.h"
#include "engine/scene/world.h"
#include "tests/support/window_shot.h"

namespace wyrm {
namespace {

float Dist(Color a, Color b) { return glm::length(Vec3(a) - Vec3(b)); }

Color PixelAt(const Image& img, Vec3 screen) {
  // Screen space is y up; image rows start at the top.
  const int x = static_cast<int>(screen.x), y = img.height() - 1 - static_cast<int>(screen.y);
  return img.GetPixel(x, y).ToColor();
}

/// Mean colour of a small square, so one stray edge pixel does not decide.
Color AreaAt(const Image& img, Vec3 screen, int r = 2) {
  Color sum(0);
  int n = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx, ++n) sum += PixelAt(img, screen + Vec3(dx, dy, 0));
  return sum / float(n);
}

/// The sky gradient of the sky shader, for one view direction.
Color SkyColour(const Material& sky, Vec3 dir) {
  const float y = dir.y;
  const Color h = sky.GetColor(props::kHorizonColor), z = sky.GetColor(props::kZenithColor);
  return y >= 0 ? glm::mix(h, z, std::pow(y, 0.55f)) : h;
}

TEST(Window, ShowcaseSceneRendersSkyObjectsAndFog) {
  TypeRegistry types;
  RegisterRenderTypes(types);
  auto worldPtr = test::MakeRenderingWorld(types);
  World& world = *worldPtr;
  ASSERT_TRUE(world.scenes().LoadSceneFile("scenes/showcase.json").ok());
  for (const std::string& line : world.log().captured()) ADD_FAILURE() << "log: " << line;

  auto app = test::OpenWindowFor(world, "wyrm window test");
  ASSERT_TRUE(app.ok()) << app.error();
  auto shot = test::Screenshot(**app, world, "showcase.png", 40);  // long enough for the fire to fill out
  ASSERT_TRUE(shot.ok()) << shot.error();
  const Image& img = *shot;
  ASSERT_EQ(img.width(), (*app)->drawableWidth());

  RenderWorld& rw = *RenderWorld::Find(world);
  Camera* cam = Camera::main(world);
  ASSERT_NE(cam, nullptr);
  ASSERT_NE(rw.settings().skybox, nullptr);

  // Sky colour at the top centre matches the sky material's gradient there.
  const Vec3 top(img.width() / 2.f, img.height() - 3.f, 0);
  const Color expectSky = SkyColour(*rw.settings().skybox, cam->ScreenPointToRay(Vec2(top)).direction);
  EXPECT_LT(Dist(AreaAt(img, top), expectSky), 0.08f) << "sky at the top";

  // Objects show their own colour at their projected centre.
  struct Probe {
    const char* object;
    Vec3 offset;
    Color colour;  // the part's colour; light and fog change it a little
  };
  const Probe probes[] = {
      {"TNT Barrel", {0, -0.4f, 0}, Color(0.85f, 0.2f, 0.16f, 1)},
      {"Crate", {0, 0, 0}, Color(0.78f, 0.53f, 0.29f, 1)},
  };
  for (const Probe& p : probes) {
    GameObject* o = world.Find(p.object);
    ASSERT_NE(o, nullptr) << p.object;
    const Vec3 s = cam->WorldToScreenPoint(o->transform().position() + p.offset);
    ASSERT_GT(s.z, 0) << p.object;
    const Color got = AreaAt(img, s);
    EXPECT_LT(Dist(got, p.colour), 0.3f) << p.object << " got " << got.r << "," << got.g << "," << got.b;
    // Hue survives the lighting: the strongest channel stays the strongest.
    const int want = p.colour.r >= p.colour.g && p.colour.r >= p.colour.b ? 0 : (p.colour.g >= p.colour.b ? 1 : 2);
    EXPECT_EQ(got[want], std::max({got.r, got.g, got.b})) << p.object;
  }

  // Two identical posts: the far one sits much closer to the fog colour.
  const Color fog = rw.settings().fogColor;
  GameObject* nearPost = world.Find("Post Near");
  GameObject* farPost = world.Find("Post Far");
  ASSERT_TRUE(nearPost && farPost);
  const Color nearC = AreaAt(img, cam->WorldToScreenPoint(nearPost->transform().position()), 1);
  const Color farC = AreaAt(img, cam->WorldToScreenPoint(farPost->transform().position()), 0);
  EXPECT_GT(Dist(nearC, fog), 0.5f);
  EXPECT_LT(Dist(farC, fog), Dist(nearC, fog) * 0.5f);

  // The fire is alive and drawn.
  GameObject* fire = world.Find("Campfire/Fire");
  ASSERT_NE(fire, nullptr);
  EXPECT_GT(fire->GetComponent<ParticleSystem>()->particleCount(), 10);
}

// A dissolving body wears its holes on itself. Two bodies alike, one limb
// at its renderer's origin and one four units from it, show the same holes:
// the pattern rides on the limb as a falling body's limbs swing away.
TEST(Window, DissolveHolesRideOnTheLimbNotOnTheRenderer) {
  TypeRegistry types;
  RegisterRenderTypes(types);
  auto worldPtr = test::MakeRenderingWorld(types);
  World& world = *worldPtr;
  GameObject& eye = world.CreateObject("Camera");
  eye.transform().SetPosition({0, 0, -7});
  Camera& cam = *eye.AddComponent<Camera>();

  MeshBuilder b;
  b.SetBone(0).AddBox({1.2f, 1.2f, 0.1f});
  auto mesh = std::make_shared<const Mesh>(b.Build(Shading::Flat));
  auto dissolve = std::make_shared<Material>(*FindShader("Dissolve"));
  dissolve->SetColor(props::kColor, Color(1, 1, 1, 1));
  dissolve->SetFloat(props::kEdge, 0.f);  // about half the surface gone
  struct Body {
    Vec3 limb;
    float rendererX;
  };
  for (Body body : {Body{{-0.8f, 0, 0}, -0.8f}, Body{{0.8f, 0, 0}, 0.8f - 4.f}}) {
    GameObject& bone = world.CreateObject("Limb");
    bone.transform().SetPosition(body.limb);
    GameObject& o = world.CreateObject("Body");
    o.transform().SetPosition({body.rendererX, 0, 0});
    MeshRenderer& r = *o.AddComponent<MeshRenderer>();
    r.SetMesh(mesh);
    r.SetMaterial(dissolve);
    r.bones = {Ref<GameObject>(&bone)};
  }

  auto app = test::OpenWindowFor(world, "wyrm dissolve test");
  ASSERT_TRUE(app.ok()) << app.error();
  auto shot = test::Screenshot(**app, world, "dissolve.png", 3);
  ASSERT_TRUE(shot.ok()) << shot.error();
  const Image& img = *shot;
  const Color background = PixelAt(img, Vec3(4, 4, 0));
  auto hole = [&](Vec3 world) { return Dist(PixelAt(img, cam.WorldToScreenPoint(world)), background) < 0.03f; };
  int holes = 0, same = 0, n = 0;
  for (float u = -0.55f; u <= 0.55f; u += 0.04f)
    for (float v = -0.55f; v <= 0.55f; v += 0.04f, ++n) {
      const Vec3 face(u, v, -0.05f);
      const bool a = hole(Vec3(-0.8f, 0, 0) + face);
      holes += a;
      same += a == hole(Vec3(0.8f, 0, 0) + face);
    }
  EXPECT_GT(holes, n / 6) << "the edge at 0 burns holes";
  EXPECT_LT(holes, n * 5 / 6) << "and leaves some of the body";
  EXPECT_GT(same, n * 9 / 10) << "the holes are the same on both limbs";
}

}  // namespace
}  // namespace wyrm
