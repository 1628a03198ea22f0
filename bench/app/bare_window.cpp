// The floor of a windowed start-up: SDL2 video, a GL 3.3 core context like
// the game's, one cleared frame swapped; then it prints when that happened.
#include <SDL.h>

#include <chrono>
#include <cstdio>

int main(int, char**) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "bare_window: cannot start SDL video: %s\n", SDL_GetError());
    return 1;
  }
  // SDL reads these attributes when it creates the window and context, so they must be set before
  // both calls.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 720, 1280,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
  // A failed window leaves the context null too, so the single check below covers both failures.
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    std::fprintf(stderr, "bare_window: no window or GL 3.3 context: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_MakeCurrent(window, context);
  SDL_GL_SetSwapInterval(1);
  using ClearColor = void (*)(float, float, float, float);
  using Clear = void (*)(unsigned);
  // Entry points are fetched at run time, after the context is made current, so no GL header is
  // needed.
  auto clearColor = reinterpret_cast<ClearColor>(SDL_GL_GetProcAddress("glClearColor"));
  auto clear = reinterpret_cast<Clear>(SDL_GL_GetProcAddress("glClear"));
  if (!clearColor || !clear) {
    std::fprintf(stderr, "bare_window: no glClear\n");
    return 1;
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
  clearColor(0.2f, 0.3f, 0.4f, 1.f);
  clear(0x00004000u | 0x00000100u);  // colour and depth
  SDL_GL_SwapWindow(window);
  // Taken once the swap call returns and before any teardown. It is an absolute steady-clock
  // reading: startup_bench subtracts its own launch reading from it, which needs both processes to
  // share that clock, as they do on Linux.
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  // startup_bench searches the output for this exact prefix and parses the number after it, so
  // both sides must change together.
  std::printf("first-swap-ns: %lld\n", static_cast<long long>(ns.count()));
  // Stdout is block-buffered when it goes to a pipe; flushing sends the stamp before the teardown
  // starts.
  std::fflush(stdout);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
