// Core engine costs, each against a bare loop doing the same work without
// the engine: Update dispatch, tween updates, a steady frame (and its heap
// allocations), and the asynchronous reload of a 1,000-object scene.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>

#include <nlohmann/json.hpp>

#include "bench/support/ratio_main.h"
#include "engine/scene/world.h"
#include "engine/tween/tween.h"
#include "tests/support/alloc_counter.h"

namespace wyrm {
namespace {

// ------------------------------------------------------------ dispatch

struct BareBase {
  virtual ~BareBase() = default;
  virtual void Update() = 0;
};
// Kept out of line: the compiler otherwise inlines the only override it can
// see, and the baseline would measure an increment, not a virtual call.
struct BareOne : BareBase {
  int n = 0;
  [[gnu::noinline]] void Update() override { ++n; }
};

// The floor for Update dispatch: each object has its own heap allocation and is called through a
// base pointer, so an item costs a pointer load and a virtual call.
void BM_BareVirtualCall(benchmark::State& state) {
  std::vector<std::unique_ptr<BareOne>> owned;
  std::vector<BareBase*> items;
  for (int i = 0; i < state.range(0); ++i) {
    owned.push_back(std::make_unique<BareOne>());
    items.push_back(owned.back().get());
  }
  for (auto _ : state) {
    for (BareBase* b : items) b->Update();
    // Makes the compiler treat the counters as read here, so the increments can't be merged across
    // iterations or dropped.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareVirtualCall)->Arg(10000);

// The parameter K changes nothing in the body; it only makes each Kind<K> a separate type, so the
// dispatch has to cover several behaviour types.
template <int K>
class Kind : public Behaviour {
  WYRM_BEHAVIOUR(Kind, Behaviour)
 public:
  int n = 0;
  void Update() override { ++n; }
};

void BM_UpdateDispatch(benchmark::State& state) {
  World world;
  for (int i = 0; i < state.range(0); ++i) {
    GameObject& o = world.CreateObject("o");
    // Interleaves the types in creation order (0, 1, 2, 3, 0, ...), giving 2,500 objects of each
    // for 10,000.
    switch (i % 4) {
      case 0: o.AddComponent<Kind<0>>(); break;
      case 1: o.AddComponent<Kind<1>>(); break;
      case 2: o.AddComponent<Kind<2>>(); break;
      default: o.AddComponent<Kind<3>>(); break;
    }
  }
  world.Step(0);  // starts everything
  for (auto _ : state) {
    world.Step(0);  // no fixed step, no time: the frame is the Update dispatch
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateDispatch)->Arg(10000);

// -------------------------------------------------------------- tweens

void BM_BareEasedLerp(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  // A duration of 1e9 s keeps t close to zero for the whole run. No element finishes, so each
  // iteration does the same amount of work.
  std::vector<float> from(n, 0.f), to(n, 1.f), elapsed(n, 0.f), duration(n, 1e9f), out(n);
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) {
      elapsed[i] += 0.016f;
      float t = elapsed[i] / duration[i];
      t = t > 1 ? 1 : t;
      // Quadratic ease-out, fast at first and slowing towards the end: t = 0.5 gives k = 0.75, and
      // t = 1 gives 1.
      float k = t * (2 - t);
      out[i] = from[i] + (to[i] - from[i]) * k;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareEasedLerp)->Arg(32768);

void BM_TweenUpdateFloat(benchmark::State& state) {
  World world;
  Tweens& tweens = Tweens::Of(world);
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) {
    // The callback keeps this address, so out is sized up front and must not be resized while the
    // tweens run.
    float* slot = &out[i];
    tweens.Value(nullptr, 0.f, 1.f, 1e9f, [slot](float v) { *slot = v; });
  }
  for (auto _ : state) {
    tweens.Update(0.016f);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TweenUpdateFloat)->Arg(32768);

// Same load as BM_TweenUpdateFloat, but the tween is given the float's address instead of a
// callback, so the gap between the two shows what the setter costs. Here too out must not
// reallocate.
void BM_TweenUpdateField(benchmark::State& state) {
  World world;
  Tweens& tweens = Tweens::Of(world);
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) tweens.Field(nullptr, &out[i], 1.f, 1e9f);
  for (auto _ : state) {
    tweens.Update(0.016f);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TweenUpdateField)->Arg(32768);

// Chosen at compile time as a template argument, so the timed loops carry no run-time switch on
// the kind of tween.
enum class TransformTween { Move, Rotate, Scale };

// The transform tweens' floors: the same eased lerp (or slerp) hand-written
// into as many transforms, either the engine's own (what a tween adds over
// writing them directly) or packed heap ones with the same version bump and
// dirty mark (what the engine's object layout costs on top).
struct BareTransform {
  Vec3 position{0};
  // The constructor order is w, x, y, z, so this is the identity rotation.
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1};
  uint32_t version = 0;
  // The fields add up to 12 + 16 + 12 + 4 + 1 = 45 bytes, padded to the 48 quoted in the results
  // table.
  bool dirty = false;
  void SetLocalPosition(Vec3 p) { position = p, ++version, dirty = true; }
  // Normalises on each write, so the rotation baseline pays for that on top of the slerp.
  void SetLocalRotation(Quat q) { rotation = glm::normalize(q), ++version, dirty = true; }
  void SetLocalScale(Vec3 s) { scale = s, ++version, dirty = true; }
};
// Builds one record per target, then advances all of them once per iteration. T needs only the
// three SetLocal setters, which lets the same loop drive both BareTransform and the engine's
// Transform.
template <TransformTween kKind, class T>
void LerpInto(benchmark::State& state, const std::vector<T*>& targets) {
  struct Rec {
    T* t;
    // Holds either a vector with w unused or a quaternion stored as x, y, z, w.
    Vec4 from, to;
    float elapsed, duration;
  };
  std::vector<Rec> recs;
  const Quat q = EulerToQuat({0, 90, 0});
  for (T* t : targets) {
    // The start is the identity with w last; the end is 90 degrees about y, roughly (0, 0.707, 0,
    // 0.707).
    if (kKind == TransformTween::Rotate) recs.push_back({t, Vec4(0, 0, 0, 1), Vec4(q.x, q.y, q.z, q.w), 0.f, 1e9f});
    if (kKind == TransformTween::Move) recs.push_back({t, Vec4(0), Vec4(1, 2, 3, 0), 0.f, 1e9f});
    if (kKind == TransformTween::Scale) recs.push_back({t, Vec4(1, 1, 1, 0), Vec4(1, 2, 3, 0), 0.f, 1e9f});
  }
  for (auto _ : state) {
    for (Rec& r : recs) {
      r.elapsed += 0.016f;
      float t = r.elapsed / r.duration;
      t = t > 1 ? 1 : t;
      float k = t * (2 - t);
      if constexpr (kKind == TransformTween::Rotate) {
        // Puts w back in front, as the Quat constructor expects. Passing the Vec4 order straight
        // through would give a different rotation.
        Quat a(r.from.w, r.from.x, r.from.y, r.from.z), b(r.to.w, r.to.x, r.to.y, r.to.z);
        r.t->SetLocalRotation(glm::slerp(a, b, k));
      } else if constexpr (kKind == TransformTween::Move) {
        r.t->SetLocalPosition(Vec3(r.from + (r.to - r.from) * k));
      } else {
        r.t->SetLocalScale(Vec3(r.from + (r.to - r.from) * k));
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// owned keeps the transforms alive while targets holds plain pointers to them. Growing owned moves
// the unique_ptrs but not the objects, so pointers taken earlier stay valid.
template <TransformTween kKind>
void LerpIntoHeap(benchmark::State& state) {
  std::vector<std::unique_ptr<BareTransform>> owned;
  std::vector<BareTransform*> targets;
  for (int i = 0; i < state.range(0); ++i) targets.push_back(owned.emplace_back(std::make_unique<BareTransform>()).get());
  LerpInto<kKind>(state, targets);
}
// Writes into real Transforms but never steps the World, so only the setters and the lerp are
// timed. The stored addresses have to stay valid while further objects are created.
template <TransformTween kKind>
void LerpIntoWorld(benchmark::State& state) {
  World world;
  std::vector<Transform*> targets;
  for (int i = 0; i < state.range(0); ++i) targets.push_back(&world.CreateObject("o").transform());
  LerpInto<kKind>(state, targets);
}
// There is no heap baseline for scale: the results table sets BM_TweenUpdateScale against this one
// as well, since both lerp a Vec3 and store it.
void BM_BareLerpTransform(benchmark::State& state) { LerpIntoHeap<TransformTween::Move>(state); }
void BM_BareSlerpTransform(benchmark::State& state) { LerpIntoHeap<TransformTween::Rotate>(state); }
void BM_BareLerpMoveWorld(benchmark::State& state) { LerpIntoWorld<TransformTween::Move>(state); }
void BM_BareLerpScaleWorld(benchmark::State& state) { LerpIntoWorld<TransformTween::Scale>(state); }
void BM_BareSlerpWorld(benchmark::State& state) { LerpIntoWorld<TransformTween::Rotate>(state); }
BENCHMARK(BM_BareLerpTransform)->Arg(32768);
BENCHMARK(BM_BareSlerpTransform)->Arg(32768);
BENCHMARK(BM_BareLerpMoveWorld)->Arg(32768);
BENCHMARK(BM_BareLerpScaleWorld)->Arg(32768);
BENCHMARK(BM_BareSlerpWorld)->Arg(32768);

// Gives each object one tween of the chosen kind, with the same end values as LerpInto, so that
// the two loops can be compared.
template <TransformTween kKind>
void TweenTransforms(benchmark::State& state) {
  World world;
  Tweens& tweens = Tweens::Of(world);
  for (int i = 0; i < state.range(0); ++i) {
    GameObject& o = world.CreateObject("o");
    if (kKind == TransformTween::Move) tweens.MoveLocal(o.transform(), {1, 2, 3}, 1e9f);
    if (kKind == TransformTween::Rotate) tweens.LocalRotate(o.transform(), EulerToQuat({0, 90, 0}), 1e9f);
    if (kKind == TransformTween::Scale) tweens.Scale(o.transform(), {1, 2, 3}, 1e9f);
  }
  tweens.Update(0.016f);  // every tween captures its start
  for (auto _ : state) tweens.Update(0.016f);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_TweenUpdateMove(benchmark::State& state) { TweenTransforms<TransformTween::Move>(state); }
void BM_TweenUpdateRotate(benchmark::State& state) { TweenTransforms<TransformTween::Rotate>(state); }
void BM_TweenUpdateScale(benchmark::State& state) { TweenTransforms<TransformTween::Scale>(state); }
BENCHMARK(BM_TweenUpdateMove)->Arg(32768);
BENCHMARK(BM_TweenUpdateRotate)->Arg(32768);
BENCHMARK(BM_TweenUpdateScale)->Arg(32768);

// --------------------------------------------------------- steady frame

class Spinner : public Behaviour {
  WYRM_BEHAVIOUR(Spinner, Behaviour)
 public:
  // Starts the endless Pulse() routine, which from then on runs alongside Update and FixedUpdate.
  void Start() override { StartRoutine(Pulse()); }
  // 30 degrees per second, or 0.5 degrees in a 1/60 s frame, the same step that
  // BM_BareTransformLoop1000 applies.
  void Update() override { transform().Rotate({0, 30 * time().deltaTime, 0}); }
  // Advances the phase that Pulse() feeds to its sine.
  void FixedUpdate() override { _v += time().deltaTime; }
  Routine Pulse() {
    for (;;) {
      // 0.25 s is about 15 frames at 1/60 s. Spinners started together also wake together, so
      // their work comes in bursts and not evenly over the frames.
      co_await WaitSeconds(0.25f);
      // The sine keeps the scale between 0.9 and 1.1.
      transform().SetLocalScale(Vec3(1 + 0.1f * std::sin(_v)));
    }
  }

 private:
  float _v = 0;
};

// Of the 1,000 objects, 500 carry a Spinner and 100 a move tween. Multiples of 10 are even, so
// each tweened object also spins, and the other 500 have neither.
void BM_SteadyFrame1000(benchmark::State& state) {
  World world;
  Tweens& tweens = Tweens::Of(world);
  for (int i = 0; i < 1000; ++i) {
    GameObject& o = world.CreateObject("o");
    if (i % 2 == 0) o.AddComponent<Spinner>();
    if (i % 10 == 0) tweens.Move(o.transform(), {0, 100, 0}, 1e6f);
  }
  // Warm-up: behaviours start and tweens begin here, so what they allocate at the start stays out
  // of the count taken next.
  world.StepFrames(30);
  size_t before = test::Allocations();
  for (auto _ : state) world.Step(1.f / 60.f);
  // The total since the warm-up divided by the frames run, so even a rare allocation shows up as a
  // fraction.
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(test::Allocations() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SteadyFrame1000);

void BM_BareTransformLoop1000(benchmark::State& state) {
  // The same transform work without the engine: 500 rotations, 100 moves.
  std::vector<Quat> rot(500, Quat(1, 0, 0, 0));
  std::vector<Vec3> pos(100, Vec3(0));
  Quat step = EulerToQuat({0, 0.5f, 0});
  for (auto _ : state) {
    for (auto& q : rot) q = q * step;
    for (auto& p : pos) p += Vec3(0, 1e-4f, 0);
    benchmark::DoNotOptimize(rot.data());
    benchmark::DoNotOptimize(pos.data());
  }
}
BENCHMARK(BM_BareTransformLoop1000);

// ------------------------------------------------------------ scene load

std::filesystem::path WriteBigScene() {
  // The process id keeps separate runs apart. Within one process each call returns the same path,
  // so a caller removes the directory when done and the next call writes it again.
  auto dir = std::filesystem::temp_directory_path() / ("wyrm-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "scenes");
  nlohmann::json objects = nlohmann::json::array();
  // 100 groups of one parent and 9 children make 1,000 objects, 900 of them with a Spinner.
  for (int g = 0; g < 100; ++g) {
    nlohmann::json group = {{"name", "Group " + std::to_string(g)},
                            {"transform", {{"position", {g, 0, 0}}}},
                            {"children", nlohmann::json::array()}};
    // The extra braces around the type entry make "behaviours" an array holding one object; with
    // one pair fewer it would be a plain object.
    for (int c = 0; c < 9; ++c)
      group["children"].push_back({{"name", "Item " + std::to_string(c)},
                                   {"tag", "Enemy"},
                                   {"transform", {{"position", {0, c, 0}}, {"rotation", {0, c * 10, 0}}}},
                                   {"behaviours", {{{"type", "Spinner"}}}}});
    objects.push_back(group);
  }
  // The temporary stream closes at the end of the statement, so the file is complete before anyone
  // reads it.
  std::ofstream(dir / "scenes/big.json") << nlohmann::json{{"objects", objects}}.dump();
  // The only entry, so build index 0 is the big scene that BM_ReloadBigScene loads.
  std::ofstream(dir / "build.json") << R"({"scenes": ["scenes/big.json"]})";
  return dir;
}

void BM_BareParseBigScene(benchmark::State& state) {
  auto dir = WriteBigScene();
  std::ifstream in(dir / "scenes/big.json");
  // Read once, outside the timing, so the baseline is parsing alone with no disk access.
  std::string text((std::istreambuf_iterator<char>(in)), {});
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BareParseBigScene)->Unit(benchmark::kMillisecond);

void BM_ReloadBigScene(benchmark::State& state) {
  auto dir = WriteBigScene();
  TypeRegistry types;
  // The scene file refers to Spinner by name, so the type is registered before anything is loaded.
  // types is also declared before world, so it outlives the World that was given its address.
  types.Add<Spinner>();
  WorldDesc d;
  d.types = &types;
  d.assetRoot = dir;
  World world(d);
  // The build list has to come first, because LoadScene(0) is an index into it; || skips the
  // second call if the first fails.
  if (!world.scenes().LoadBuildList() || !world.scenes().LoadScene(0)) {
    state.SkipWithError("could not load the generated scene");
    return;
  }
  // One untimed frame, so the first timed reload replaces a scene that has already run.
  world.Step(1.f / 60.f);
  for (auto _ : state) {
    world.scenes().LoadSceneAsync(0);
    world.Step(1.f / 60.f);  // switches at the end of this frame
  }
  // The file describes 1,000 objects; a count that grew with the iterations would mean old scenes
  // were not being cleared.
  state.counters["objects"] = static_cast<double>(world.objectCount());
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReloadBigScene)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wyrm

// Each row names the measured benchmark, then its baseline. The "/10000" and "/32768" suffixes
// come from Arg, so a changed count must be changed here too.
WYRM_BENCH_MAIN("the same work in plain C++ loops (virtual calls; eased lerps of floats, or into the same World's transforms, or into bare heap transforms with their dirty marks; parsing the JSON)",
                {
    {"BM_UpdateDispatch/10000", "BM_BareVirtualCall/10000", "goal <= 2x"},
    {"BM_TweenUpdateField/32768", "BM_BareEasedLerp/32768", "goal <= 2x"},
    {"BM_TweenUpdateFloat/32768", "BM_BareEasedLerp/32768", "(through a setter callback)"},
    {"BM_TweenUpdateMove/32768", "BM_BareLerpMoveWorld/32768", "goal <= 3x (bare: lerp into the same transforms)"},
    {"BM_TweenUpdateScale/32768", "BM_BareLerpScaleWorld/32768", "goal <= 3x (bare: lerp into the same transforms)"},
    {"BM_TweenUpdateRotate/32768", "BM_BareSlerpWorld/32768", "goal <= 3x (bare: slerp into the same transforms)"},
    {"BM_TweenUpdateMove/32768", "BM_BareLerpTransform/32768", "(bare: lerp into packed 48-byte heap transforms)"},
    {"BM_TweenUpdateScale/32768", "BM_BareLerpTransform/32768", "(bare: lerp into packed 48-byte heap transforms)"},
    {"BM_TweenUpdateRotate/32768", "BM_BareSlerpTransform/32768", "(bare: slerp into packed 48-byte heap transforms)"},
    {"BM_SteadyFrame1000", "BM_BareTransformLoop1000", "(see allocs_per_frame: goal 0)"},
    {"BM_ReloadBigScene", "BM_BareParseBigScene", "(goal <= 50 ms absolute)"},
})
