#include "engine/platform/app/app.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>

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

Result<std::unique_ptr<App>> App::Create(const AppDesc& desc) {
  if (desc.width <= 0 || desc.height <= 0)
    return MakeError("window size " + std::to_string(desc.width) + "x" + std::to_string(desc.height) + " must be positive");
  std::unique_ptr<App> app(new App());
  app->_sdl = std::make_unique<Sdl>();
  if (!desc.videoDriver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, desc.videoDriver.c_str());
  // One finger: touches arrive as the mouse, and the mouse never as touches.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return MakeError(std::string("cannot start SDL video: ") + SDL_GetError());
  app->_sdl->initialised = true;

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

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (desc.hidden) flags |= SDL_WINDOW_HIDDEN;
  app->_sdl->window = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, desc.width,
                                       desc.height, flags);
  if (!app->_sdl->window) return MakeError(std::string("cannot open the window: ") + SDL_GetError());
  app->_sdl->context = SDL_GL_CreateContext(app->_sdl->window);
  if (!app->_sdl->context)
    return MakeError(std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError());
  SDL_GL_MakeCurrent(app->_sdl->window, app->_sdl->context);
  // Adaptive vsync when the driver has it, plain vsync otherwise.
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

Status App::Attach(World& world) {
  if (_world) return MakeError("this app already draws a World");
  const bool gles = !epoxy_is_desktop_gl();
  auto r = GlRenderer::Create(GlRendererDesc{gles, true, _contextAlive});
  if (!r) return MakeError(r.error());
  _renderer = &GlRenderer::Attach(world, std::move(r.value()));
  _world = &world;
  return {};
}

void App::SetPaused(bool paused) {
  if (paused == _paused) return;
  _paused = paused;
  if (!paused) _resumed = true;
  if (_onPause) _onPause(paused);
}

bool App::PumpEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: _quit = true; break;
      case SDL_APP_WILLENTERBACKGROUND: SetPaused(true); break;
      case SDL_APP_DIDENTERFOREGROUND: SetPaused(false); break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: _quit = true; break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_HIDDEN: SetPaused(true); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN: SetPaused(false); break;
          default: break;
        }
        break;
      default: break;
    }
    if (_onEvent) _onEvent(e);
  }
  return !_quit;
}

void App::Frame(World& world, float dt) {
  if (RenderWorld* rw = RenderWorld::Find(world)) {
    int w = 0, h = 0, ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(_sdl->window, &w, &h);
    SDL_GetWindowSize(_sdl->window, &ww, &wh);
    rw->screen().width = std::max(1, w);
    rw->screen().height = std::max(1, h);
    rw->screen().dpiScale = ww > 0 ? static_cast<float>(w) / ww : 1.f;
  }
  world.Step(dt);
}

Image App::Capture() const { return _renderer ? _renderer->ReadPixels(drawableWidth(), drawableHeight()) : Image(); }

Status App::Run(World& world, const RunOptions& o) {
  if (!_world) {
    if (Status s = Attach(world); !s) return s;
  }
  Uint64 last = SDL_GetPerformanceCounter();
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  for (int frame = 0; o.maxFrames < 0 || frame < o.maxFrames; ++frame) {
    if (!PumpEvents()) break;
    if (_paused && o.screenshotPath.empty() && o.fixedDelta <= 0.f) {
      // Nothing moves while paused; wait for the next event instead of spinning.
      SDL_WaitEventTimeout(nullptr, 100);
      --frame;
      last = SDL_GetPerformanceCounter();
      continue;
    }
    const Uint64 now = SDL_GetPerformanceCounter();
    float dt = static_cast<float>((now - last) / freq);
    last = now;
    if (o.fixedDelta > 0.f) dt = o.fixedDelta;
    if (_resumed) {
      dt = std::min(dt, kResumeStep);
      _resumed = false;
    }
    Frame(world, dt);
    if (!o.screenshotPath.empty() && frame + 1 >= o.screenshotFrame) {
      Image shot = Capture();
      SDL_GL_SwapWindow(_sdl->window);
      if (Status s = shot.WritePng(o.screenshotPath, false); !s) return s;
      return {};
    }
    SDL_GL_SwapWindow(_sdl->window);
    if (world.quitRequested()) break;
    if (o.stopWhen && o.stopWhen()) break;
  }
  if (!o.screenshotPath.empty()) {
    return MakeError("no screenshot written to " + o.screenshotPath + ": the run ended before frame " +
                     std::to_string(o.screenshotFrame));
  }
  return {};
}

}  // namespace wyrm
