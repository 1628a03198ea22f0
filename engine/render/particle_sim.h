// Particle simulation on the CPU (no scene, no GL): emission by rate and
// bursts from a point, sphere, cone or box, motion with gravity and drag,
// size and colour over life, and optional collision through a query the
// owner supplies. Deterministic for a given seed and step sequence.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/render/image.h"
#include "engine/scene/fwd.h"

namespace wyrm {

/// Ring: on a circle of `radius` in the emitter's XY plane, each particle
/// moving straight out from its centre, so a burst spreads as a ring.
enum class EmitterShape { Point, Sphere, Cone, Box, Ring };
enum class SimulationSpace { Local, World };

struct FloatKey {
  float time = 0;  ///< 0..1 of a particle's life
  float value = 1;
  void Fields(FieldVisitor& v);
};
struct ColorKey {
  float time = 0;
  Color color{1};
  void Fields(FieldVisitor& v);
};
/// Piecewise-linear curve; an empty one reads as `fallback`.
float Evaluate(const std::vector<FloatKey>& keys, float t, float fallback = 1.f);
Color Evaluate(const std::vector<ColorKey>& keys, float t, Color fallback = Color(1));

struct ParticleBurst {
  float time = 0;  ///< seconds into each cycle, in [0, duration)
  int count = 10;
  void Fields(FieldVisitor& v);
};

struct ParticleSettings {
  float duration = 5.f;  ///< length of one cycle
  bool looping = true;
  Vec2 startLifetime{5, 5};  ///< random in [x, y]
  Vec2 startSpeed{5, 5};
  Vec2 startSize{1, 1};
  Color startColor{1};
  Color startColor2{1};  ///< random blend between the two start colours
  float gravityModifier = 0.f;  ///< multiples of 9.81 m/s^2 downwards
  float drag = 0.f;             ///< fraction of speed lost per second
  SimulationSpace space = SimulationSpace::Local;
  int maxParticles = 1000;
  float rateOverTime = 10.f;
  std::vector<ParticleBurst> bursts;

  EmitterShape shape = EmitterShape::Cone;
  float radius = 1.f;    ///< sphere, cone base, ring
  float angle = 25.f;    ///< cone half-angle in degrees, around +Z
  Vec3 boxSize{1, 1, 1};

  std::vector<FloatKey> sizeOverLifetime;   ///< multiplier
  std::vector<ColorKey> colorOverLifetime;  ///< multiplier

  bool collision = false;
  float bounce = 0.5f;        ///< share of normal speed kept
  float lifetimeLoss = 0.f;   ///< share of the lifetime lost per hit (1 kills)
  uint32_t collidesWith = ~0u;
};

/// What a collision query reports for one particle's step.
struct ParticleHit {
  Vec3 point;
  Vec3 normal;
  /// The object hit (compared, never dereferenced, by the simulation).
  GameObject* object = nullptr;
};

/// Asked for each moving particle when collision is on.
class ParticleCollisionQuery {
 public:
  virtual ~ParticleCollisionQuery() = default;
  /// First hit on the segment from -> to (world space) against `mask`.
  virtual bool Segment(Vec3 from, Vec3 to, uint32_t mask, ParticleHit& hit) = 0;
};

class ParticleSim {
 public:
  ParticleSettings settings;

  explicit ParticleSim(uint64_t seed = 1) : _rng(seed) {}
  void Seed(uint64_t seed) { _rng.Seed(seed); }

  /// Starts (or restarts the cycle of) emission.
  void Play();
  /// Stops emitting; live particles finish their lives unless `clear`.
  void Stop(bool clear = false);
  void Clear();
  /// From Play until Stop, or for one-shot systems until the duration has
  /// passed and the last particle died.
  bool isPlaying() const { return _playing; }
  bool isEmitting() const { return _emitting; }
  int particleCount() const { return static_cast<int>(_age.size()); }
  /// Seconds into the current cycle.
  float time() const { return _time; }

  /// Room for as many particles as the settings keep alive at once (rate
  /// times the longest life, plus every burst), capped at maxParticles.
  void ReserveForSettings();
  /// Emits `count` particles now (whether playing or not), up to maxParticles.
  void Emit(int count, const Mat4& emitterToWorld);
  /// Advances by dt: ages, moves, collides, then emits.
  void Simulate(float dt, const Mat4& emitterToWorld, ParticleCollisionQuery* collisions = nullptr);

  /// Objects particles hit during the last Simulate, each once.
  const std::vector<GameObject*>& hitsThisStep() const { return _hits; }

  // Read access for drawing, one entry per live particle.
  const std::vector<Vec3>& positions() const { return _pos; }  ///< in settings.space
  float Size(int i) const;
  Color ColorOf(int i) const;
  float NormalizedAge(int i) const { return _age[i] / _life[i]; }

 private:
  void Spawn(const Mat4& emitterToWorld);
  void Kill(size_t i);

  Random _rng;
  bool _playing = false;
  bool _emitting = false;
  float _time = 0;
  float _rateCarry = 0;
  std::vector<Vec3> _pos, _vel;
  std::vector<float> _age, _life, _size;
  std::vector<Color> _color;
  std::vector<GameObject*> _hits;
};

}  // namespace wyrm
