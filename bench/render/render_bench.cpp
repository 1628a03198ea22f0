// Renderer costs as ratios to bare baselines in the same run: particle
// simulation against a plain integrate loop over the same count, and a
// frame of 500 objects (instanced and one draw each) against an empty frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/support/ratio_main.h"
#include "engine/platform/app/app.h"
#include "engine/render/camera.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_sim.h"
#include "engine/render/render_world.h"
#include "engine/scene/world.h"

namespace wyrm {
namespace {

// Times particle simulation and drawing next to the least work that could stand in for them.
// Simulate runs over 10,000 long-lived particles, and a plain loop integrates as many positions.
// The three frame benchmarks go through RunDraw, which shares one DrawFixture, sets its root
// object and instancing switch, then repeats Frame(). Since the fixture is shared, RunDraw sets
// both switches on each call and doesn't depend on what an earlier benchmark left behind.
void BM_ParticleUpdate(benchmark::State& state) {
  ParticleSim sim(1);
  sim.settings.maxParticles = static_cast<int>(state.range(0));
  sim.settings.startLifetime = {1e9f, 1e9f};
  sim.settings.gravityModifier = 1.f;
  // With no emission over time, the single Emit() below supplies the particles, and their huge
  // lifetime keeps them from expiring mid-run.
  sim.settings.rateOverTime = 0;
  sim.Emit(sim.settings.maxParticles, Mat4(1.f));
  for (auto _ : state) {
    sim.Simulate(1.f / 60.f, Mat4(1.f));
    benchmark::DoNotOptimize(sim.positions().data());
  }
}
BENCHMARK(BM_ParticleUpdate)->Arg(10000);

void BM_BareIntegrate(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<Vec3> pos(n, Vec3(0)), vel(n, Vec3(1, 2, 3));
  std::vector<float> age(n, 0.f);
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) {
      age[i] += 1.f / 60.f;
      // Velocity changes before position uses it: in the first step vel.y goes from 2 to 1.8365,
      // and pos.y then rises by about 0.0306.
      vel[i].y -= 9.81f / 60.f;
      pos[i] += vel[i] * (1.f / 60.f);
    }
    benchmark::DoNotOptimize(pos.data());
  }
}
BENCHMARK(BM_BareIntegrate)->Arg(10000);

/// One offscreen window and a World of `objects` renderers over 10 meshes.
struct DrawFixture {
  std::unique_ptr<App> app;
  TypeRegistry types;
  // Declared after app and types, which it is set up with, so it would be destroyed before them.
  std::unique_ptr<World> world;
  GlRenderer* renderer = nullptr;
  GameObject* root = nullptr;
  // Set when the constructor gives up early, in which case renderer and root are still null.
  // RunDraw checks it before using either.
  std::string error;

  explicit DrawFixture(int objects) {
    AppDesc ad;
    ad.videoDriver = "offscreen";
    ad.width = 360;
    ad.height = 640;
    ad.vsync = false;
    auto a = App::Create(ad);
    if (!a) {
      error = a.error();
      return;
    }
    app = std::move(a.value());
    RegisterRenderTypes(types);
    WorldDesc wd;
    wd.types = &types;
    wd.headless = false;
    world = std::make_unique<World>(wd);
    if (Status s = app->Attach(*world); !s) {
      error = s.error();
      return;
    }
    renderer = world->FindService<GlRenderer>();
    RenderWorld::Install(*world).SetScreen({360, 640, 1});
    GameObject& cam = world->CreateObject("Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>();
    cam.transform().SetPosition({0, 20, -30});
    cam.transform().SetEulerAngles({30, 0, 0});
    auto material = std::make_shared<const Material>(*FindShader("Lit Outline"));
    std::vector<std::shared_ptr<const Mesh>> meshes;
    // Ten distinct meshes, their third capsule argument running from 10 to 19. With 500 objects
    // each mesh is used 50 times.
    for (int k = 0; k < 10; ++k) {
      MeshBuilder b;
      b.AddCapsule(0.4f, 1.4f, 10 + k, 4);
      b.SetTransform({0, 1, 0}).AddSphere(0.3f, 10, 6);
      meshes.push_back(std::make_shared<const Mesh>(b.Build(Shading::Flat)));
    }
    root = &world->CreateObject("Soldiers");
    for (int i = 0; i < objects; ++i) {
      GameObject& o = world->CreateObject("Soldier", &root->transform());
      // Rows of 25, spaced 1.5 apart and centred on x = 0: i = 0 lands at (-18, 0, 0) and i = 499
      // at (18, 0, 28.5).
      o.transform().SetPosition({(i % 25) * 1.5f - 18.f, 0, (i / 25) * 1.5f});
      MeshRenderer* r = o.AddComponent<MeshRenderer>();
      r->SetMesh(meshes[i % meshes.size()]);
      // One material for all, so objects differ only in mesh and position.
      r->SetSharedMaterials({material});
    }
  }
  // Renders without stepping the World, which keeps scene logic out of the time.
  void Frame() {
    renderer->Render(*world);
    // Reading a pixel waits for the GPU (llvmpipe here) to finish the frame.
    benchmark::DoNotOptimize(renderer->ReadPixels(1, 1));
  }
};

void RunDraw(benchmark::State& state, bool objects, bool instancing) {
  // One context for the process; the empty frame hides the objects.
  static DrawFixture* f = new DrawFixture(500);
  // The static fixture keeps its error, so after a failed setup each draw benchmark is skipped
  // with the same message.
  if (!f->error.empty()) {
    state.SkipWithError(f->error.c_str());
    return;
  }
  f->root->SetActive(objects);
  f->renderer->SetInstancing(instancing);
  for (auto _ : state) f->Frame();
  state.counters["draws"] = f->renderer->stats().drawCalls;
}
void BM_DrawEmpty(benchmark::State& state) { RunDraw(state, false, true); }
void BM_Draw500Instanced(benchmark::State& state) { RunDraw(state, true, true); }
void BM_Draw500Plain(benchmark::State& state) { RunDraw(state, true, false); }
BENCHMARK(BM_DrawEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw500Instanced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw500Plain)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wyrm

// Names must match the registered ones, including the "/10000" that Arg adds.
WYRM_BENCH_MAIN("a plain integration loop; an empty frame with the same context",
                {
    {"BM_ParticleUpdate/10000", "BM_BareIntegrate/10000"},
    {"BM_Draw500Instanced", "BM_DrawEmpty"},
    {"BM_Draw500Plain", "BM_DrawEmpty"},
    {"BM_Draw500Instanced", "BM_Draw500Plain", "< 1x: instancing pays"},
});
