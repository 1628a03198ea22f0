// The frame limiter's real pacing: 600 frames of the game scene in a window
// (offscreen without a display), with the limiter and then without it in
// the same run. Prints the mean, median and p99 frame interval, the spin
// per frame (wall time in the limiter's busy wait, and the extra CPU time
// per frame over the unlimited run), and the mean's distance from 1/60 s;
// then the limiter alone, the same scene headless held to real time.
// Not a test: it prints, it does not judge.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "apps/wyrm/game_app.h"
#include "engine/core/frame_stats.h"
#include "engine/platform/app/app.h"
#include "engine/scene/world.h"
#include "game/utilities/frame_rate_manager.h"

namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Result {
  wyrm::FrameStats::Summary stats;
  double cpuPerFrame = 0;
  double spinPerFrame = 0;
};

int Measure(bool limited, int frames, Result& out) {
  using namespace wyrm;
  const char* display = std::getenv("DISPLAY");
  AppDesc ad;
  // Small, so llvmpipe on a shared machine renders well inside the budget
  // and the figures are the limiter's, not the renderer's.
  ad.width = 270;
  ad.height = 480;
  ad.vsync = false;
  if (!display || !*display) ad.videoDriver = "offscreen";
  auto app = App::Create(ad);
  if (!app) return std::fprintf(stderr, "pacing: %s\n", app.error().c_str()), 1;
  app::Options o;
  o.scene = "game";
  o.dataDir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/wyrm-pacing-bench";
  auto made = app::MakeGameWorld(o, false);
  if (!made) return std::fprintf(stderr, "pacing: %s\n", made.error().c_str()), 1;
  World& world = *made.value();
  if (Status s = (*app)->Attach(world); !s) return std::fprintf(stderr, "pacing: %s\n", s.error().c_str()), 1;
  auto* limiter = world.FindObjectOfType<game::FrameRateManager>();
  if (!limiter) return std::fprintf(stderr, "pacing: the game scene has no FrameRateManager\n"), 1;
  // Warm up (first uploads, the loading screen's fade), then measure.
  RunOptions warm;
  warm.maxFrames = 60;
  if (Status s = (*app)->Run(world, warm); !s) return std::fprintf(stderr, "pacing: %s\n", s.error().c_str()), 1;
  world.time().realTimePacing = limited;
  FrameStats stats(static_cast<size_t>(frames));
  RunOptions ro;
  ro.maxFrames = frames + 1;  // the first interval is not counted
  ro.frameStats = &stats;
  const double spin0 = limiter->totalSpinSeconds;
  const double cpu0 = ThreadCpuSeconds();
  if (Status s = (*app)->Run(world, ro); !s) return std::fprintf(stderr, "pacing: %s\n", s.error().c_str()), 1;
  out.cpuPerFrame = (ThreadCpuSeconds() - cpu0) / frames;
  out.spinPerFrame = (limiter->totalSpinSeconds - spin0) / frames;
  out.stats = stats.Summarise();
  std::printf("%s: %s\n", limited ? "limited  " : "unlimited", stats.Report().c_str());
  return 0;
}

// The limiter alone: the same scene headless, held to real time, so the
// figures do not depend on how fast this machine renders.
int MeasureHeadless(int frames, Result& out) {
  using namespace wyrm;
  app::Options o;
  o.scene = "game";
  o.dataDir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/wyrm-pacing-bench";
  auto made = app::MakeGameWorld(o, true);
  if (!made) return std::fprintf(stderr, "pacing: %s\n", made.error().c_str()), 1;
  World& world = *made.value();
  auto* limiter = world.FindObjectOfType<game::FrameRateManager>();
  if (!limiter) return std::fprintf(stderr, "pacing: the game scene has no FrameRateManager\n"), 1;
  world.StepFrames(60);
  world.time().realTimePacing = true;
  world.MarkRealTimeBreak();
  FrameStats stats(static_cast<size_t>(frames));
  Clock& clock = world.clock();
  const double spin0 = limiter->totalSpinSeconds;
  const double cpu0 = ThreadCpuSeconds();
  double last = clock.Now();
  for (int i = 0; i < frames; ++i) {
    world.Step(1.f / 60.f);
    const double now = clock.Now();
    stats.Add(now - last);
    last = now;
  }
  out.cpuPerFrame = (ThreadCpuSeconds() - cpu0) / frames;
  out.spinPerFrame = (limiter->totalSpinSeconds - spin0) / frames;
  out.stats = stats.Summarise();
  std::printf("headless : %s\n", stats.Report().c_str());
  return 0;
}

}  // namespace

int main() {
  constexpr int kFrames = 600;
  Result unlimited, limited;
  if (int rc = Measure(false, kFrames, unlimited)) return rc;
  if (int rc = Measure(true, kFrames, limited)) return rc;
  const double target = 1.0 / 60.0;
  const double off = (limited.stats.mean - target) / target * 100.0;
  std::printf("pacing: mean %.3f ms (%+.2f%% from 16.667 ms, goal within 1%%), p99 %.3f ms (goal <= 18 ms)\n",
              limited.stats.mean * 1e3, off, limited.stats.p99 * 1e3);
  std::printf("pacing: spin %.3f ms of wall time per frame; CPU %.3f ms per frame limited, %.3f ms unlimited "
              "(ratio %.2fx, the spin's extra %.3f ms)\n",
              limited.spinPerFrame * 1e3, limited.cpuPerFrame * 1e3, unlimited.cpuPerFrame * 1e3,
              unlimited.cpuPerFrame > 0 ? limited.cpuPerFrame / unlimited.cpuPerFrame : 0.0,
              (limited.cpuPerFrame - unlimited.cpuPerFrame) * 1e3);
  std::printf("pacing: unlimited frames take %.3f ms on average here (%.2fx the budget)\n",
              unlimited.stats.mean * 1e3, unlimited.stats.mean / target);
  Result alone;
  if (int rc = MeasureHeadless(kFrames, alone)) return rc;
  std::printf("pacing, limiter alone: mean %.3f ms (%+.2f%%), p99 %.3f ms, spin %.3f ms per frame, CPU %.3f ms per frame\n",
              alone.stats.mean * 1e3, (alone.stats.mean - target) / target * 100.0, alone.stats.p99 * 1e3,
              alone.spinPerFrame * 1e3, alone.cpuPerFrame * 1e3);
  return 0;
}
