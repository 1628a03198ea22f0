// The drag-look controller of the aiming view, driven through the input
// layer: its response curve, the pitch-only start of a drag, the smoothing,
// the unwrapped yaw, the back key and the clamped write it carries.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/input/input.h"
#include "engine/input/input_config.h"
#include "engine/input/replay.h"
#include "engine/scene/scene_file.h"
#include "game/cameras/camera_controller_fps.h"
#include "game/cameras/register_cameras.h"
#include "game/core/settings.h"
#include "tests/support/test_world.h"

namespace wyrm::test {
namespace {

using game::CameraControllerFPS;
using game::CameraState;
using game::Settings;

// Frames of 1/64 s are exact in binary, so "past 0.2 s" falls on one frame.
constexpr float kFrame = 1.f / 64.f;

// A camera with the controller (enabled when the case says so), and a
// scripted finger through the real input service (0.1 axis units a pixel).
struct LookWorld : TestWorld {
  explicit LookWorld(Vec3 euler = Vec3(0), bool enabled = true) : TestWorld(game::RegisterCamerasTypes) {
    auto s = std::make_unique<InputScript>();
    script = s.get();
    InstallInput(*world).SetSource(std::move(s));
    camera = &world->CreateObject("Camera");
    camera->transform().SetEulerAngles(euler);
    look = camera->AddComponent<CameraControllerFPS>();
    look->SetEnabled(enabled);
  }
  // The finger goes down at frame 0 at the screen centre and moves
  // `perFrame` pixels on each of the next `frames` frames, then lifts.
  void Drag(Vec2 perFrame, int frames) {
    Vec2 at(540, 960);
    script->WarpTo(At::Frame(0), at).Press(At::Frame(0));
    for (int k = 1; k <= frames; ++k) script->MoveTo(At::Frame(k), at + perFrame * float(k));
    script->Release(At::Frame(frames + 1));
  }
  InputScript* script = nullptr;
  GameObject* camera = nullptr;
  CameraControllerFPS* look = nullptr;
};

TEST(CameraControllerFPS, SensitivityCurveByDragSpeed) {
  LookWorld w;
  const Curve& curve = w.look->mouseSensitivityCurve;
  EXPECT_EQ(curve.keys, CameraControllerFPS::DefaultSensitivityCurve().keys) << "a new controller has the default";
  const struct {
    float speed, factor;
  } cases[] = {
      {0.f, 0.5f},      {0.25f, 1.515625f}, {0.5f, 2.125f}, {0.75f, 2.421875f},
      {1.f, 2.5f},      {3.f, 2.5f} /* above the last key: its value */,     {-1.f, 0.5f},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.speed);
    EXPECT_NEAR(curve.Evaluate(c.speed), c.factor, 1e-5f);
  }
  // It rises throughout between the keys.
  for (int i = 0; i < 100; ++i) EXPECT_LT(curve.Evaluate(i / 100.f), curve.Evaluate((i + 1) / 100.f));
}

TEST(CameraControllerFPS, ADesignerCurveFromTheSceneReplacesTheDefault) {
  LookWorld w;
  auto scene = w->templates().ParseScene(R"({"objects": [{"name": "Eye", "behaviours": [{"type": "CameraControllerFPS", "fields": {
      "mouseSensitivityCurve": [{"time": 0, "value": 1}, {"time": 2, "value": 3, "inTangent": 1}],
      "rotationLerpTime": 0.2}}]}]})",
                          "eye.json");
  ASSERT_TRUE(scene.ok()) << scene.error();
  auto built = w->Build(scene.value().roots, nullptr, w->scenes().activeSceneId());
  ASSERT_TRUE(built.ok()) << built.error();
  auto* eye = w->Find("Eye")->GetComponent<CameraControllerFPS>();
  EXPECT_NEAR(eye->mouseSensitivityCurve.Evaluate(1), 1.75f, 1e-5f);  // the Hermite half-way
  EXPECT_NEAR(eye->mouseSensitivityCurve.Evaluate(5), 3, 1e-5f);
  EXPECT_FLOAT_EQ(eye->rotationLerpTime, 0.2f);
}

// One frame's drag of (4, 4) pixels reads (0.4, 0.4): speed 0.566.
TEST(CameraControllerFPS, ADragTiltsAtOnceButTurnsSidewaysOnlyAfterTwoTenthsOfASecond) {
  const struct {
    const char* name;
    int frames;
    bool turns;
  } cases[] = {{"0.15 s", 9, false}, {"0.3 s", 19, true}};
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    LookWorld w;
    w.Drag(Vec2(4, 4), c.frames);
    const float f = w.look->mouseSensitivityCurve.Evaluate(std::sqrt(0.32f));
    int firstYawFrame = -1;
    for (int i = 0; i <= c.frames; ++i) {
      const float yawBefore = w.look->target().yaw;
      w.Frames(1, kFrame);
      if (w.look->target().yaw != yawBefore && firstYawFrame < 0) {
        firstYawFrame = i;
        EXPECT_GT(w.look->pressSeconds(), 0.2f);
        EXPECT_LE(w.look->pressSeconds() - kFrame, 0.2f) << "turns from the first frame after 0.2 s";
        EXPECT_NEAR(w.look->target().yaw - yawBefore, f * 0.4f, 1e-4f);
      }
    }
    EXPECT_EQ(firstYawFrame >= 0, c.turns);
    // Moving the finger up looks up (pitch falls) from the first moving frame.
    EXPECT_NEAR(w.look->target().pitch, -f * 0.4f * c.frames, 1e-3f);
    w.Frames(1, kFrame);
    EXPECT_EQ(w.look->pressSeconds(), 0.f) << "the release resets the press timer";
  }
}

TEST(CameraControllerFPS, ThePlayersAimSpeedScalesTheAxesAndFrozenTimeTakesNoLook) {
  // 4 px a frame up is 0.4 axis units; the player's scale s multiplies the
  // axes before the curve reads their length.
  for (float s : {Settings::kMinAim, 1.f, 2.f, Settings::kMaxAim}) {
    SCOPED_TRACE(s);
    LookWorld w;
    Status kept = Settings::Of(*w.world).SetAimSensitivity(s);
    EXPECT_FALSE(kept) << "this world has no store: the scale holds for the run only";
    EXPECT_FLOAT_EQ(Settings::Of(*w.world).aimSensitivity(), s);
    w.Drag(Vec2(0, 4), 8);
    w.Frames(10, kFrame);
    const float dy = 0.4f * s;
    EXPECT_NEAR(w.look->target().pitch, -w.look->mouseSensitivityCurve.Evaluate(dy) * dy * 8, 1e-3f);
  }
  LookWorld w;
  w->time().timeScale = 0;
  w.Drag(Vec2(4, 4), 30);
  w.script->Press(At::Frame(5), Control::Escape);
  w.Frames(32, kFrame);
  EXPECT_EQ(w.look->target().pitch, 0.f) << "the pause panel's drags are not the look's";
  EXPECT_EQ(w.look->target().yaw, 0.f);
  EXPECT_FALSE(w->quitRequested()) << "nor is the back key";
}

TEST(CameraControllerFPS, InvertYTurnsTheVerticalAround) {
  LookWorld w;
  w.look->invertY = true;
  w.Drag(Vec2(0, 10), 3);
  w.Frames(5, kFrame);
  EXPECT_GT(w.look->target().pitch, 0.f);
  EXPECT_LT(w.camera->transform().forward().y, 0.f) << "with invertY, the finger going up looks down";
}

TEST(CameraControllerFPS, WithoutAPressTheSmoothedLookConvergesByTheLerpFraction) {
  const struct {
    float lerpTime, dt, r;
  } cases[] = {{0.01f, 0.01f, 0.99f}, {0.01f, 1.f / 60, 0.99954f}, {0.5f, 1.f / 60, 0.14231f}, {0.f, 1.f / 60, 1.f}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.lerpTime << " s at " << c.dt);
    LookWorld w;
    w.look->rotationLerpTime = c.lerpTime;
    w.Frames(1, c.dt);
    w.camera->transform().SetEulerAngles(Vec3(0, 40, 0));
    w.look->ResetTargetCameraState();
    EXPECT_NEAR(w.camera->transform().eulerAngles().y, 0, 1e-3f) << "the camera shows the smoothed state";
    w.Frames(1, c.dt);
    EXPECT_NEAR(w.look->smoothed().yaw / 40.f, c.r, 1e-5f);
    EXPECT_NEAR(w.camera->transform().eulerAngles().y, 40.f * c.r, 1e-3f);
  }
}

TEST(CameraControllerFPS, YawRunsPast360WithoutWrapping) {
  LookWorld w(Vec3(0, 350, 0), false);
  w.Frames(1, kFrame);
  w.look->SetEnabled(true);
  EXPECT_NEAR(w.look->target().yaw, 350, 1e-3f);
  w.Drag(Vec2(20, 0), 40);  // right, 0.6 s
  float last = w.look->smoothed().yaw;
  for (int i = 0; i < 42; ++i) {
    w.Frames(1, kFrame);
    EXPECT_GE(w.look->smoothed().yaw, last) << "numerically, never back to 0";
    last = w.look->smoothed().yaw;
  }
  const float yaw = w.look->target().yaw;
  EXPECT_GT(yaw, 400.f);
  EXPECT_NEAR(w.look->smoothed().yaw, yaw, 0.01f);
  EXPECT_NEAR(w.camera->transform().eulerAngles().y, yaw - 360.f, 0.01f) << "the camera itself shows it wrapped";
}

TEST(CameraControllerFPS, DisabledItLeavesTheCameraAloneAndEnabledItStartsFromWhereTheCameraPoints) {
  LookWorld w(Vec3(10, 30, 0), false);
  w.Drag(Vec2(20, 20), 30);
  w.Frames(32, kFrame);
  EXPECT_NEAR(glm::distance(w.camera->transform().eulerAngles(), Vec3(10, 30, 0)), 0, 1e-3f);
  w.camera->transform().SetEulerAngles(Vec3(5, 200, 0));
  w.look->SetEnabled(true);
  w.Frames(3, kFrame);
  EXPECT_NEAR(w.look->target().yaw, 200, 1e-3f);
  EXPECT_NEAR(w.look->smoothed().pitch, 5, 1e-3f);
  EXPECT_NEAR(glm::distance(w.camera->transform().eulerAngles(), Vec3(5, 200, 0)), 0, 1e-3f);
}

TEST(CameraControllerFPS, TheBackKeyQuitsWhileAiming) {
  for (bool enabled : {false, true}) {
    SCOPED_TRACE(enabled ? "aiming" : "not aiming");
    LookWorld w(Vec3(0), enabled);
    w.script->Press(At::Frame(3), Control::Escape);
    w.Frames(3, kFrame);
    EXPECT_FALSE(w->quitRequested());
    w.Frames(1, kFrame);
    EXPECT_EQ(w->quitRequested(), enabled);
  }
}

TEST(CameraControllerFPS, YawLimitIsSetAfterADelayAndOnlyTheClampedWriteReadsIt) {
  LookWorld w;
  w.Frames(1, kFrame);
  w.look->UnlimitYaw();
  EXPECT_FALSE(w.look->yawLimit);
  w.look->LimitYaw();
  EXPECT_FALSE(w.look->yawLimit) << "0.01 s later";
  w.Frames(2, kFrame);
  EXPECT_TRUE(w.look->yawLimit);

  const struct {
    CameraState in;
    bool limit;
    Vec3 shown;  // pitch, yaw, roll
    float keptYaw, keptPitch;
  } cases[] = {
      {{80, 30, 0}, true, {15, 50, 0}, 50, 30},
      {{-70, -40, 0}, true, {345, 310, 0}, -50, -40},
      {{80, 30, 0}, false, {15, 80, 0}, 80, 30},
      {{20, 5, 0}, true, {5, 20, 0}, 20, 5},
  };
  for (auto c : cases) {
    CameraState s = c.in;
    Transform& t = w.camera->transform();
    s.UpdateTransform(t, c.limit);
    EXPECT_NEAR(glm::distance(t.eulerAngles(), c.shown), 0, 1e-3f);
    EXPECT_EQ(s.yaw, c.keptYaw);
    EXPECT_EQ(s.pitch, c.keptPitch);
  }
}


// The shipped input file sets the pointer scale: a finger crossing half the
// width of a portrait screen in a second (a medium drag: a speed of about
// 0.56 on the curve) turns the view by about 60 degrees, whatever the
// screen's pixel count.
TEST(CameraControllerFPS, HalfTheScreenWidthAtMediumSpeedTurnsAboutSixtyDegrees) {
  for (Vec2 screen : {Vec2(1080, 1920), Vec2(720, 1280), Vec2(1440, 2560)}) {
    SCOPED_TRACE(testing::Message() << screen.x << "x" << screen.y);
    TestWorld tw(game::RegisterCamerasTypes, AssetsDir());
    auto settings = LoadInputConfig(*tw);
    ASSERT_TRUE(settings.ok()) << settings.error();
    auto s = std::make_unique<InputScript>();
    const float step = screen.x / 2 / 60;
    const Vec2 from(screen.x / 4, screen.y / 2);
    s->ScreenSize(At::Frame(0), screen).WarpTo(At::Frame(0), from).Press(At::Frame(0));
    for (int k = 1; k <= 60; ++k) s->MoveTo(At::Frame(k), from + Vec2(step * k, 0));
    s->Release(At::Frame(61));
    InstallInput(*tw, settings.value()).SetSource(std::move(s));
    auto* look = tw->CreateObject("Camera").AddComponent<CameraControllerFPS>();
    tw.Frames(70);
    EXPECT_NEAR(look->target().yaw, 60.f, 4.f);
    EXPECT_NEAR(look->target().pitch, 0.f, 1e-4f);
  }
}

}  // namespace
}  // namespace wyrm::test
