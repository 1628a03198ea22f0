// Animator cost per animated object at 500 objects, against a bare loop that
// does the least an animator must: sample two lerped channels and write them
// to the transforms.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/ratio_main.h"
#include "engine/anim/anim_system.h"
#include "engine/anim/animator.h"
#include "engine/scene/world.h"

namespace wyrm {
namespace {

constexpr int kObjects = 500;

// Idle loops for one second, bobbing the root and turning the child named Arm; Attack swings Arm
// for half a second. The track path, the event's function and the trigger are matched by name, so
// they must agree with the objects, Receiver and kAttack below.
constexpr const char* kController = R"({
  "parameters": [{"name": "Attack", "type": "trigger"}],
  "states": [
    {"name": "Idle", "clip": {"length": 1, "loop": true, "tracks": [
      {"type": "position", "keys": [[0, [0,0,0]], [0.5, [0,1,0]], [1, [0,0,0]]]},
      {"path": "Arm", "type": "rotation", "interpolation": "smooth", "keys": [[0, [0,0,0]], [1, [90,0,0]]]}],
      "events": [{"time": 0.5, "function": "Noop"}]}},
    {"name": "Attack", "clip": {"length": 0.5, "tracks": [
      {"path": "Arm", "type": "rotation", "keys": [[0, [0,0,0]], [0.5, [0,0,45]]]}]}}
  ],
  "transitions": [
    {"from": "Idle", "to": "Attack", "conditions": [{"param": "Attack"}], "duration": 0.1},
    {"from": "Attack", "to": "Idle", "exitTime": 1, "duration": 0.1}
  ]
})";

// Gives Idle's event at 0.5 s a method to name: the string registered in Describe has to equal the
// one in the controller text.
class Receiver : public Behaviour {
  WYRM_BEHAVIOUR(Receiver, Behaviour)

 public:
  static void Describe(TypeBuilder<Receiver>& t) { t.Method("Noop", &Receiver::Noop); }
  void Noop() { ++calls; }
  int calls = 0;
};

const AnimParam kAttack("Attack");

void BM_AnimatorAdvance(benchmark::State& state) {
  World world;
  world.log().SetEcho(false);
  AnimSystem::Install(world);
  // Parsed once, before the timed loop, and given to every animator, so the parse is not part of
  // the measured time.
  auto ctl = ParseController(kController, "bench.controller.json", nullptr);
  std::vector<Animator*> animators;
  for (int i = 0; i < kObjects; ++i) {
    GameObject& o = world.CreateObject("Soldier");
    world.CreateObject("Arm", &o.transform());
    o.AddComponent<Receiver>();
    Animator* a = o.AddComponent<Animator>();
    a->SetController(ctl.value());
    animators.push_back(a);
  }
  // Picks one animator per iteration in turn: iterations 0 and 500 both trigger index 0, so each
  // is triggered once in 500 steps, about 8.3 s of animation time.
  int frame = 0;
  for (auto _ : state) {
    // Some animators cross-fade each frame, as a fight would have them.
    animators[static_cast<size_t>(frame++ % kObjects)]->SetTrigger(kAttack);
    for (Animator* a : animators) a->Advance(1.f / 60.f);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_AnimatorAdvance);

// Builds the same root and Arm pairs but adds no components, so the loop pays for the sampling
// arithmetic and the two transform writes alone.
void BM_BareSampleAndWrite(benchmark::State& state) {
  World world;
  std::vector<Transform*> roots, arms;
  for (int i = 0; i < kObjects; ++i) {
    GameObject& o = world.CreateObject("Soldier");
    roots.push_back(&o.transform());
    arms.push_back(&world.CreateObject("Arm", &o.transform()).transform());
  }
  float t = 0;
  for (auto _ : state) {
    t = std::fmod(t + 1.f / 60.f, 1.f);
    for (int i = 0; i < kObjects; ++i) {
      // A triangle wave equal to Idle's position keys: t = 0.25 gives 0.5, t = 0.5 gives 1, t =
      // 0.75 gives 0.5 again.
      float up = t < 0.5f ? t * 2.f : 2.f - t * 2.f;
      roots[static_cast<size_t>(i)]->SetLocalPosition(Vec3(0, up, 0));
      arms[static_cast<size_t>(i)]->SetLocalRotation(EulerToQuat(Vec3(90.f * t, 0, 0)));
    }
    // Makes the compiler treat memory as observed, so it cannot drop or merge the transform writes
    // across iterations.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_BareSampleAndWrite);

}  // namespace
}  // namespace wyrm

// The pair is looked up by benchmark name, so renaming either function means changing its string
// here.
WYRM_BENCH_MAIN("sampling the same clips and writing the same transforms in a plain loop",
                {{"BM_AnimatorAdvance", "BM_BareSampleAndWrite", "per object at 500 objects"}});
