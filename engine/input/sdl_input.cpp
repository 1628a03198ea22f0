/*
 * Translates SDL mouse, touch, key and window events into InputEvents and pushes them to the Input
 * service. Pointer positions are converted to drawable pixels with y pointing up, using the sizes
 * SetScreen stores. One flag, shared by the mouse and window events, decides whether the next
 * mouse position is a jump or a motion, and one finger at a time acts as the touch pointer.
 */
#include "engine/input/sdl_input.h"

#include <SDL.h>

#include <optional>

namespace wyrm {

namespace {

// Scancodes name physical key positions, so W, A, S and D stay in the same place on every keyboard
// layout.
std::optional<Control> FromScancode(SDL_Scancode s) {
  switch (s) {
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_AC_BACK:  // the phone's back key
      return Control::Escape;
    case SDL_SCANCODE_SPACE: return Control::Space;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return Control::Return;
    case SDL_SCANCODE_TAB: return Control::Tab;
    case SDL_SCANCODE_BACKSPACE: return Control::Backspace;
    case SDL_SCANCODE_LEFT: return Control::Left;
    case SDL_SCANCODE_RIGHT: return Control::Right;
    case SDL_SCANCODE_UP: return Control::Up;
    case SDL_SCANCODE_DOWN: return Control::Down;
    case SDL_SCANCODE_W: return Control::W;
    case SDL_SCANCODE_A: return Control::A;
    case SDL_SCANCODE_S: return Control::S;
    case SDL_SCANCODE_D: return Control::D;
    case SDL_SCANCODE_Q: return Control::Q;
    case SDL_SCANCODE_E: return Control::E;
    case SDL_SCANCODE_R: return Control::R;
    case SDL_SCANCODE_F: return Control::F;
    case SDL_SCANCODE_LSHIFT: return Control::LeftShift;
    case SDL_SCANCODE_LCTRL: return Control::LeftCtrl;
    default: return std::nullopt;
  }
}

std::optional<Control> FromMouseButton(uint8_t b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return Control::MouseLeft;
    case SDL_BUTTON_RIGHT: return Control::MouseRight;
    case SDL_BUTTON_MIDDLE: return Control::MouseMiddle;
    default: return std::nullopt;
  }
}

}  // namespace

// A size with a side of zero or less is ignored and the previous one kept, since FromWindow
// divides by the window size. The Screen event is sent either way.
void SdlInput::SetScreen(Vec2 windowSize, Vec2 pixelSize) {
  if (windowSize.x > 0 && windowSize.y > 0) _window = windowSize;
  if (pixelSize.x > 0 && pixelSize.y > 0) _pixels = pixelSize;
  _input.Push(InputEvent::Screen(_pixels));
}

// SDL counts y downwards from the top, the result upwards from the bottom. With a 540x960 window
// and 1080x1920 pixels, (100, 200) becomes (200, 1520).
Vec2 SdlInput::FromWindow(float x, float y) const {
  Vec2 scale = _pixels / _window;
  return Vec2(x * scale.x, _pixels.y - y * scale.y);
}

void SdlInput::ReleaseAll() {
  for (int i = 0; i < kControlCount; ++i) {
    auto c = static_cast<Control>(i);
    // Input ignores releases of controls that are up, so this is safe to over-send.
    _input.Push(InputEvent::Release(c));
  }
  // Later events of a finger that is still down are ignored until a new finger down, and the next
  // mouse position counts as a jump.
  _fingerActive = false;
  _warpNext = true;
}

bool SdlInput::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
      _input.Push(_warpNext ? InputEvent::Warp(FromWindow(float(e.motion.x), float(e.motion.y)))
                            : InputEvent::Move(FromWindow(float(e.motion.x), float(e.motion.y))));
      _warpNext = false;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) return true;
      auto c = FromMouseButton(e.button.button);
      if (!c) return true;
      Vec2 p = FromWindow(float(e.button.x), float(e.button.y));
      // The position goes first, so the press or release happens where the button event says, even
      // if no motion event preceded it.
      _input.Push(_warpNext ? InputEvent::Warp(p) : InputEvent::Move(p));
      _warpNext = false;
      _input.Push(e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Press(*c) : InputEvent::Release(*c));
      return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return true;
      // Touch positions are fractions of the window.
      Vec2 p(e.tfinger.x * _pixels.x, _pixels.y - e.tfinger.y * _pixels.y);
      int64_t finger = static_cast<int64_t>(e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN) {
        if (_fingerActive) return true;  // only the primary finger is the pointer
        _fingerActive = true;
        _primaryFinger = finger;
        _input.Push(InputEvent::Warp(p));
        _input.Push(InputEvent::Press(Control::Touch));
      } else if (_fingerActive && finger == _primaryFinger) {
        // Moving before the release makes the touch end at its last position. Other fingers are
        // ignored, and none of them takes over when the primary one lifts.
        _input.Push(InputEvent::Move(p));
        if (e.type == SDL_FINGERUP) {
          _input.Push(InputEvent::Release(Control::Touch));
          _fingerActive = false;
        }
      }
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // A held key sends repeated key-down events; only the first is a press.
      if (e.key.repeat) return true;
      auto c = FromScancode(e.key.keysym.scancode);
      if (c) _input.Push(e.type == SDL_KEYDOWN ? InputEvent::Press(*c) : InputEvent::Release(*c));
      return true;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
          ReleaseAll();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          // The event carries the window size; the pixel density stays.
          Vec2 window(static_cast<float>(e.window.data1), static_cast<float>(e.window.data2));
          // The old pixel-to-window ratio is applied to the new size: at a ratio of 2, a 600x1000
          // window gets 1200x2000 pixels.
          if (window.x > 0 && window.y > 0) SetScreen(window, window * (_pixels / _window));
          break;
        }
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE:
          _warpNext = true;
          break;
        default:
          break;
      }
      // Window events are acted on here but reported as not being input.
      return false;
    default:
      return false;
  }
}

}  // namespace wyrm
