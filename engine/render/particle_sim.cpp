/*
 * Advances a pool of particles on the CPU, kept as six parallel arrays in which one index means
 * one particle. Simulate ages, moves and collides the live ones, then spawns newcomers by burst
 * and by rate, so a newborn first moves on the following step. Births go through Emit, which holds
 * the cap, into Spawn; deaths go through Kill. Positions and velocities are stored in the space
 * the settings name, so changing that space while particles live would reinterpret them. Size and
 * colour curves are not baked in but evaluated on reading.
 */
#include "engine/render/particle_sim.h"

#include <algorithm>

namespace wyrm {

// Keys must be in ascending time, since the first key at or after t ends the search. Outside the
// keys the end values hold. Keys (0, 1) and (0.5, 3) give 2 at t = 0.25.
float Evaluate(const std::vector<FloatKey>& k, float t, float fallback) {
  if (k.empty()) return fallback;
  if (t <= k.front().time) return k.front().value;
  for (size_t i = 1; i < k.size(); ++i)
    if (t <= k[i].time) {
      const float span = k[i].time - k[i - 1].time;
      return Lerp(k[i - 1].value, k[i].value, span > 0 ? (t - k[i - 1].time) / span : 1.f);
    }
  return k.back().value;
}

Color Evaluate(const std::vector<ColorKey>& k, float t, Color fallback) {
  if (k.empty()) return fallback;
  if (t <= k.front().time) return k.front().color;
  for (size_t i = 1; i < k.size(); ++i)
    if (t <= k[i].time) {
      const float span = k[i].time - k[i - 1].time;
      return glm::mix(k[i - 1].color, k[i].color, span > 0 ? (t - k[i - 1].time) / span : 1.f);
    }
  return k.back().color;
}

void ParticleSim::ReserveForSettings() {
  const ParticleSettings& s = settings;
  double alive = std::max(0.f, s.rateOverTime) * std::max(s.startLifetime.x, s.startLifetime.y) + 1;
  for (const ParticleBurst& b : s.bursts) alive += std::max(0, b.count);
  // Clamped as a double before the cast, so a huge rate or a negative cap cannot give a bad size.
  // Rate 10 with lives up to 5 s and no bursts reserves 51.
  const auto n = static_cast<size_t>(std::clamp(alive, 0.0, static_cast<double>(std::max(0, s.maxParticles))));
  _pos.reserve(n);
  _vel.reserve(n);
  _age.reserve(n);
  _life.reserve(n);
  _size.reserve(n);
  _color.reserve(n);
}

void ParticleSim::Play() {
  // Calling this while already emitting leaves the cycle clock alone; a one-shot whose emission
  // has ended starts again from 0, even with particles still alive.
  if (!_playing || !_emitting) {
    _time = 0;
    _rateCarry = 0;
  }
  _playing = true;
  _emitting = true;
}

void ParticleSim::Stop(bool clear) {
  _emitting = false;
  _playing = false;
  if (clear) Clear();
}

void ParticleSim::Clear() {
  _pos.clear();
  _vel.clear();
  _age.clear();
  _life.clear();
  _size.clear();
  _color.clear();
}

// Fills the gap with the last particle, which costs the same at any pool size but changes the
// order. Needs a valid index, and a caller looping forward must visit i again.
void ParticleSim::Kill(size_t i) {
  const size_t last = _age.size() - 1;
  if (i != last) {
    _pos[i] = _pos[last];
    _vel[i] = _vel[last];
    _age[i] = _age[last];
    _life[i] = _life[last];
    _size[i] = _size[last];
    _color[i] = _color[last];
  }
  _pos.pop_back();
  _vel.pop_back();
  _age.pop_back();
  _life.pop_back();
  _size.pop_back();
  _color.pop_back();
}

void ParticleSim::Spawn(const Mat4& emitterToWorld) {
  const ParticleSettings& s = settings;
  Vec3 p(0), d(0, 0, 1);
  switch (s.shape) {
    case EmitterShape::Point:
      d = _rng.OnUnitSphere();
      break;
    case EmitterShape::Sphere:
      d = _rng.OnUnitSphere();
      p = _rng.InsideUnitSphere() * s.radius;
      break;
    case EmitterShape::Cone: {
      // Uniform over the base disc, direction spread by the half-angle at
      // the rim (so the spray widens like a cone).
      const Vec2 disc = _rng.InsideUnitCircle();
      p = Vec3(disc * s.radius, 0);
      // The disc offset doubles as the sideways lean: at 45 degrees the spread is 1, so a rim
      // particle leaves at 45 degrees and a central one straight along +Z. The clamp keeps the
      // tangent finite.
      const float spread = std::tan(std::clamp(s.angle, 0.f, 89.f) * kDeg2Rad);
      d = glm::normalize(Vec3(disc * spread, 1.f));
      break;
    }
    case EmitterShape::Box:
      p = Vec3(_rng.Range(-0.5f, 0.5f), _rng.Range(-0.5f, 0.5f), _rng.Range(-0.5f, 0.5f)) * s.boxSize;
      d = Vec3(0, 0, 1);
      break;
    case EmitterShape::Ring: {
      const float a = _rng.Range(0.f, 2.f * kPi);
      d = Vec3(std::cos(a), std::sin(a), 0.f);
      p = d * s.radius;
      break;
    }
  }
  const float speed = _rng.Range(s.startSpeed.x, s.startSpeed.y);
  Vec3 v = d * speed;
  // World-space particles take the emitter's pose once, at birth, so moving the emitter later does
  // not drag them along.
  if (s.space == SimulationSpace::World) {
    p = Vec3(emitterToWorld * Vec4(p, 1.f));
    v = Mat3(emitterToWorld) * v;
    // Scale of the emitter should not change the speed.
    const float l = glm::length(v);
    if (l > 1e-9f) v *= speed / l;
  }
  _pos.push_back(p);
  _vel.push_back(v);
  _age.push_back(0.f);
  // The floor keeps life above zero, because NormalizedAge divides by it.
  _life.push_back(std::max(1e-3f, _rng.Range(s.startLifetime.x, s.startLifetime.y)));
  _size.push_back(_rng.Range(s.startSize.x, s.startSize.y));
  _color.push_back(glm::mix(s.startColor, s.startColor2, _rng.Value()));
}

void ParticleSim::Emit(int count, const Mat4& emitterToWorld) {
  // Room is floored at 0 for when maxParticles drops below the live count; requests beyond the
  // room are dropped.
  const int room = std::max(0, settings.maxParticles - particleCount());
  count = std::min(count, room);
  for (int i = 0; i < count; ++i) Spawn(emitterToWorld);
}

void ParticleSim::Simulate(float dt, const Mat4& emitterToWorld, ParticleCollisionQuery* collisions) {
  // Cleared before the early return, so a step with zero, negative or NaN dt reports no hits.
  _hits.clear();
  if (!(dt > 0.f)) return;
  const ParticleSettings& s = settings;

  // Gravity is world-down; in local space it is down in the emitter's frame.
  Vec3 g(0, -9.81f * s.gravityModifier, 0);
  if (s.space == SimulationSpace::Local) g = glm::inverse(Mat3(emitterToWorld)) * g;
  // Floored at 0, or a large drag or step would reverse the motion: drag 4 over 0.5 s would give
  // -1.
  const float dragFactor = std::max(0.f, 1.f - s.drag * dt);

  for (size_t i = 0; i < _age.size();) {
    _age[i] += dt;
    if (_age[i] >= _life[i]) {
      Kill(i);
      continue;
    }
    _vel[i] = (_vel[i] + g * dt) * dragFactor;
    const Vec3 from = _pos[i];
    Vec3 to = from + _vel[i] * dt;
    if (s.collision && collisions) {
      const Vec3 wFrom = s.space == SimulationSpace::World ? from : Vec3(emitterToWorld * Vec4(from, 1.f));
      const Vec3 wTo = s.space == SimulationSpace::World ? to : Vec3(emitterToWorld * Vec4(to, 1.f));
      ParticleHit hit;
      if (collisions->Segment(wFrom, wTo, s.collidesWith, hit)) {
        if (std::find(_hits.begin(), _hits.end(), hit.object) == _hits.end()) _hits.push_back(hit.object);
        Vec3 wv = s.space == SimulationSpace::World ? _vel[i] : Mat3(emitterToWorld) * _vel[i];
        const float vn = glm::dot(wv, hit.normal);
        // Only motion into the surface is reflected. With vn = -4 and bounce 0.5, 6 is added along
        // the normal, leaving 2 outwards; the sliding part is untouched.
        if (vn < 0.f) wv -= (1.f + std::clamp(s.bounce, 0.f, 1.f)) * vn * hit.normal;
        // Lifted slightly off the surface so the next segment does not start on it.
        Vec3 wp = hit.point + hit.normal * 1e-3f;
        if (s.space == SimulationSpace::Local) {
          const Mat4 inv = glm::inverse(emitterToWorld);
          wp = Vec3(inv * Vec4(wp, 1.f));
          wv = Mat3(inv) * wv;
        }
        _vel[i] = wv;
        to = wp;
        // Lost lifetime is charged as extra age: a life of 4 s with a loss of 0.25 ages 1 s per
        // hit.
        _age[i] += _life[i] * std::clamp(s.lifetimeLoss, 0.f, 1.f);
        if (_age[i] >= _life[i]) {
          Kill(i);
          continue;
        }
      }
    }
    _pos[i] = to;
    ++i;
  }

  if (_emitting) {
    const float prev = _time;
    float now = _time + dt;
    float emitDt = dt;
    bool finished = false;
    if (!s.looping && now >= s.duration) {
      // The last step of a one-shot emits only for the time left in its duration.
      emitDt = std::max(0.f, s.duration - prev);
      now = s.duration;
      finished = true;
    }
    // Bursts fire when their time falls in [prev, now) of the cycle.
    auto burstsIn = [&](float a, float b) {
      for (const ParticleBurst& br : s.bursts)
        if (br.time >= a && br.time < b) Emit(br.count, emitterToWorld);
    };
    const float duration = std::max(s.duration, 1e-3f);
    if (s.looping && now >= duration) {
      // A step over the cycle's end is split in two: with duration 5, going from 4.9 to 5.1 checks
      // [4.9, 5) and then [0, 0.1), so a burst at 0 fires in the new cycle.
      burstsIn(prev, duration);
      now = std::fmod(now, duration);
      burstsIn(0.f, now);
    } else {
      burstsIn(prev, now);
    }
    _time = now;
    _rateCarry += std::max(0.f, s.rateOverTime) * emitDt;
    const int n = static_cast<int>(_rateCarry);
    // The fraction carries over, so low rates still emit: 10 per second at 0.25 s steps gives 2,
    // then 3.
    _rateCarry -= n;
    Emit(n, emitterToWorld);
    if (finished) _emitting = false;
  }
  // A one-shot counts as playing until its last particle dies.
  if (!_emitting && _playing && !s.looping && _age.empty()) _playing = false;
}

float ParticleSim::Size(int i) const { return _size[i] * Evaluate(settings.sizeOverLifetime, NormalizedAge(i)); }

Color ParticleSim::ColorOf(int i) const { return _color[i] * Evaluate(settings.colorOverLifetime, NormalizedAge(i)); }

}  // namespace wyrm
