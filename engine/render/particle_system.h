// ParticleSystem: a ParticleSim on a scene object, stepped in the fixed step
// with its own seeded random stream. With collision on, particles that hit
// a physics collider call OnParticleCollision on both sides: the hit
// object's behaviours (with the emitter's object) and the emitter's
// behaviours (with the hit object), once per object per step.
#pragma once

#include <memory>
#include <string>

#include "engine/render/material.h"
#include "engine/render/particle_sim.h"
#include "engine/scene/behaviour.h"

namespace wyrm {

class ParticleSystem : public Behaviour {
  WYRM_BEHAVIOUR(ParticleSystem, Behaviour)
 public:
  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  void Play() { _sim.Play(); }
  void Stop(bool clear = false) { _sim.Stop(clear); }
  void Clear() { _sim.Clear(); }
  void Emit(int count);
  bool isPlaying() const { return _sim.isPlaying(); }
  bool isEmitting() const { return _sim.isEmitting(); }
  int particleCount() const { return _sim.particleCount(); }

  ParticleSettings& settings() { return _sim.settings; }
  const ParticleSim& sim() const { return _sim; }
  ParticleSim& sim() { return _sim; }
  const std::shared_ptr<const Material>& material() const { return _material; }
  void SetMaterial(std::shared_ptr<const Material> m) { _material = std::move(m); }
  /// Emitter pose as simulated (world space of the object).
  Mat4 emitterMatrix() const;

  /// Designer data.
  bool playOnAwake = true;
  std::string shape = "cone";   ///< point, sphere, cone, box
  std::string space = "local";  ///< local, world
  std::string materialPath = "shader:Particles";

 private:
  ParticleSim _sim;
  std::shared_ptr<const Material> _material;
  bool _registered = false;
};

}  // namespace wyrm
