#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/assert.h"

namespace wyrm {

namespace {
float SafeVolume(float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f; }
float SafePitch(float p) { return std::isfinite(p) ? std::clamp(p, Mixer::kMinPitch, Mixer::kMaxPitch) : 1.f; }
float SafePan(float p) { return std::isfinite(p) ? std::clamp(p, -1.f, 1.f) : 0.f; }
}  // namespace

Mixer::Mixer(int sampleRate, int channels, int maxVoices)
    : _rate(sampleRate > 0 ? sampleRate : 48000), _channels(std::clamp(channels, 1, 8)) {
  _voices.resize(static_cast<size_t>(std::max(maxVoices, 1)));
  // Many voices ending in one block free many ids at once: room for all of
  // them up front, so playing and mixing never allocate.
  _ids.Reserve(static_cast<uint32_t>(_voices.size()));
}

Mixer::Voice* Mixer::Find(VoiceId id) {
  return _ids.alive(id) ? &_voices[id.index] : nullptr;
}

const Mixer::Voice* Mixer::Find(VoiceId id) const { return const_cast<Mixer*>(this)->Find(id); }

void Mixer::UpdateStep(Voice& v) const { v.step = static_cast<double>(v.pitch) * v.clip->sampleRate / _rate; }

void Mixer::UpdatePan(Voice& v, float pan) {
  // Equal power, scaled so the centre keeps full level in both ears: a
  // centred sound sounds as it always did.
  // In double: in float the centre comes out a hair under 1.
  constexpr double kQuarterPi = 0.78539816339744831;
  double a = (static_cast<double>(SafePan(pan)) + 1.0) * kQuarterPi;
  v.left = static_cast<float>(std::min(1.0, std::cos(a) * 1.4142135623730951));
  v.right = static_cast<float>(std::min(1.0, std::sin(a) * 1.4142135623730951));
}

void Mixer::Finish(size_t slot) {
  Voice& v = _voices[slot];
  v.active = false;
  v.clip.reset();
  _ids.Free(_ids.IdAt(static_cast<uint32_t>(slot)));
}

VoiceId Mixer::Play(std::shared_ptr<const AudioClip> clip, const PlayDesc& desc) {
  if (!clip || clip->samples.empty() || clip->sampleRate <= 0) return {};
  if (_ids.liveCount() == _voices.size()) {
    size_t slot = _voices.size();
    // Cut the quietest one-shot, the oldest of equally quiet ones: with
    // thirty deaths at once the faint far ones go and the near ones stay.
    // Loops are held sounds (a breath, music) and are never cut.
    const Voice* victim = nullptr;
    for (size_t i = 0; i < _voices.size(); ++i) {
      const Voice& v = _voices[i];
      if (v.loop) continue;
      if (!victim || v.volume < victim->volume - 1e-4f ||
          (v.volume <= victim->volume + 1e-4f && v.started < victim->started))
        victim = &v, slot = i;
    }
    if (!victim || SafeVolume(desc.volume) < victim->volume - 1e-4f) return {};
    Finish(slot);
  }
  VoiceId id = _ids.Allocate();  // a slot below the voice count: one is free
  Voice& v = _voices[id.index];
  v.clip = std::move(clip);
  v.pos = 0;
  v.pitch = SafePitch(desc.pitch);
  v.volume = SafeVolume(desc.volume);
  v.loop = desc.loop;
  v.group = desc.group;
  v.started = ++_starts;
  v.bus = desc.bus >= 0 && desc.bus < kBuses ? desc.bus : 0;
  UpdatePan(v, desc.pan);
  v.active = true;
  UpdateStep(v);
  return id;
}

void Mixer::Stop(VoiceId id) {
  if (Find(id)) Finish(id.index);
}

void Mixer::StopGroup(uint64_t group) {
  for (size_t i = 0; i < _voices.size(); ++i)
    if (_voices[i].active && _voices[i].group == group) Finish(i);
}

void Mixer::StopAll() {
  for (size_t i = 0; i < _voices.size(); ++i)
    if (_voices[i].active) Finish(i);
}

void Mixer::SetVolume(VoiceId id, float volume) {
  if (Voice* v = Find(id)) v->volume = SafeVolume(volume);
}

void Mixer::SetPitch(VoiceId id, float pitch) {
  if (Voice* v = Find(id)) {
    v->pitch = SafePitch(pitch);
    UpdateStep(*v);
  }
}

void Mixer::SetLoop(VoiceId id, bool loop) {
  if (Voice* v = Find(id)) v->loop = loop;
}

void Mixer::SetPan(VoiceId id, float pan) {
  if (Voice* v = Find(id)) UpdatePan(*v, pan);
}

bool Mixer::IsPlaying(VoiceId id) const { return Find(id) != nullptr; }

double Mixer::Time(VoiceId id) const {
  const Voice* v = Find(id);
  return v ? v->pos / v->clip->sampleRate : 0.0;
}

void Mixer::SetMasterVolume(float volume) { _master = SafeVolume(volume); }

void Mixer::SetBusVolume(int bus, float volume) {
  if (bus >= 0 && bus < kBuses) _bus[bus] = SafeVolume(volume);
}

float Mixer::busVolume(int bus) const { return bus >= 0 && bus < kBuses ? _bus[bus] : 0.f; }

int Mixer::activeVoices() const {
  return static_cast<int>(std::count_if(_voices.begin(), _voices.end(), [](const Voice& v) { return v.active; }));
}

int Mixer::CountPlaying(const AudioClip* clip) const {
  return static_cast<int>(
      std::count_if(_voices.begin(), _voices.end(), [&](const Voice& v) { return v.active && v.clip.get() == clip; }));
}

void Mixer::Mix(float* out, int frames) {
  if (frames <= 0) return;
  const size_t total = static_cast<size_t>(frames) * static_cast<size_t>(_channels);
  std::fill(out, out + total, 0.f);
  for (size_t slot = 0; slot < _voices.size(); ++slot) {
    Voice& v = _voices[slot];
    if (!v.active) continue;
    const float* s = v.clip->samples.data();
    const auto n = static_cast<double>(v.clip->samples.size());
    const size_t last = v.clip->samples.size() - 1;
    const float gain = v.volume * _bus[v.bus] * _master;
    const float gl = _channels >= 2 ? gain * v.left : gain;
    const float gr = _channels >= 2 ? gain * v.right : gain;
    for (int f = 0; f < frames; ++f) {
      if (v.pos >= n) break;  // a one-shot's end; loops wrap below
      // Linear interpolation: cheap, and the clips are soft enough that its
      // slight dulling at high pitches is not heard.
      auto i = static_cast<size_t>(v.pos);
      auto frac = static_cast<float>(v.pos - static_cast<double>(i));
      float a = s[i];
      float b = i < last ? s[i + 1] : (v.loop ? s[0] : 0.f);
      float x = a + (b - a) * frac;
      float* o = out + static_cast<size_t>(f) * static_cast<size_t>(_channels);
      o[0] += x * gl;
      for (int c = 1; c < _channels; ++c) o[c] += x * gr;
      v.pos += v.step;
      if (v.loop && v.pos >= n) v.pos = std::fmod(v.pos, n);
    }
    if (!v.loop && v.pos >= n) Finish(slot);
  }
  for (size_t i = 0; i < total; ++i) {
    if (std::abs(out[i]) > 1.f) ++_clipped;
    out[i] = std::clamp(out[i], -1.f, 1.f);
  }
}

void Mixer::Advance(int frames) {
  if (frames <= 0) return;
  for (size_t slot = 0; slot < _voices.size(); ++slot) {
    Voice& v = _voices[slot];
    if (!v.active) continue;
    const auto n = static_cast<double>(v.clip->samples.size());
    v.pos += v.step * frames;
    if (v.pos >= n) {
      if (v.loop) {
        v.pos = std::fmod(v.pos, n);
      } else {
        Finish(slot);
      }
    }
  }
}

}  // namespace wyrm
