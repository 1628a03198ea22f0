// App: the SDL2 window, its GL 3.3 core context and the frame loop that
// steps a World with real time from the World's clock. The window opens
// fitted to the display (or where it was last left), resizes, toggles
// borderless fullscreen on F11 and Alt+Enter, pauses (and asks for mute) on
// focus loss or minimise, resumes with a clamped step, quits on close, and
// can write a screenshot after a number of frames. With the "offscreen"
// video driver it renders with no display at all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/core/result.h"
#include "engine/platform/app/window_fit.h"
#include "engine/render/image.h"
#include "engine/scene/fwd.h"

union SDL_Event;

namespace wyrm {

class GlRenderer;
struct Screen;
class FrameStats;
class Preferences;

struct AppDesc {
  std::string title = "wyrm";
  /// Window size in screen points; 0 fits the window to the display it
  /// opens on (FitWindow) and lets a remembered window be restored.
  int width = 0;
  int height = 0;
  bool resizable = true;
  bool vsync = true;
  bool hidden = false;
  /// false: the game goes on when the keyboard focus moves to another
  /// window (windows sharing one display, as the tests' do, each take it as
  /// they open); minimised, hidden or in the background it still pauses.
  bool pauseOnFocusLoss = true;
  /// Drawn in code; empty keeps the window system's default icon.
  Image icon;
  /// SDL video driver to force ("offscreen" renders with no display; empty:
  /// SDL's choice, with SDL_VIDEODRIVER still honoured).
  std::string videoDriver;
  /// Work that needs neither the window nor GL (the game makes its World):
  /// it runs on a worker from the moment SDL video is up while the window
  /// and context open, and Create returns once it is done, window or not.
  /// With no thread to be had it runs on the caller's, after the context.
  /// Never run when SDL video cannot start.
  std::function<void()> whileOpening;
};

struct RunOptions {
  int maxFrames = -1;          ///< -1: until the window closes
  std::string screenshotPath;  ///< written after frame `screenshotFrame` (then the loop ends)
  /// <= 0: the run's last frame (stopWhen, maxFrames or a quit ends it).
  int screenshotFrame = 3;
  /// > 0: each frame advances by this instead of real time (repeatable shots).
  float fixedDelta = 0.f;
  /// When set, each frame advances by what it returns (a replay's recorded
  /// steps); it wins over fixedDelta.
  std::function<float()> nextDelta;
  /// Asked after each frame; true ends the run (a bot that has finished).
  std::function<bool()> stopWhen;
  /// Asked after each frame; a path back writes that frame to it as a PNG
  /// and the run goes on (the moments a bot reaches).
  std::function<std::string()> shotNow;
  /// When set, every frame's real interval is added to it.
  FrameStats* frameStats = nullptr;
  /// Called once, right after the first frame is swapped to the screen.
  std::function<void()> firstShown;
};

class App {
 public:
  /// Raw SDL events, for the input backend (called before the World's frame).
  using EventHook = std::function<void(const SDL_Event&)>;
  /// Called with true when the app pauses (focus lost, minimised) and false on resume.
  using PauseHook = std::function<void(bool paused)>;
  /// Called after the window changed size or pixel density: the window
  /// size in screen points and the drawable size in pixels.
  using ResizeHook = std::function<void(Vec2 windowSize, Vec2 drawableSize)>;

  /// Opens the window (hidden until Attach) and its context. Errors say what SDL or GL reported.
  static Result<std::unique_ptr<App>> Create(const AppDesc& desc);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  /// Gives `world` a GL renderer drawing into this window, keeps its screen
  /// size current, turns its real-time pacing on and shows the window.
  /// When the World has a preference store and the window was opened
  /// without a size, the last windowed size, position and fullscreen state
  /// come back from it (if they still fit a connected display) and are
  /// written back when Run ends. A World with a writable store keeps the
  /// renderer's linked programs in its data folder (gl-programs/).
  Status Attach(World& world);

  void SetEventHook(EventHook hook) { _onEvent = std::move(hook); }
  void SetPauseHook(PauseHook hook) { _onPause = std::move(hook); }
  void SetResizeHook(ResizeHook hook) { _onResize = std::move(hook); }

  /// Runs frames until quit, maxFrames or the screenshot is taken.
  Status Run(World& world, const RunOptions& options = {});
  /// Handles pending events; false once the app should quit.
  bool PumpEvents();
  /// One frame: screen size, World::Step (which renders), swap.
  void Frame(World& world, float dt);
  /// Renders nothing; reads the last rendered frame (call before the swap).
  Image Capture() const;

  /// Borderless fullscreen on the window's display, or back to the window.
  void SetFullscreen(bool fullscreen);
  bool fullscreen() const;
  /// Resizes the window (screen points); the World sees it next frame.
  void SetWindowSize(int width, int height);
  /// Position and size in screen points.
  WindowRect windowRect() const;
  /// The display the window is on.
  DisplayArea display() const;
  /// The last windowed (not fullscreen) rectangle.
  const WindowRect& windowedRect() const { return _windowed; }
  /// Writes the windowed rectangle and fullscreen state to `prefs`.
  Status SaveWindowState(Preferences& prefs) const;

  bool paused() const { return _paused; }
  bool quitRequested() const { return _quit; }
  int drawableWidth() const;
  int drawableHeight() const;
  /// Longest step handed to the World right after a pause.
  static constexpr float kResumeStep = 1.f / 30.f;

  // Preference keys of the window, apart from the game's own keys.
  static constexpr const char* kPrefX = "window.x";
  static constexpr const char* kPrefY = "window.y";
  static constexpr const char* kPrefWidth = "window.width";
  static constexpr const char* kPrefHeight = "window.height";
  static constexpr const char* kPrefFullscreen = "window.fullscreen";

 private:
  App() = default;
  void SetPaused(bool paused);
  /// Places the window as remembered; true when it was left fullscreen.
  bool RestoreWindowState(Preferences& prefs);
  /// Follows the window's size: the World's screen, the resize hook, the
  /// windowed rectangle.
  void ScreenChanged();
  Screen CurrentScreen() const;
  void ApplyPacing(World& world);

  struct Sdl;
  std::unique_ptr<Sdl> _sdl;
  std::shared_ptr<bool> _contextAlive = std::make_shared<bool>(true);
  World* _world = nullptr;
  GlRenderer* _renderer = nullptr;
  Preferences* _prefs = nullptr;  // the World's, while remembering the window
  EventHook _onEvent;
  PauseHook _onPause;
  ResizeHook _onResize;
  WindowRect _windowed;
  bool _sized = false;  // the size came from the caller: nothing restored
  bool _show = true;
  bool _pauseOnFocusLoss = true;
  int _swapInterval = 1;  // as applied to the context
  bool _paused = false;
  bool _quit = false;
  bool _resumed = false;
};

}  // namespace wyrm
