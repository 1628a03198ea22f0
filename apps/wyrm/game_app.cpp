#include "apps/wyrm/game_app.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "apps/wyrm/window_icon.h"
#include "engine/core/frame_stats.h"
#include "engine/platform/app/app.h"
#include "engine/platform/save_system.h"
#include "engine/platform/services.h"
#include "engine/platform/store.h"
#include "engine/anim/anim_system.h"
#include "engine/anim/render_properties.h"
#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/input/input_config.h"
#include "engine/input/recording.h"
#include "engine/input/replay.h"
#include "engine/input/sdl_input.h"
#include "engine/nav/nav_world.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_world.h"
#include "engine/scene/scene_file.h"
#include "engine/spline/spline_path.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/world_picker.h"
#include "game/core/settings.h"
#include "game/core/sounds.h"
#include "game/register.h"
#include "game/ui/hud_art.h"
#include "game/ui/ui_sounds.h"
#include "game/utilities/autoplay.h"
#include "engine/tween/tween.h"

namespace wyrm::app {

const TypeRegistry& AllTypes() {
  static const TypeRegistry kTypes = [] {
    TypeRegistry r;
    RegisterPhysicsTypes(r);
    RegisterNavTypes(r);
    RegisterRenderTypes(r);
    RegisterAnimTypes(r);
    RegisterUITypes(r);
    RegisterAudioTypes(r);
    RegisterSplineTypes(r);
    game::RegisterGameTypes(r);
    return r;
  }();
  return kTypes;
}

std::filesystem::path DefaultAssetsDir() {
  if (const char* env = std::getenv("WYRM_ASSETS")) return env;
  return WYRM_DEFAULT_ASSETS;
}

std::filesystem::path DefaultCompiledDir() {
  if (const char* env = std::getenv("WYRM_COMPILED")) return env;
  return WYRM_DEFAULT_COMPILED;
}

Result<std::unique_ptr<World>> MakeGameWorld(const Options& o, bool headless, game::SoundSynthesis* sounds) {
  WorldDesc d;
  d.seed = o.seed;
  d.types = &AllTypes();
  d.assetRoot = o.assetsDir.empty() ? DefaultAssetsDir() : std::filesystem::path(o.assetsDir);
  d.headless = headless;
  auto world = std::make_unique<World>(d);
  PlatformOptions po;
  po.dataDir = o.dataDir;
  // A window plays on from a store it cannot write; a headless run (a
  // check) refuses.
  po.allowReadOnlyStore = !headless;
  if (Status s = InstallPlatformServices(*world, po); !s) return MakeError(s.error());
  // Every engine service up front, so the frame's system order is the same
  // in every run rather than the order behaviours first asked for them.
  // The pointer axes' scales are tuned in the input file, not in code.
  auto inputSettings = LoadInputConfig(*world);
  if (!inputSettings) return MakeError(inputSettings.error());
  Input& input = InstallInput(*world, std::move(inputSettings.value()));
  PhysicsWorld::Install(*world);
  NavWorld::Install(*world);
  AnimSystem::Install(*world);
  InstallRendererPropertyBinder(*world);
  Tweens::Of(*world);
  RenderWorld& render = RenderWorld::Install(*world);
  if (headless) {
    // No window reports a screen, so the input's is the one screen: cameras
    // project and canvases lay out on the screen the pointer moves over
    // (a replayed window run brings its own).
    auto follow = [&render](Vec2 size) {
      render.SetScreen(Screen{static_cast<int>(size.x), static_cast<int>(size.y), 1.f});
    };
    follow(input.screenSize());
    input.screenChanged.Add(&render, follow);
  }
  UISystem::Install(*world);
  InstallWorldPointerPicker(*world);
  // A cap well under what a full wave of deaths asks for: the quietest go
  // and the mix stays clean.
  AudioDesc audio;
  audio.maxVoices = 24;
  audio.standardClips = false;  // the game's sound synthesis makes them, beside its own
  InstallAudio(*world, audio);
  game::Sounds::Install(*world, sounds);
  // The player's own choices apply from the first frame.
  game::Settings::Install(*world);
  game::InstallUiSounds(*world);
  game::InstallGameAssets(*world);
  world->templates().SetCompiledDir(DefaultCompiledDir(), &world->log());
  if (Status s = world->scenes().LoadBuildList(); !s) return MakeError(s.error());
  Status loaded = o.scene.empty() ? world->scenes().LoadScene(0)
                                  : world->scenes().LoadSceneFile("scenes/" + o.scene + ".json");
  if (!loaded) return MakeError(loaded.error());
  if (o.fps) {
    // The counter outlives scene loads: it watches the whole run.
    auto counter = world->Instantiate(kFpsCounterTemplate);
    if (!counter) return MakeError(counter.error());
    world->DontDestroyOnLoad(*counter.value());
  }
  if (const Store* store = world->FindService<Store>(); store && store->readOnly()) {
    // The player is told on screen, for the whole run, not only on a
    // terminal they may never see.
    auto notice = world->Instantiate(kStoreNoticeTemplate);
    if (!notice) return MakeError(notice.error());
    world->DontDestroyOnLoad(*notice.value());
  }
  return world;
}

namespace {

// Ends a recording and writes it with the run's end state; the frame count
// on success.
Result<size_t> SaveRecordingAtExit(Input& input, const std::string& path, uint64_t finalHash) {
  InputRecording r = input.StopRecording();
  r.finalHash = finalHash;
  if (Status s = SaveRecording(r, path); !s) return MakeError(s.error());
  return r.frames.size();
}

// Savables go with their objects when the World ends: save while they are
// here, and wait for the store to commit everything handed over. False (and
// an error in the log) when something was not saved.
bool SaveGameAtExit(World& world) {
  Status saved;
  if (auto* saves = world.FindService<SaveSystem>()) saved = saves->SaveNow();
  if (auto* store = world.FindService<Store>())
    if (Status s = store->Flush(); !s) {
      world.log().Error("storage: not every write was saved at exit: {}", s.error());
      if (saved) saved = s;
    }
  if (!saved) std::fprintf(stderr, "wyrm: saving at exit failed: %s\n", saved.error().c_str());
  return bool(saved);
}

// The recording of --replay, with the run's seed taken from it unless one
// was given; false (and a line on stderr) when it cannot be replayed.
bool LoadReplay(Options& o, std::shared_ptr<const InputRecording>& recording) {
  if (o.replay.empty()) return true;
  auto r = LoadRecording(o.replay);
  if (!r) {
    std::fprintf(stderr, "wyrm: %s\n", r.error().c_str());
    return false;
  }
  if (!o.seedGiven) o.seed = r.value().seed;
  if (Status s = CheckRecordingSeed(r.value(), o.seed); !s) {
    std::fprintf(stderr, "wyrm: %s\n", s.error().c_str());
    return false;
  }
  recording = std::make_shared<const InputRecording>(std::move(r.value()));
  return true;
}

// The bot as the input's source, when asked for: a recording keeps its
// presses as it keeps a player's.
game::Autoplay* InstallBot(World& world, const Options& o) {
  if (!o.autoplay || !world.FindService<Input>()) return nullptr;
  game::Autoplay::Settings as;
  as.levels = o.levels;
  as.passive = o.passive;
  as.clumsy = o.clumsy;
  as.seed = o.seed;
  return &game::Autoplay::Install(world, as);
}

// The bot's summary; false when it did not do what it was asked (a loss
// is what a passive run is for).
bool ReportBot(const game::Autoplay& bot, const Options& o) {
  std::printf("%s\n", bot.Summary().c_str());
  if (o.passive)
    std::printf("wyrm: passive autoplay %s, %d arrivals\n",
                bot.done() ? "lost the level and retried" : "did not see the level lost and restarted", bot.arrivals());
  else
    std::printf("wyrm: autoplay won %d of %d levels, %d arrivals\n", bot.won(), o.levels, bot.arrivals());
  return bot.done();
}

}  // namespace

int RunHeadless(const Options& given) {
  Options o = given;
  std::shared_ptr<const InputRecording> recording;
  if (!LoadReplay(o, recording)) return 1;
  // A headless run is a check (CI, bots): an error the game logged fails it.
  // Declared before the World, whose log may still call the sink as it ends.
  int errors = 0;
  std::string firstError;
  auto made = MakeGameWorld(o, true);
  if (!made) {
    std::fprintf(stderr, "wyrm: %s\n", made.error().c_str());
    return 1;
  }
  World& world = *made.value();
  world.log().AddSink([&](LogLevel level, std::string_view line) {
    if (level == LogLevel::Error && errors++ == 0) firstError = line;
    if (level == LogLevel::Info)
      std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
    else
      std::fprintf(stderr, "%s%.*s\n", level == LogLevel::Error ? "error: " : "warning: ",
                   static_cast<int>(line.size()), line.data());
  });
  world.log().SetEcho(false);
  std::printf("wyrm: scene '%s' (build index %d), %zu objects\n", world.scenes().activeSceneFile().c_str(),
              world.scenes().activeBuildIndex(), world.objectCount());
  Audio* audio = world.FindService<Audio>();
  if (!o.audioOut.empty()) {
    Status s = audio ? audio->CaptureTo(o.audioOut) : Status(MakeError("there is no audio service"));
    if (!s) {
      std::fprintf(stderr, "wyrm: --audio-out: %s\n", s.error().c_str());
      return 1;
    }
  }
  Input* input = world.FindService<Input>();
  ReplaySource* replay = nullptr;
  if (recording && input) {
    auto source = std::make_unique<ReplaySource>(recording, world.log());
    replay = source.get();
    input->SetSource(std::move(source));
  }
  if (!o.record.empty() && input) input->StartRecording(world.seed());
  game::Autoplay* autoplay = InstallBot(world, o);
  // Autoplay stops a second after its last win; its default budget is five
  // minutes of game per level.
  int64_t frames = replay ? static_cast<int64_t>(recording->frames.size())
                          : (o.frames >= 0 ? o.frames : (autoplay ? int64_t{18000} * o.levels : 600));
  uint32_t lastScene = world.scenes().activeSceneId();
  int afterDone = 0;
  if (o.realTime) world.time().realTimePacing = true;
  // Room for every interval only when they are kept: a 200-level budget is 28 MB.
  FrameStats stats(o.frameStats && frames > 0 ? static_cast<size_t>(frames) : 0);
  Clock& clock = world.clock();
  double frameStart = clock.Now();
  for (int64_t i = 0; i < frames; ++i) {
    if (autoplay && autoplay->done() && ++afterDone > 60) {
      frames = i;
      break;
    }
    world.Step(replay ? replay->NextDelta() : 1.f / 60.f);
    if (o.frameStats) {
      const double now = clock.Now();
      stats.Add(now - frameStart);
      frameStart = now;
    }
    if (world.quitRequested()) {
      frames = i + 1;
      std::printf("wyrm: quit at frame %lld\n", static_cast<long long>(frames));
      break;
    }
    // Every load, a reload of the same scene (next, retry) too.
    if (world.scenes().activeSceneId() != lastScene) {
      lastScene = world.scenes().activeSceneId();
      std::printf("wyrm: frame %lld: scene '%s' (build index %d), %zu objects\n", static_cast<long long>(i + 1),
                  world.scenes().activeSceneFile().c_str(), world.scenes().activeBuildIndex(), world.objectCount());
    }
  }
  std::printf("wyrm: ran %lld frames, %.2f s of game time, %zu objects, %zu routines\n",
              static_cast<long long>(frames), world.time().time,
              world.objectCount(), world.routines().count());
  uint64_t hash = world.StateHash();
  if (o.stateHash) std::printf("state-hash: %016llx\n", static_cast<unsigned long long>(hash));
  if (o.frameStats) std::printf("%s\n", stats.Report().c_str());
  int code = 0;
  if (autoplay && !ReportBot(*autoplay, o)) code = 1;
  if (!o.record.empty() && input) {
    auto saved = SaveRecordingAtExit(*input, o.record, hash);
    if (!saved) {
      std::fprintf(stderr, "wyrm: %s\n", saved.error().c_str());
      code = 1;
    } else {
      std::printf("wyrm: recorded %zu frames to %s\n", saved.value(), o.record.c_str());
    }
  }
  if (audio && audio->capturing()) {
    Status s = audio->FinishCapture();
    const WavWriter& w = audio->capture();
    if (!s) {
      std::fprintf(stderr, "wyrm: %s\n", s.error().c_str());
      code = 1;
    } else {
      double peakDb = w.peak() > 0 ? 20.0 * std::log10(static_cast<double>(w.peak())) : -200.0;
      // The mixer limits its sum, so clipping is counted there.
      std::printf("wyrm: wrote %s: %.2f s of sound, peak %.3f (%.1f dBFS), %lld samples clipped\n", o.audioOut.c_str(),
                  static_cast<double>(w.frames()) / audio->sampleRate(), static_cast<double>(w.peak()), peakDb,
                  static_cast<long long>(w.clipped() + audio->clippedSamples()));
    }
  }
  if (recording && recording->finalHash) {
    bool same = *recording->finalHash == hash;
    std::printf("wyrm: replay %s the recorded end state\n", same ? "matches" : "does NOT match");
    if (!same) code = 1;
  }
  if (!SaveGameAtExit(world)) code = 1;
  if (errors > 0) {
    std::fprintf(stderr, "wyrm: the run reported %d error%s; the first: %s\n", errors, errors == 1 ? "" : "s",
                 firstError.c_str());
    code = 1;
  }
  std::fflush(stdout);
  return code;
}

int RunWindowed(const Options& given, bool offscreen) {
  Options o = given;
  std::shared_ptr<const InputRecording> recording;
  if (!LoadReplay(o, recording)) return 1;
  AppDesc ad;
  ad.title = "Wyrm";
  ad.icon = DrawWindowIcon();
  ad.width = o.width;
  ad.height = o.height;
  // A picture is the same whatever the display: portrait 720x1280 unless asked.
  if (!o.screenshot.empty() && ad.width == 0) ad.width = 720, ad.height = 1280;
  if (offscreen) ad.videoDriver = "offscreen";
  // The game's sounds are made once the first frame is shown: made while
  // the window opens they slow it down, and no sound is heard before. A
  // sound played before its clip is made waits for that clip alone.
  game::SoundSynthesis sounds;
  // The HUD's art is drawn while the first scene plays, so the level's
  // first load finds it; not sooner, where it would slow the first frame.
  std::optional<game::HudAtlasAhead> hudArt;
  // The World is made while the window and its GL context open; the
  // renderer is attached to it once both are there.
  std::unique_ptr<World> made;
  std::string notMade = "the World was not made";
  ad.whileOpening = [&] {
    auto r = MakeGameWorld(o, false, &sounds);
    if (r) made = std::move(r.value());
    else notMade = r.error();
  };
  auto app = App::Create(ad);
  if (!app) {
    std::fprintf(stderr, "wyrm: %s\n", app.error().c_str());
    return 1;
  }
  if (!made) {
    std::fprintf(stderr, "wyrm: %s\n", notMade.c_str());
    return 1;
  }
  World& world = *made;
  if (const Store* store = world.FindService<Store>(); store && store->readOnly())
    std::fprintf(stderr, "wyrm: progress will not be saved: %s\n", store->readOnlyReason().c_str());
  if (Status s = (*app)->Attach(world); !s) {
    std::fprintf(stderr, "wyrm: %s\n", s.error().c_str());
    return 1;
  }
  std::unique_ptr<SdlInput> sdl;
  if (Input* input = world.FindService<Input>()) {
    sdl = std::make_unique<SdlInput>(*input);
    const WindowRect r = (*app)->windowRect();
    sdl->SetScreen(Vec2(r.width, r.height), Vec2((*app)->drawableWidth(), (*app)->drawableHeight()));
    (*app)->SetEventHook([s = sdl.get()](const SDL_Event& e) { s->HandleEvent(e); });
    (*app)->SetResizeHook([s = sdl.get()](Vec2 window, Vec2 pixels) { s->SetScreen(window, pixels); });
  }
  if (Audio* audio = world.FindService<Audio>()) (*app)->SetPauseHook([audio](bool paused) { audio->SetPaused(paused); });
  game::Autoplay* autoplay = InstallBot(world, o);
  RunOptions ro;
  ro.maxFrames = o.frames;
  // Like the headless run: a second after the bot's last win.
  if (autoplay) ro.stopWhen = [autoplay, afterDone = 0]() mutable { return autoplay->done() && ++afterDone > 60; };
  FrameStats stats(o.frames > 0 ? static_cast<size_t>(o.frames) : 4096);
  if (o.frameStats) ro.frameStats = &stats;
  ro.firstShown = [&hudArt, &sounds, stamp = o.firstSwapStamp] {
    if (stamp) {
      // The clock every process on the machine shares, so a launcher can
      // subtract the moment it started this one.
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
      std::printf("first-swap-ns: %lld\n", static_cast<long long>(ns.count()));
      std::fflush(stdout);
    }
    hudArt.emplace();
    sounds.Start();
  };
  if (!o.screenshot.empty()) {
    // A picture is taken after a fixed number of fixed-length frames, so
    // the same command gives the same image.
    ro.screenshotPath = o.screenshot;
    // The bot's run is pictured as it ends, not three frames into it.
    ro.screenshotFrame = o.frames > 0 ? o.frames : (autoplay ? 0 : 3);
    ro.fixedDelta = 1.f / 60.f;
  }
  if (autoplay && !o.shots.empty()) {
    ro.shotNow = [autoplay, prefix = o.shots]() -> std::string {
      const char* moment = autoplay->TakeMoment();
      return moment ? prefix + "-" + moment + ".png" : std::string();
    };
    ro.fixedDelta = 1.f / 60.f;
  }
  Input* input = world.FindService<Input>();
  if (recording && input) {
    // The recording drives the run in the window as it does headless: its
    // input instead of the window's, its time steps, its length.
    auto source = std::make_unique<ReplaySource>(recording, world.log());
    ReplaySource* replay = source.get();
    input->SetSource(std::move(source));
    ro.nextDelta = [replay] { return replay->NextDelta(); };
    const int length = static_cast<int>(recording->frames.size());
    if (ro.maxFrames < 0 || ro.maxFrames > length) ro.maxFrames = length;
    if (o.frames <= 0) ro.screenshotFrame = length;
  }
  if (!o.record.empty() && input) input->StartRecording(world.seed());
  Status ran = (*app)->Run(world, ro);
  if (o.frameStats) std::printf("%s\n", stats.Report().c_str());
  if (!ran) {
    std::fprintf(stderr, "wyrm: %s\n", ran.error().c_str());
    return 1;
  }
  if (!o.record.empty() && input) {
    // A window run steps real time; the recording keeps each frame's step,
    // so `--replay` repeats it headless.
    auto saved = SaveRecordingAtExit(*input, o.record, world.StateHash());
    if (!saved) std::fprintf(stderr, "wyrm: %s\n", saved.error().c_str());
  }
  if (!o.screenshot.empty()) std::printf("wyrm: wrote %s\n", o.screenshot.c_str());
  int code = 0;
  if (autoplay && !ReportBot(*autoplay, o)) code = 1;
  if (!SaveGameAtExit(world)) code = 1;
  return code;
}

}  // namespace wyrm::app
