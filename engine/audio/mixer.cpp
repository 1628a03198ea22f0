#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/assert.h"

namespace wyrm {

namespace {
float SafeVolume(float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f; }
float SafePitch(float p) { return std::isfinite(p) ? std::clamp(p, Mixer::kMinPitch, Mixer::kMaxPitch) : 1.f; }
}  // namespace

Mixer::Mixer(int sampleRate, int channels, int maxVoices)
    : _rate(sampleRate > 0 ? sampleRate : 48000), _channels(std::clamp(channels, 1, 8)) {
  _voices.resize(static_cast<size_t>(std::max(maxVoices, 1)));
}

Mixer::Voice* Mixer::Find(VoiceId id) {
  return _ids.alive(id) ? &_voices[id.index] : nullptr;
}

const Mixer::Voice* Mixer::Find(VoiceId id) const { return const_cast<Mixer*>(this)->Find(id); }

void Mixer::UpdateStep(Voice& v) const { v.step = static_cast<double>(v.pitch) * v.clip->sampleRate / _rate; }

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
    // Cut the one-shot closest to its end: the least of it is lost.
    double best = -1;
    for (size_t i = 0; i < _voices.size(); ++i) {
      const Voice& v = _voices[i];
      if (v.loop) continue;
      double done = v.pos / static_cast<double>(v.clip->samples.size());
      if (done > best) best = done, slot = i;
    }
    if (slot == _voices.size()) return {};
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

bool Mixer::IsPlaying(VoiceId id) const { return Find(id) != nullptr; }

double Mixer::Time(VoiceId id) const {
  const Voice* v = Find(id);
  return v ? v->pos / v->clip->sampleRate : 0.0;
}

void Mixer::SetMasterVolume(float volume) { _master = SafeVolume(volume); }

int Mixer::activeVoices() const {
  return static_cast<int>(std::count_if(_voices.begin(), _voices.end(), [](const Voice& v) { return v.active; }));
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
    const float gain = v.volume * _master;
    for (int f = 0; f < frames; ++f) {
      if (v.pos >= n) break;  // a one-shot's end; loops wrap below
      // Linear interpolation: cheap, and the clips are soft enough that its
      // slight dulling at high pitches is not heard.
      auto i = static_cast<size_t>(v.pos);
      auto frac = static_cast<float>(v.pos - static_cast<double>(i));
      float a = s[i];
      float b = i < last ? s[i + 1] : (v.loop ? s[0] : 0.f);
      float x = (a + (b - a) * frac) * gain;
      float* o = out + static_cast<size_t>(f) * static_cast<size_t>(_channels);
      for (int c = 0; c < _channels; ++c) o[c] += x;
      v.pos += v.step;
      if (v.loop && v.pos >= n) v.pos = std::fmod(v.pos, n);
    }
    if (!v.loop && v.pos >= n) Finish(slot);
  }
  for (size_t i = 0; i < total; ++i) out[i] = std::clamp(out[i], -1.f, 1.f);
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
