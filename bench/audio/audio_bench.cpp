// The mixer's cost per active voice at 8 and 32 voices, as a ratio to a bare
// loop that only scales and sums the same samples into a stereo block; and
// the allocations of playing a sound once the mixer is warm (none wanted).
#include <memory>
#include <vector>

#include "bench/support/ratio_main.h"
#include "engine/audio/mixer.h"
#include "engine/audio/synth.h"
#include "tests/support/alloc_counter.h"

namespace wyrm {
namespace {

constexpr int kFrames = 1024;

std::shared_ptr<const AudioClip> Clip() {
  static auto clip = std::make_shared<const AudioClip>(synth::Whoosh("w", 1.f, 9));
  return clip;
}

void BM_Mix(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  Mixer m(48000, 2, voices);
  for (int i = 0; i < voices; ++i) m.Play(Clip(), {0.5f, 0.9f + 0.01f * static_cast<float>(i), true, 0, 0.3f});
  std::vector<float> out(kFrames * 2);
  for (auto _ : state) {
    m.Mix(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
}

// The least a mixer must do: per voice, scale its samples into both channels.
void BM_Bare(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  const std::vector<float>& s = Clip()->samples;
  std::vector<float> out(kFrames * 2);
  size_t pos = 0;
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.f);
    for (int v = 0; v < voices; ++v) {
      size_t p = (pos + static_cast<size_t>(v) * 977) % (s.size() - kFrames);
      for (int f = 0; f < kFrames; ++f) {
        float x = s[p + static_cast<size_t>(f)] * 0.5f;
        out[static_cast<size_t>(f) * 2] += x;
        out[static_cast<size_t>(f) * 2 + 1] += x;
      }
    }
    pos = (pos + kFrames) % (s.size() - kFrames);
    benchmark::DoNotOptimize(out.data());
  }
}

// Thirty-two one-shots starting every block into a full mixer: stealing,
// starting and mixing. `allocs_per_play` counts (on this thread, the whole
// malloc family) around the plays and the mix only; `loop_allocs_per_play`
// counts across the whole timed loop, the benchmark library's own
// bookkeeping at its start and end included, which is not the mixer's.
void BM_PlayWarm(benchmark::State& state) {
  Mixer m(48000, 2, 32);
  std::vector<float> out(kFrames * 2);
  auto clip = Clip();
  for (int i = 0; i < 64; ++i) m.Play(clip, {});
  size_t allocations = 0;
  long plays = 0;
  const size_t loopBefore = test::Allocations();
  for (auto _ : state) {
    allocations += test::CountAllocations([&] {
      for (int i = 0; i < 32; ++i) m.Play(clip, {0.5f + 0.01f * static_cast<float>(i)});
      m.Mix(out.data(), kFrames);
    });
    plays += 32;
    benchmark::DoNotOptimize(out.data());
  }
  const double loopAllocations = static_cast<double>(test::Allocations() - loopBefore);
  state.counters["allocs_per_play"] = plays ? static_cast<double>(allocations) / static_cast<double>(plays) : 0.0;
  state.counters["loop_allocs_per_play"] = plays ? loopAllocations / static_cast<double>(plays) : 0.0;
}

BENCHMARK(BM_Mix)->Arg(8)->Arg(32);
BENCHMARK(BM_Bare)->Arg(8)->Arg(32);
BENCHMARK(BM_PlayWarm);

}  // namespace
}  // namespace wyrm

WYRM_BENCH_MAIN("bare: scale and sum the same samples into stereo, no resampling",
                {{"BM_Mix/8", "BM_Bare/8", "per voice, with resampling"},
                 {"BM_Mix/32", "BM_Bare/32", "per voice, with resampling"}});
