/*
 * Feeds hand-made SDL events to SdlInput and checks what game code then reads from Input. The
 * small builders fill in only the event fields a test needs, and Harness joins a log, an Input and
 * an SdlInput on a screen with two pixels per point. Events passed to HandleEvent take effect at
 * the next Frame, which polls once, so the grouping of events between Frame calls is part of each
 * test. Positions come in as window points or touch fractions from the top left and are read as
 * pixels from the bottom left.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/input/sdl_input.h"

namespace wyrm {
namespace {

constexpr InputName kFire1{"Fire1"};

// The which field tells a real mouse from one that SDL makes up from a touch, which carries
// SDL_TOUCH_MOUSEID.
SDL_Event MouseButton(bool down, int x, int y, uint8_t button = SDL_BUTTON_LEFT, Uint32 which = 0) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.which = which;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event Motion(int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.which = which;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

// SDL gives finger positions as fractions of the window, 0 to 1, not as points like the mouse.
SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y, SDL_TouchID touch = 1) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = touch;
  e.tfinger.fingerId = finger;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

SDL_Event Key(bool down, SDL_Scancode code, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = code;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

// The data fields stay zero, so a test for a size change has to fill in data1 and data2 itself.
SDL_Event Window(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

// The members depend on each other in this order: input is built on log, and sdl on input.
struct Harness {
  Log log;
  Input input{log};
  SdlInput sdl{input};
  Harness() {
    log.SetEcho(false);
    sdl.SetScreen(Vec2(400, 300), Vec2(800, 600));  // a high-density screen: 2 pixels per point
  }
  void Frame() { input.Poll(1.f / 60.f); }
};

TEST(SdlInputTest, LeftMouseIsFire1AtBottomLeftPixelPositions) {
  Harness h;
  EXPECT_TRUE(h.sdl.HandleEvent(MouseButton(true, 100, 50)));
  h.Frame();
  EXPECT_TRUE(h.input.GetButtonDown(kFire1));
  // 100, 50 in points is 200, 100 in pixels from the top. Measured from the bottom of the 600
  // pixel screen, y becomes 600 - 100 = 500.
  EXPECT_EQ(h.input.pointerPosition(), Vec2(200, 500));
  EXPECT_EQ(h.input.pointerPositionTopLeft(), Vec2(200, 100));
  EXPECT_EQ(h.input.pointerDelta(), Vec2(0)) << "the first position is a jump, not a drag";
  h.sdl.HandleEvent(Motion(110, 40));
  h.Frame();
  EXPECT_EQ(h.input.pointerDelta(), Vec2(20, 20)) << "moving up the window is +y";
  h.sdl.HandleEvent(MouseButton(false, 110, 40));
  h.Frame();
  EXPECT_TRUE(h.input.GetButtonUp(kFire1));
}

TEST(SdlInputTest, AClickWithinOneFrameStillHoldsForAFrame) {
  Harness h;
  h.sdl.HandleEvent(MouseButton(true, 10, 10));
  // Both events arrive before a single poll. The release is held back to the next frame, otherwise
  // code that looks once per frame would never see the button held.
  h.sdl.HandleEvent(MouseButton(false, 10, 10));
  h.Frame();
  EXPECT_TRUE(h.input.GetButtonDown(kFire1));
  EXPECT_TRUE(h.input.GetButton(kFire1));
  h.Frame();
  EXPECT_TRUE(h.input.GetButtonUp(kFire1));
}

TEST(SdlInputTest, PrimaryTouchIsThePointerAndCountsOnce) {
  Harness h;
  h.sdl.HandleEvent(Finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f));
  // SDL's mouse events made from the same finger are dropped.
  h.sdl.HandleEvent(MouseButton(true, 100, 150, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
  // Point 100, 150 is the same place as the finger, so the position cannot tell whether these
  // events were dropped. The MouseLeft check below can.
  h.sdl.HandleEvent(Motion(100, 150, SDL_TOUCH_MOUSEID));
  h.Frame();
  EXPECT_TRUE(h.input.GetButtonDown(kFire1));
  EXPECT_TRUE(h.input.GetKey(Control::Touch));
  EXPECT_FALSE(h.input.GetKey(Control::MouseLeft));
  EXPECT_EQ(h.input.pointerPosition(), Vec2(200, 300));

  h.sdl.HandleEvent(Finger(SDL_FINGERDOWN, 8, 0.9f, 0.9f));    // a second finger is not the pointer
  h.sdl.HandleEvent(Finger(SDL_FINGERMOTION, 8, 0.8f, 0.8f));
  h.sdl.HandleEvent(Finger(SDL_FINGERMOTION, 7, 0.3f, 0.5f));
  h.Frame();
  // The finger moves from 0.25 to 0.3 of 800 pixels, which is 200 to 240. The tolerance is for
  // rounding, as 0.3 has no exact float.
  EXPECT_NEAR(h.input.pointerDelta().x, 40.f, 1e-3f);
  EXPECT_EQ(h.input.pointerDelta().y, 0.f);
  h.sdl.HandleEvent(Finger(SDL_FINGERUP, 8, 0.8f, 0.8f));
  h.Frame();
  EXPECT_TRUE(h.input.GetButton(kFire1)) << "lifting the second finger does not release";
  h.sdl.HandleEvent(Finger(SDL_FINGERUP, 7, 0.3f, 0.5f));
  h.Frame();
  EXPECT_TRUE(h.input.GetButtonUp(kFire1));

  // A touch made up from the mouse is dropped too.
  h.sdl.HandleEvent(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID));
  h.Frame();
  EXPECT_FALSE(h.input.GetKey(Control::Touch));
}

TEST(SdlInputTest, KeysIgnoreRepeatsAndTheBackKeyIsEscape) {
  Harness h;
  h.sdl.HandleEvent(Key(true, SDL_SCANCODE_AC_BACK));
  h.Frame();
  EXPECT_TRUE(h.input.GetKeyDown(Control::Escape));
  // Sent while the key is still held, as SDL does for auto-repeat: the key must stay down without
  // a second down edge.
  h.sdl.HandleEvent(Key(true, SDL_SCANCODE_AC_BACK, true));
  h.Frame();
  EXPECT_FALSE(h.input.GetKeyDown(Control::Escape)) << "a key repeat is not a new press";
  EXPECT_TRUE(h.input.GetKey(Control::Escape));
  h.sdl.HandleEvent(Key(false, SDL_SCANCODE_AC_BACK));
  h.Frame();
  EXPECT_TRUE(h.input.GetKeyUp(Control::Escape));
  EXPECT_TRUE(h.sdl.HandleEvent(Key(true, SDL_SCANCODE_F12))) << "unmapped keys are input, just unused";
}

TEST(SdlInputTest, ResizingKeepsPositionsInPixels) {
  Harness h;
  SDL_Event e = Window(SDL_WINDOWEVENT_SIZE_CHANGED);
  // The new size is in points. The density of 2 from the harness still applies, so 500 x 1000
  // becomes 1000 x 2000 pixels.
  e.window.data1 = 500;
  e.window.data2 = 1000;
  h.sdl.HandleEvent(e);
  h.sdl.HandleEvent(Motion(100, 100));
  h.Frame();
  EXPECT_EQ(h.input.screenSize(), Vec2(1000, 2000));
  // y is 2000 - 200 = 1800. With the old height of 600 it would have been 400.
  EXPECT_EQ(h.input.pointerPosition(), Vec2(200, 1800));
}

TEST(SdlInputTest, LosingFocusReleasesEverythingAndReenteringDoesNotJump) {
  Harness h;
  h.sdl.HandleEvent(MouseButton(true, 10, 10));
  h.sdl.HandleEvent(Key(true, SDL_SCANCODE_W));
  h.Frame();
  // No button or key up event follows, so the releases checked below come from the focus loss
  // alone. It returns false, unlike the mouse and key events, even though it changes the input.
  EXPECT_FALSE(h.sdl.HandleEvent(Window(SDL_WINDOWEVENT_FOCUS_LOST)));
  h.Frame();
  EXPECT_TRUE(h.input.GetButtonUp(kFire1));
  EXPECT_TRUE(h.input.GetKeyUp(Control::W));
  h.sdl.HandleEvent(Window(SDL_WINDOWEVENT_ENTER));
  // From 10, 10 to 300, 200 would be a drag of 580 pixels right and 380 down if the enter event
  // did not make the next position a fresh start.
  h.sdl.HandleEvent(Motion(300, 200));
  h.Frame();
  EXPECT_EQ(h.input.pointerDelta(), Vec2(0)) << "the pointer re-entering far away is not a drag";
}

}  // namespace
}  // namespace wyrm
