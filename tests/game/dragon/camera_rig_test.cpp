// The camera behaviours the route drives: the follow spring, the follow
// anchor move, the game offset and the focus window.
#include <gtest/gtest.h>

#include "game/cameras/camera_script_main.h"
#include "game/cameras/follower_camera.h"
#include "tests/game/enemies/route_fixture.h"

namespace wyrm::test {
namespace {

using game::FollowerCamera;

TEST(FollowerCamera, SpringSettlesOnTheTargetWithoutPassingIt) {
  for (float smooth : {0.f, 0.1f, 0.5f}) {
    SCOPED_TRACE(smooth);
    float v = 0, x = 0;
    Vec3 vv(0), p(0);
    for (int i = 0; i < 600; ++i) {
      x = game::SmoothDamp(x, 10.f, v, smooth, 1.f / 60);
      p = game::SmoothDamp(p, Vec3(10, -4, 2), vv, smooth, 1.f / 60);
      ASSERT_LE(x, 10.f);
      ASSERT_GE(p.y, -4.f);
    }
    EXPECT_NEAR(x, 10.f, 1e-3f);
    EXPECT_NEAR(glm::distance(p, Vec3(10, -4, 2)), 0, 1e-3f);
  }
}

TEST(FollowerCamera, MovesToItsAnchorThenFollowsAtTheOffsetTakenThere) {
  RouteWorld w;
  GameObject& target = w->CreateObject("Dragon");
  GameObject& anchor = w->CreateObject("Anchor", &target.transform());
  anchor.transform().SetLocalPosition({0, 6, -14});
  GameObject& cam = w->CreateObject("Camera");
  cam.transform().SetPosition({50, 50, 50});
  auto* f = cam.AddComponent<FollowerCamera>();
  f->target = target.ref();
  w.Frames(1);
  f->offset = Vec3(1, 2, 3);
  f->AdjustGameOffset();
  EXPECT_EQ(f->offset, Vec3(1, 2, -10));

  f->SetFollowCameraTransform(&anchor);
  f->GoFollowCameraPosition();
  w.Seconds(1.1f);
  EXPECT_TRUE(f->followEnabled());
  EXPECT_NEAR(glm::distance(cam.transform().position(), Vec3(0, 6, -14)), 0, 1e-3f);
  target.transform().SetPosition({0, 0, 40});
  w.Seconds(5);
  EXPECT_NEAR(glm::distance(cam.transform().position(), Vec3(0, 6, 26)), 0, 0.05f);
}

TEST(CameraScriptMain, FocusWindowClosesAfterItsDuration) {
  RouteWorld w;
  auto* rig = w->CreateObject("Rig").AddComponent<game::CameraScriptMain>();
  w.Frames(1);
  rig->SetToFocus(1.f, Vec3(0, 0, 100));
  EXPECT_TRUE(rig->focusOpen());
  w.Seconds(0.9f);
  EXPECT_TRUE(rig->focusOpen());
  w.Seconds(0.2f);
  EXPECT_FALSE(rig->focusOpen());
  // While it was open the rig turned towards the point.
  EXPECT_GT(glm::dot(rig->transform().forward(), Vec3(0, 0, 1)), 0.99f);
}

}  // namespace
}  // namespace wyrm::test
