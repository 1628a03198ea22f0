// App: the SDL2 window, its GL 3.3 core context and the frame loop that
// steps a World with real time. Pauses (and asks for mute) on focus loss or
// minimise, resumes with a clamped step, quits on close, and can write a
// screenshot after a number of frames. With the "offscreen" video driver it
// renders with no display at all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/result.h"
#include "engine/render/image.h"
#include "engine/scene/fwd.h"

union SDL_Event;

namespace wyrm {

class GlRenderer;

struct AppDesc {
  std::string title = "wyrm";
  int width = 720;  ///< window size in screen points (portrait by default)
  int height = 1280;
  bool resizable = true;
  bool vsync = true;
  bool hidden = false;
  /// SDL video driver to force ("offscreen" renders with no display; empty:
  /// SDL's choice, with SDL_VIDEODRIVER still honoured).
  std::string videoDriver;
};

struct RunOptions {
  int maxFrames = -1;          ///< -1: until the window closes
  std::string screenshotPath;  ///< written after frame `screenshotFrame` (then the loop ends)
  int screenshotFrame = 3;
  /// > 0: each frame advances by this instead of real time (repeatable shots).
  float fixedDelta = 0.f;
  /// Asked after each frame; true ends the run (a bot that has finished).
  std::function<bool()> stopWhen;
};

class App {
 public:
  /// Raw SDL events, for the input backend (called before the World's frame).
  using EventHook = std::function<void(const SDL_Event&)>;
  /// Called with true when the app pauses (focus lost, minimised) and false on resume.
  using PauseHook = std::function<void(bool paused)>;

  /// Opens the window and context. Errors say what SDL or GL reported.
  static Result<std::unique_ptr<App>> Create(const AppDesc& desc);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  /// Gives `world` a GL renderer drawing into this window and keeps its
  /// screen size current. One World per app.
  Status Attach(World& world);

  void SetEventHook(EventHook hook) { _onEvent = std::move(hook); }
  void SetPauseHook(PauseHook hook) { _onPause = std::move(hook); }

  /// Runs frames until quit, maxFrames or the screenshot is taken.
  Status Run(World& world, const RunOptions& options = {});
  /// Handles pending events; false once the app should quit.
  bool PumpEvents();
  /// One frame: screen size, World::Step (which renders), swap.
  void Frame(World& world, float dt);
  /// Renders nothing; reads the last rendered frame (call before the swap).
  Image Capture() const;

  bool paused() const { return _paused; }
  bool quitRequested() const { return _quit; }
  int drawableWidth() const;
  int drawableHeight() const;
  /// Longest step handed to the World right after a pause.
  static constexpr float kResumeStep = 1.f / 30.f;

 private:
  App() = default;
  void SetPaused(bool paused);

  struct Sdl;
  std::unique_ptr<Sdl> _sdl;
  std::shared_ptr<bool> _contextAlive = std::make_shared<bool>(true);
  World* _world = nullptr;
  GlRenderer* _renderer = nullptr;
  EventHook _onEvent;
  PauseHook _onPause;
  bool _paused = false;
  bool _quit = false;
  bool _resumed = false;
};

}  // namespace wyrm
