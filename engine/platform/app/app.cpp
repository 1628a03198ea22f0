#include "engine/platform/app/app.h"

#include <SDL.h>
#include <epoxy/gl.h>

#if defined(__SANITIZE_ADDRESS__) && defined(__linux__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#define WYRM_PIN_GL_DRIVER 1
#endif

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/frame_stats.h"
#include "engine/platform/preferences.h"
#include "engine/platform/store.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/render_world.h"
#include "engine/scene/world.h"

namespace wyrm {

struct App::Sdl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool initialised = false;
  ~Sdl() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    if (initialised) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
};

namespace {

WindowRect ToRect(const SDL_Rect& r) { return WindowRect{r.x, r.y, r.w, r.h}; }

DisplayArea DisplayAt(int index) {
  SDL_Rect bounds{0, 0, 0, 0}, usable{0, 0, 0, 0};
  SDL_GetDisplayBounds(index, &bounds);
  if (SDL_GetDisplayUsableBounds(index, &usable) != 0 || usable.w <= 0 || usable.h <= 0) usable = bounds;
  return DisplayArea{ToRect(bounds), ToRect(usable)};
}

std::vector<DisplayArea> ConnectedDisplays() {
  std::vector<DisplayArea> out;
  for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) out.push_back(DisplayAt(i));
  return out;
}

// The window system copies the pixels; the surface only lends them.
void SetIcon(SDL_Window* window, const Image& icon) {
  if (icon.width() <= 0 || icon.height() <= 0) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon.data()), icon.width(),
                                                            icon.height(), 32, icon.width() * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

#if defined(WYRM_PIN_GL_DRIVER)
// The GL driver holds a few blocks in its globals until exit, but is
// unloaded when the window closes, so the leak check at exit would see them
// as lost; kept mapped, they stay reachable as they are.
void PinGlDriver() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}
#endif

}  // namespace

namespace {
// Runs `fn` on a worker until it goes out of scope, or then on this thread
// when no worker could start.
class Beside {
 public:
  explicit Beside(const std::function<void()>& fn) : _fn(fn) {
    if (!_fn) return;
    try {
      _worker = std::thread(_fn);
    } catch (const std::system_error&) {
    }
  }
  ~Beside() {
    if (_worker.joinable()) _worker.join();
    else if (_fn) _fn();
  }
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;

 private:
  const std::function<void()>& _fn;
  std::thread _worker;
};
}  // namespace

Result<std::unique_ptr<App>> App::Create(const AppDesc& desc) {
  if (desc.width < 0 || desc.height < 0 || (desc.width == 0) != (desc.height == 0))
    return MakeError("window size " + std::to_string(desc.width) + "x" + std::to_string(desc.height) +
                     " must be positive (or 0x0 to fit the display)");
  std::unique_ptr<App> app(new App());
  app->_sdl = std::make_unique<Sdl>();
  if (!desc.videoDriver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, desc.videoDriver.c_str());
  // One finger: touches arrive as the mouse, and the mouse never as touches.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return MakeError(std::string("cannot start SDL video: ") + SDL_GetError());
  app->_sdl->initialised = true;
  // Started after SDL's own start-up, which is not safe to run beside
  // anything else that starts SDL (the audio device's opener).
  Beside beside(desc.whileOpening);

#if defined(__ANDROID__)
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
#endif
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);

  // The window opens on the primary display, fitted to its usable area,
  // unless the caller gave a size.
  const DisplayArea home = DisplayAt(0);
  // A driver that reports no display (offscreen) gets the portrait default.
  WindowRect r = home.usable.width > 0 && home.usable.height > 0 ? FitWindow(home.usable) : WindowRect{0, 0, 720, 1280};
  app->_sized = desc.width > 0;
  if (app->_sized) r = WindowRect{0, 0, desc.width, desc.height};
  // Hidden until Attach: a remembered window moves before anyone sees it.
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
  app->_show = !desc.hidden;
  app->_pauseOnFocusLoss = desc.pauseOnFocusLoss;
  const bool placed = !app->_sized && home.usable.width > 0;
  const int x = placed ? r.x : int(SDL_WINDOWPOS_CENTERED);
  const int y = placed ? r.y : int(SDL_WINDOWPOS_CENTERED);
  app->_sdl->window = SDL_CreateWindow(desc.title.c_str(), x, y, r.width, r.height, flags);
  if (!app->_sdl->window) return MakeError(std::string("cannot open the window: ") + SDL_GetError());
  SDL_SetWindowMinimumSize(app->_sdl->window, kWindowMinEdge, kWindowMinEdge);
  SetIcon(app->_sdl->window, desc.icon);
  app->_windowed = app->windowRect();
  app->_sdl->context = SDL_GL_CreateContext(app->_sdl->window);
  if (!app->_sdl->context)
    return MakeError(std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError());
  SDL_GL_MakeCurrent(app->_sdl->window, app->_sdl->context);
#if defined(WYRM_PIN_GL_DRIVER)
  PinGlDriver();
#endif
  // Adaptive vsync when the driver has it, plain vsync otherwise.
  app->_swapInterval = desc.vsync ? 1 : 0;
  if (desc.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  if (!desc.vsync) SDL_GL_SetSwapInterval(0);
  return app;
}

App::~App() {
  // The World (which owns the renderer) may outlive the app: from here on
  // the renderer leaves its GL objects to die with the context.
  *_contextAlive = false;
  _sdl.reset();
}

int App::drawableWidth() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(_sdl->window, &w, &h);
  return w;
}

int App::drawableHeight() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(_sdl->window, &w, &h);
  return h;
}

WindowRect App::windowRect() const {
  WindowRect r;
  SDL_GetWindowPosition(_sdl->window, &r.x, &r.y);
  SDL_GetWindowSize(_sdl->window, &r.width, &r.height);
  return r;
}

DisplayArea App::display() const {
  int index = SDL_GetWindowDisplayIndex(_sdl->window);
  return DisplayAt(index < 0 ? 0 : index);
}

bool App::fullscreen() const { return (SDL_GetWindowFlags(_sdl->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

void App::SetFullscreen(bool on) {
  if (on == fullscreen()) return;
  if (on) _windowed = windowRect();
  SDL_SetWindowFullscreen(_sdl->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  ScreenChanged();
}

void App::SetWindowSize(int width, int height) {
  SDL_SetWindowSize(_sdl->window, std::max(width, kWindowMinEdge), std::max(height, kWindowMinEdge));
  ScreenChanged();
}

Status App::Attach(World& world) {
  if (_world) return MakeError("this app already draws a World");
  const bool gles = !epoxy_is_desktop_gl();
  GlRendererDesc rd{gles, true, _contextAlive};
  // The programs are kept beside the player's store, so the next launch
  // on this machine loads them instead of compiling.
  if (const Store* store = world.FindService<Store>(); store && !store->readOnly())
    rd.programCache = store->dataDir() / "gl-programs";
  auto r = GlRenderer::Create(rd);
  if (!r) return MakeError(r.error());
  _renderer = &GlRenderer::Attach(world, std::move(r.value()));
  _world = &world;
  world.time().realTimePacing = true;
  bool full = false;
  if (Preferences* prefs = world.FindService<Preferences>(); prefs && !_sized) {
    _prefs = prefs;
    full = RestoreWindowState(*prefs);
  }
  if (_show) SDL_ShowWindow(_sdl->window);
  if (full) SetFullscreen(true);  // once shown: a hidden window has no display to fill
  ScreenChanged();
  return {};
}

bool App::RestoreWindowState(Preferences& prefs) {
  if (prefs.HasKey(kPrefWidth) && prefs.HasKey(kPrefHeight) && prefs.HasKey(kPrefX) && prefs.HasKey(kPrefY)) {
    WindowRect remembered{prefs.GetInt(kPrefX), prefs.GetInt(kPrefY), prefs.GetInt(kPrefWidth),
                          prefs.GetInt(kPrefHeight)};
    std::vector<DisplayArea> displays = ConnectedDisplays();
    if (auto r = RestoreWindow(remembered, displays, display())) {
      SDL_SetWindowSize(_sdl->window, r->width, r->height);
      SDL_SetWindowPosition(_sdl->window, r->x, r->y);
      _windowed = *r;
    }
  }
  return prefs.GetInt(kPrefFullscreen, 0) != 0;
}

Status App::SaveWindowState(Preferences& prefs) const {
  const bool full = fullscreen();
  const WindowRect r = full ? _windowed : windowRect();
  for (auto [key, value] : {std::pair{kPrefX, r.x}, {kPrefY, r.y}, {kPrefWidth, r.width}, {kPrefHeight, r.height},
                            {kPrefFullscreen, full ? 1 : 0}})
    if (prefs.GetInt(key, value + 1) != value)
      if (Status s = prefs.SetInt(key, value); !s) return s;
  return {};
}

Screen App::CurrentScreen() const {
  int w = 0, h = 0, ww = 0, wh = 0;
  SDL_GL_GetDrawableSize(_sdl->window, &w, &h);
  SDL_GetWindowSize(_sdl->window, &ww, &wh);
  Screen s;
  s.width = std::max(1, w);
  s.height = std::max(1, h);
  s.dpiScale = ww > 0 ? static_cast<float>(w) / ww : 1.f;
  return s;
}

void App::ScreenChanged() {
  if (!fullscreen()) _windowed = windowRect();
  const Screen s = CurrentScreen();
  if (_world)
    if (RenderWorld* rw = RenderWorld::Find(*_world)) rw->SetScreen(s);
  if (_onResize) _onResize(Vec2(s.width, s.height) / s.dpiScale, Vec2(s.width, s.height));
}

void App::SetPaused(bool paused) {
  if (paused == _paused) return;
  _paused = paused;
  // The game hears of it too: it opens its pause panel.
  if (_world) _world->SetFocused(!paused);
  if (!paused) {
    _resumed = true;
    // The limiter's schedule starts again from now, not from before the pause.
    if (_world) _world->MarkRealTimeBreak();
  }
  if (_onPause) _onPause(paused);
}

bool App::PumpEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    bool screen = false;
    switch (e.type) {
      case SDL_QUIT: _quit = true; break;
      case SDL_APP_WILLENTERBACKGROUND: SetPaused(true); break;
      case SDL_APP_DIDENTERFOREGROUND: SetPaused(false); break;
      case SDL_KEYDOWN:
        if (!e.key.repeat && (e.key.keysym.sym == SDLK_F11 ||
                              ((e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) &&
                               (e.key.keysym.mod & KMOD_ALT))))
          SetFullscreen(!fullscreen());
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: _quit = true; break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            if (_pauseOnFocusLoss) SetPaused(true);
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_HIDDEN: SetPaused(true); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN: SetPaused(false); break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_MOVED:
          case SDL_WINDOWEVENT_DISPLAY_CHANGED: screen = true; break;
          default: break;
        }
        break;
      default: break;
    }
    if (_onEvent) _onEvent(e);
    // After the input backend, so the exact pixel density wins over its guess.
    if (screen) ScreenChanged();
  }
  return !_quit;
}

void App::ApplyPacing(World& world) {
  const int want = world.time().vSyncCount > 0 ? 1 : 0;
  if (want == _swapInterval) return;
  _swapInterval = want;
  if (want && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  if (!want) SDL_GL_SetSwapInterval(0);
}

void App::Frame(World& world, float dt) {
  if (RenderWorld* rw = RenderWorld::Find(world)) rw->SetScreen(CurrentScreen());
  ApplyPacing(world);
  world.Step(dt);
}

Image App::Capture() const { return _renderer ? _renderer->ReadPixels(drawableWidth(), drawableHeight()) : Image(); }

Status App::Run(World& world, const RunOptions& o) {
  if (!_world) {
    if (Status s = Attach(world); !s) return s;
  }
  Clock& clock = world.clock();
  double last = clock.Now();
  Status result;
  bool shotTaken = false;
  for (int frame = 0; o.maxFrames < 0 || frame < o.maxFrames; ++frame) {
    if (!PumpEvents()) break;
    if (_paused && o.screenshotPath.empty() && o.fixedDelta <= 0.f && !o.nextDelta) {
      // Nothing moves while paused; wait for the next event instead of spinning.
      SDL_WaitEventTimeout(nullptr, 100);
      --frame;
      last = clock.Now();
      continue;
    }
    const double now = clock.Now();
    const double interval = now - last;
    float dt = static_cast<float>(interval);
    last = now;
    if (o.frameStats && frame > 0) o.frameStats->Add(interval);
    if (o.fixedDelta > 0.f) dt = o.fixedDelta;
    if (o.nextDelta) dt = o.nextDelta();
    if (_resumed && !o.nextDelta) {
      dt = std::min(dt, kResumeStep);
      _resumed = false;
    }
    Frame(world, dt);
    // Asked once a frame: the bot's answer counts frames.
    const bool last = (o.stopWhen && o.stopWhen()) || world.quitRequested() ||
                      (o.maxFrames >= 0 && frame + 1 >= o.maxFrames);
    if (!o.screenshotPath.empty() && (o.screenshotFrame > 0 ? frame + 1 >= o.screenshotFrame : last)) {
      Image shot = Capture();
      SDL_GL_SwapWindow(_sdl->window);
      result = shot.WritePng(o.screenshotPath, false);
      shotTaken = true;
      break;
    }
    if (o.shotNow)
      if (std::string path = o.shotNow(); !path.empty())
        if (Status s = Capture().WritePng(path, false); !s && result) result = s;
    SDL_GL_SwapWindow(_sdl->window);
    if (frame == 0) {
      if (o.firstShown) o.firstShown();
      // What the first frame did not draw is compiled now, not when a
      // later frame first needs it.
      if (Status s = _renderer->LinkScenePrograms(); !s) {
        result = s;
        break;
      }
    }
    if (last) break;
    // The engine's own cap: whole milliseconds of sleep, no spinning.
    if (const int cap = world.time().targetFrameRate; cap > 0) {
      const double left = now + 1.0 / cap - clock.Now();
      if (left >= 0.001) clock.SleepMilliseconds(static_cast<int>(left * 1000.0));
    }
  }
  if (!o.screenshotPath.empty() && !shotTaken)
    result = MakeError("no screenshot written to " + o.screenshotPath + ": the run ended before " +
                       (o.screenshotFrame > 0 ? "frame " + std::to_string(o.screenshotFrame) : "its last frame"));
  if (_prefs)
    if (Status s = SaveWindowState(*_prefs); !s && result) result = s;
  return result;
}

}  // namespace wyrm
