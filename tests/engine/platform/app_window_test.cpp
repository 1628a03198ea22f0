// The desktop window (Xvfb in CI, SDL's offscreen driver without a
// display): it opens fitted and fully on screen, follows resizes into the
// World's screen and its canvases, toggles borderless fullscreen on F11 and
// Alt+Enter, and remembers where it was left in the preference store.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "engine/platform/app/app.h"
#include "engine/platform/preferences.h"
#include "engine/platform/services.h"
#include "engine/render/camera.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_world.h"
#include "engine/render/shader.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "tests/engine/platform/temp_dir.h"
#include "tests/support/window_shot.h"

namespace wyrm {
namespace {

// Other tests' windows share the display and take the focus as they open.
AppDesc Shared() {
  AppDesc ad;
  ad.pauseOnFocusLoss = false;
  return ad;
}

// An explicit size takes the place of both the fitted size and the remembered one, so tests that
// measure pixels or layout do not depend on the display they run on.
AppDesc Sized(int width, int height) {
  AppDesc ad = Shared();
  ad.width = width;
  ad.height = height;
  return ad;
}

// A world with rendering, UI and one canvas, shown in a real App window. The members are destroyed
// in reverse order, so the app goes before the world it is attached to, and the world before the
// type registry it was made with. The screenChanged handler captures this, so a Fixture must stay
// where it was built.
struct Fixture {
  TypeRegistry types;
  std::unique_ptr<World> world;
  std::unique_ptr<App> app;
  Canvas* canvas = nullptr;
  int screenChanges = 0;

  /// `dataDir` non-empty: the World gets a preference store there.
  explicit Fixture(const std::filesystem::path& dataDir = {}, AppDesc ad = Shared()) {
    RegisterRenderTypes(types);
    RegisterUITypes(types);
    world = test::MakeRenderingWorld(types);
    // The preference store has to be in the world before Attach, the first call that hands the
    // world to the app, or there would be no remembered window to find.
    if (!dataDir.empty()) {
      PlatformOptions po;
      po.dataDir = dataDir;
      Status s = InstallPlatformServices(*world, po);
      EXPECT_TRUE(s) << s.error();
    }
    // Subscribed before Attach, so changes made while attaching count too. A test that cares about
    // one change takes the count first and compares with it.
    RenderWorld::Install(*world).screenChanged.Add(this, [this](const Screen&) { ++screenChanges; });
    UISystem::Install(*world);
    canvas = world->CreateObject("HUD").AddComponent<Canvas>();
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as none, just like an unset one.
    if (!display || !*display) ad.videoDriver = "offscreen";
    auto a = App::Create(ad);
    EXPECT_TRUE(a.ok()) << a.error();
    // A constructor cannot return a failure, so app stays null and the tests check it before they
    // use the fixture.
    if (!a) return;
    app = std::move(a.value());
    Status s = app->Attach(*world);
    EXPECT_TRUE(s) << s.error();
  }
  // Each call is a complete run of n frames, including whatever the app does when a run ends, such
  // as writing the window preferences. The fixed step keeps the frames independent of the
  // machine's speed.
  void Frames(int n) {
    RunOptions ro;
    ro.maxFrames = n;
    ro.fixedDelta = 1.f / 60.f;
    Status s = app->Run(*world, ro);
    EXPECT_TRUE(s) << s.error();
  }
  const Screen& screen() { return RenderWorld::Find(*world)->screen(); }
  // Puts a made-up event in SDL's queue and runs one frame to handle it. The real window is
  // neither minimised nor does it lose the focus.
  void WindowEvent(SDL_WindowEventID what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(what);
    SDL_PushEvent(&e);
    Frames(1);
  }
  // Sends the key press without a release. The zeroed repeat field makes it a first press and not
  // an auto-repeat.
  void PressKey(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
    Frames(2);
  }
};

TEST(AppWindow, OpensFittedToTheDisplayAndWhollyOnIt) {
  Fixture f;
  ASSERT_TRUE(f.app);
  f.Frames(2);
  const DisplayArea d = f.app->display();
  const WindowRect r = f.app->windowRect();
  EXPECT_TRUE(d.bounds.Contains(r)) << r.x << "," << r.y << " " << r.width << "x" << r.height;
  // The size is fitted to the usable area, while the check above asks only that the window lies
  // within the whole display.
  EXPECT_EQ(r.width, FitWindow(d.usable).width);
  EXPECT_EQ(r.height, FitWindow(d.usable).height);
  EXPECT_EQ(f.screen().width, f.app->drawableWidth()) << "the World draws at the drawable's pixels";
}

TEST(AppWindow, LosingTheFocusPausesUnlessTheWindowSharesItsDisplay) {
  // The last row shows that minimising pauses even where losing the focus does not.
  struct Case {
    bool pauseOnFocusLoss;
    SDL_WindowEventID event;
    bool paused;
  } cases[] = {{true, SDL_WINDOWEVENT_FOCUS_LOST, true},
               {false, SDL_WINDOWEVENT_FOCUS_LOST, false},
               {false, SDL_WINDOWEVENT_MINIMIZED, true}};
  for (const Case& c : cases) {
    AppDesc ad = Sized(360, 640);
    ad.pauseOnFocusLoss = c.pauseOnFocusLoss;
    Fixture f({}, ad);
    ASSERT_TRUE(f.app);
    f.Frames(1);
    // The window may have opened without the focus, so each case starts from a known, unpaused
    // state.
    f.WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_FALSE(f.app->paused());
    f.WindowEvent(c.event);
    EXPECT_EQ(f.app->paused(), c.paused) << "pauseOnFocusLoss " << c.pauseOnFocusLoss << ", event " << int(c.event);
    // The world's focus follows the pause and not the raw event: in the second case the focus is
    // lost, yet the world still counts as focused.
    EXPECT_EQ(f.world->focused(), !c.paused) << "the game hears of it";
  }
}

TEST(AppWindow, ResizingLaysTheScreenAndCanvasesOutAgain) {
  Fixture f({}, Sized(540, 960));
  ASSERT_TRUE(f.app);
  f.Frames(2);
  const float portraitScale = f.canvas->scaleFactor();
  const int changes = f.screenChanges;
  f.app->SetWindowSize(1280, 720);
  f.Frames(2);
  // The window is sized in its own units and the screen in pixels: at a dpiScale of 2, a width of
  // 1280 gives a screen 2560 wide.
  EXPECT_EQ(f.screen().width, 1280 * f.screen().dpiScale);
  EXPECT_EQ(f.screen().height, 720 * f.screen().dpiScale);
  // Only growth is checked, since a resize may be reported more than once.
  EXPECT_GT(f.screenChanges, changes);
  EXPECT_NE(f.canvas->scaleFactor(), portraitScale) << "the canvas scaled to the landscape screen";
  // The canvas size is in scaled units, but the same factor divides both sides, so the ratio must
  // equal the window's.
  EXPECT_EQ(f.canvas->size().x / f.canvas->size().y, 1280.f / 720.f);
  f.app->SetWindowSize(540, 960);
  f.Frames(2);
  EXPECT_EQ(f.canvas->scaleFactor(), portraitScale) << "and back";
}

TEST(AppWindow, F11AndAltEnterToggleBorderlessFullscreen) {
  Fixture f({}, Sized(360, 640));
  ASSERT_TRUE(f.app);
  f.Frames(1);
  // Taken before the toggle, because windowRect describes the window as it is now while
  // windowedRect keeps the place to return to.
  const WindowRect windowed = f.app->windowRect();
  f.PressKey(SDLK_F11);
  EXPECT_TRUE(f.app->fullscreen());
  EXPECT_EQ(f.app->windowedRect(), windowed) << "the windowed place is kept for the way back";
  f.PressKey(SDLK_RETURN, KMOD_LALT);
  EXPECT_FALSE(f.app->fullscreen());
  f.PressKey(SDLK_RETURN);
  EXPECT_FALSE(f.app->fullscreen()) << "Enter alone is the game's";
}

// A loading screen: a panel over the whole window in front of a camera
// with a sky. Under an opaque panel the sky is not drawn at all (the
// picture is the same); through a see-through one, or round a smaller
// one, it shows.
TEST(AppWindow, ViewsUnderAnOpaquePanelOverTheWholeWindowAreNotDrawn) {
  // The colours differ most in red, 0.12 for the panel against 0.9 for the sky, so the red of one
  // pixel tells which of them is on top.
  const Color panelColour(0.12f, 0.13f, 0.22f, 1.f), zenith(0.9f, 0.2f, 0.1f, 1.f);
  struct Case {
    const char* what;
    float alpha;
    float inset;  // canvas units kept clear at each side
    bool skyDrawn;
  } cases[] = {{"opaque over the whole window", 1.f, 0.f, false},
               {"see-through", 0.5f, 0.f, true},
               {"opaque with a margin", 1.f, 20.f, true}};
  for (const Case& c : cases) {
    Fixture f({}, Sized(360, 640));
    ASSERT_TRUE(f.app);
    auto sky = std::make_shared<Material>(*FindShader("Sky"));
    // One colour for the whole sky and a black sun make it flat, so the expected pixel does not
    // depend on where the camera looks.
    sky->SetColor(props::kZenithColor, zenith);
    sky->SetColor(props::kHorizonColor, zenith);
    sky->SetColor(props::kGroundColor, zenith);
    sky->SetColor(props::kSunColor, Color(0, 0, 0, 1));
    RenderWorld::Find(*f.world)->settings().skybox = sky;
    f.world->CreateObject("Camera").AddComponent<Camera>();
    GameObject& panel = f.world->CreateObject("Panel", &f.canvas->transform());
    auto* rect = panel.AddComponent<RectTransform>();
    rect->anchorMin = Vec2(0);
    rect->anchorMax = Vec2(1);
    // The anchors stretch the panel over the canvas and sizeDelta is added to that size: an inset
    // of 20 gives -40, which leaves 20 units clear at each side.
    rect->sizeDelta = Vec2(-2 * c.inset);
    panel.AddComponent<UIImage>()->color = Color(Vec3(panelColour), c.alpha);
    auto shot = test::Screenshot(*f.app, *f.world, "covered.png", 2);
    ASSERT_TRUE(shot.ok()) << shot.error();
    const Color centre = shot->GetPixel(shot->width() / 2, shot->height() / 2).ToColor();
    // At alpha 0.5 the red is halfway between 0.9 and 0.12, which is 0.51; at alpha 1 only the
    // panel's colour is left. The small tolerance below allows for rounding to stored pixel
    // values.
    const Color expected = glm::mix(zenith, panelColour, c.alpha);
    EXPECT_LT(glm::length(Vec3(centre) - Vec3(expected)), 0.02f) << c.what;
    const Color corner = shot->GetPixel(1, 1).ToColor();
    // The limit of 0.6 lies between the bare sky at 0.9 and the see-through panel at 0.51, so only
    // the case with a margin may pass it.
    EXPECT_EQ(corner.r > 0.6f, c.inset > 0) << c.what << ": the sky round a smaller panel";
    auto* renderer = f.world->FindService<GlRenderer>();
    ASSERT_NE(renderer, nullptr);
    // The picture cannot show whether a sky hidden by an opaque panel was skipped, so the number
    // of draw calls has to.
    EXPECT_EQ(renderer->stats().drawCalls, c.skyDrawn ? 2 : 1) << c.what << ": the sky, then the panel";
  }
}

// The renderer keeps its linked programs in the store's folder: the next
// launch loads them and draws the same picture; a damaged file, one from
// another driver, or a folder it cannot write to costs a compile, never the
// picture.
TEST(AppWindow, TheNextLaunchLoadsTheProgramsTheLastOneKeptAndDrawsTheSame) {
  test::TempDir dir;
  const std::filesystem::path programs = dir / "gl-programs";
  struct Launch {
    int loaded = 0, compiled = 0;
    Image picture;
    int warnings = 0;
  };
  // Opens a new window and renderer on the same folder, draws a sky, a lit box and a UI strip, and
  // closes everything again on return. What one launch knows of an earlier one can therefore come
  // only from the disk. If no app opens, the counts stay 0 and the first check on them fails.
  auto launch = [&]() {
    Launch out;
    Fixture f(dir.path(), Sized(360, 640));
    if (!f.app) return out;
    GameObject& eye = f.world->CreateObject("Camera");
    eye.transform().SetPosition({0, 0, -6});
    eye.AddComponent<Camera>();
    auto sky = std::make_shared<Material>(*FindShader("Sky"));
    RenderWorld::Find(*f.world)->settings().skybox = sky;
    MeshBuilder b;
    b.AddBox({2, 2, 2});
    auto* box = f.world->CreateObject("Box").AddComponent<MeshRenderer>();
    box->SetMesh(std::make_shared<const Mesh>(b.Build(Shading::Flat)));
    auto lit = std::make_shared<Material>(*FindShader("Lit"));
    lit->SetColor(props::kColor, Color(0.8f, 0.3f, 0.2f, 1));
    box->SetMaterial(lit);
    GameObject& strip = f.world->CreateObject("Strip", &f.canvas->transform());
    auto* rect = strip.AddComponent<RectTransform>();
    rect->sizeDelta = Vec2(200, 40);
    strip.AddComponent<UIImage>()->color = Color(0.1f, 0.1f, 0.3f, 1);
    auto shot = test::Screenshot(*f.app, *f.world, "kept_programs.png", 2);
    EXPECT_TRUE(shot.ok()) << shot.error();
    if (shot) out.picture = *shot;
    // Read after the picture is drawn, so that programs obtained during drawing are counted as
    // well.
    const ProgramCounts& counts = f.world->FindService<GlRenderer>()->programs();
    out.loaded = counts.loaded, out.compiled = counts.compiled;
    out.warnings = f.world->log().CountCaptured("cannot keep the program");
    return out;
  };
  auto samePicture = [](const Image& a, const Image& b) {
    // The sizes are compared first because std::equal takes its length from the first image and
    // would read past the end of a smaller second one.
    return a.width() == b.width() && a.height() == b.height() &&
           std::equal(a.pixels().begin(), a.pixels().end(), b.pixels().begin());
  };

  const Launch first = launch();
  // Stops the test here when there are fewer than three programs, since three files are damaged
  // below and the expected counts subtract 3.
  ASSERT_GT(first.compiled, 2) << "the UI's, the sky's and the lit meshes' programs at least";
  EXPECT_EQ(first.loaded, 0);
  const Launch second = launch();
  EXPECT_EQ(second.loaded, first.compiled) << "every program kept is loaded";
  EXPECT_EQ(second.compiled, 0);
  EXPECT_TRUE(samePicture(second.picture, first.picture));

  auto damage = [&](const char* file, auto change) {
    std::string bytes = test::ReadFile(programs / file);
    // The minimum length keeps the changes below inside the string, index 9 included. A failed
    // ASSERT leaves only this lambda, with the file untouched, so the count of compiled programs
    // then fails too.
    ASSERT_GT(bytes.size(), 40u) << file;
    change(bytes);
    std::ofstream(programs / file, std::ios::binary | std::ios::trunc) << bytes;
  };
  // Each kind of damage gets its own file, so a single launch covers all three.
  damage("ui.glprogram", [](std::string& b) { b.resize(b.size() / 2); });        // cut short
  damage("sky.glprogram", [](std::string& b) { b[b.size() / 2] ^= 0x5a; });       // a byte of the driver's changed
  damage("lit.glprogram", [](std::string& b) { b[9] ^= 0x01; });                 // made from other sources or driver
  const Launch mended = launch();
  EXPECT_EQ(mended.compiled, 3) << "the three damaged programs";
  // A bad file costs only its own program; the others still load.
  EXPECT_EQ(mended.loaded, first.compiled - 3);
  EXPECT_TRUE(samePicture(mended.picture, first.picture));
  const Launch again = launch();
  EXPECT_EQ(again.loaded, first.compiled) << "and replaced";

  // A folder that cannot be made: every program is compiled, the picture
  // is the same and the log says why.
  std::filesystem::remove_all(programs);
  // A plain file under the folder's name stops the folder from being created whatever rights the
  // test runs with. The real folder has to be removed first, or this file could not be opened.
  std::ofstream(programs) << "not a folder";
  const Launch unkept = launch();
  EXPECT_EQ(unkept.compiled, first.compiled);
  EXPECT_TRUE(samePicture(unkept.picture, first.picture));
  EXPECT_GT(unkept.warnings, 0) << "the failure is logged";
}

TEST(AppWindow, TheLastWindowIsRememberedAndComesBackWhileItFits) {
  test::TempDir dir;
  // Measures the display with a window that is closed again before the next one opens. The check
  // inside is an EXPECT because ASSERT cannot be used in a lambda that returns a value.
  const DisplayArea d = [&] {
    Fixture f(dir.path());
    EXPECT_TRUE(f.app);
    return f.app ? f.app->display() : DisplayArea{};
  }();
  // The remembered window is 300 wide and must be smaller than the usable area, or it would be
  // fitted instead of restored.
  ASSERT_GT(d.usable.width, 400);
  const WindowRect left{d.usable.x + 20, d.usable.y + 30, 300, 400};
  {
    Fixture f(dir.path());
    ASSERT_TRUE(f.app);
    f.app->SetWindowSize(left.width, left.height);
    f.Frames(2);
    auto* prefs = f.world->FindService<Preferences>();
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(prefs->GetInt(App::kPrefWidth), left.width) << "written when the run ends";
    EXPECT_EQ(prefs->GetInt(App::kPrefHeight), left.height);
    EXPECT_EQ(prefs->GetInt(App::kPrefFullscreen), 0);
  }
  {
    Fixture f(dir.path());
    ASSERT_TRUE(f.app);
    EXPECT_EQ(f.app->windowRect().width, left.width) << "restored";
    EXPECT_EQ(f.app->windowRect().height, left.height);
    // The key press runs frames, and the end of that run stores the fullscreen state that the next
    // block opens with.
    f.PressKey(SDLK_F11);
  }
  {
    Fixture f(dir.path());
    ASSERT_TRUE(f.app);
    EXPECT_TRUE(f.app->fullscreen()) << "left fullscreen, opens fullscreen";
    EXPECT_EQ(f.app->windowedRect().width, left.width) << "with the window to go back to";
    // Now remember a window larger than any display here.
    auto* prefs = f.world->FindService<Preferences>();
    // No frames are run after these writes, because the end of a run would store the window's own
    // size over them. Fullscreen is cleared so that the next launch shows the windowed size.
    ASSERT_TRUE(prefs->SetInt(App::kPrefFullscreen, 0));
    ASSERT_TRUE(prefs->SetInt(App::kPrefWidth, d.bounds.width * 3));
    ASSERT_TRUE(prefs->SetInt(App::kPrefHeight, d.bounds.height * 3));
  }
  {
    Fixture f(dir.path());
    ASSERT_TRUE(f.app);
    EXPECT_EQ(f.app->windowRect().width, FitWindow(d.usable).width) << "too large: fitted, not used";
    EXPECT_EQ(f.app->windowRect().height, FitWindow(d.usable).height);
  }
  {
    Fixture f(dir.path(), Sized(200, 300));
    ASSERT_TRUE(f.app);
    EXPECT_EQ(f.app->windowRect().width, 200) << "a size asked for wins over the remembered one";
  }
}

}  // namespace
}  // namespace wyrm
