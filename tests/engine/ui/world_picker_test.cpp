/*
 * Checks how a pointer position on the screen becomes a hit on a collider in the scene. The picker
 * needs a main camera to look through and a physics world to search; the first test sets up both
 * and aims by projecting known world points to the screen, and the second leaves both out and
 * expects a plain miss.
 */
#include "engine/ui/world_picker.h"

#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/input/recording.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/render/render_world.h"
#include "engine/ui/pointer_event.h"
#include "engine/ui/ui_system.h"
#include "tests/support/test_world.h"

namespace wyrm {
namespace {

class Grabbed : public Behaviour {
  WYRM_BEHAVIOUR(Grabbed, Behaviour)
 public:
  int downs = 0, ups = 0;
  void OnPointerDown(const PointerEvent&) override { ++downs; }
  void OnPointerUp(const PointerEvent&) override { ++ups; }
};

TEST(PhysicsPointerPicker, PicksTheColliderUnderThePointerThroughTheMainCamera) {
  test::TestWorld tw([](TypeRegistry& r) {
    RegisterPhysicsTypes(r);
    RegisterRenderTypes(r);
  });
  PhysicsWorld::Install(*tw);
  RenderWorld::Install(*tw);
  GameObject& cam = tw->CreateObject("Camera");
  cam.SetTag("MainCamera");
  cam.AddComponent<Camera>();
  cam.transform().SetPosition({0, 0, -10});

  GameObject& egg = tw->CreateObject("Egg");
  egg.AddComponent<SphereCollider>();
  GameObject& hidden = tw->CreateObject("Hidden");
  hidden.SetLayer(2);  // "Ignore Raycast"
  hidden.AddComponent<SphereCollider>();
  hidden.transform().SetPosition({3, 0, 0});
  tw.Frames(2);

  // Clears bits 2 and 5 and keeps the rest, so the sphere on layer 2 is passed over even with the
  // pointer right on it.
  PhysicsPointerPicker picker(~((1u << 2) | (1u << 5)));
  Camera* c = Camera::main(*tw);
  ASSERT_NE(c, nullptr);
  WorldPointerHit hit;
  Vec3 s = c->WorldToScreenPoint(Vec3(0));
  ASSERT_TRUE(picker.Pick(*tw, Vec2(s), hit));
  EXPECT_EQ(hit.object.get(), &egg);
  // The camera looks along +z from z = -10, so the hit is on the sphere's near side, half a unit
  // before its centre.
  EXPECT_NEAR(hit.point.z, -0.5f, 1e-3);
  Vec3 h = c->WorldToScreenPoint(Vec3(3, 0, 0));
  EXPECT_FALSE(picker.Pick(*tw, Vec2(h), hit)) << "layers outside the mask are not picked";
  Vec3 none = c->WorldToScreenPoint(Vec3(-3, 0, 0));
  EXPECT_FALSE(picker.Pick(*tw, Vec2(none), hit));
}

TEST(PhysicsPointerPicker, NoCameraOrNoPhysicsPicksNothing) {
  test::TestWorld tw;
  PhysicsPointerPicker picker(~0u);
  WorldPointerHit hit;
  EXPECT_FALSE(picker.Pick(*tw, Vec2(10, 10), hit));
}

}  // namespace
}  // namespace wyrm
