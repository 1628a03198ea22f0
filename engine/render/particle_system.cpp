/*
 * Ties a particle simulation to a scene object: designer fields are read into the simulation's
 * settings, checked and completed on waking, and the component is listed with the RenderWorld
 * while enabled. Fields has to run before Awake, which turns the shape and space texts into enums,
 * seeds the simulation, picks a material and may start playback. From then on the RenderWorld
 * steps the simulation and the render queue reads its particles, both by way of that list.
 */
#include "engine/render/particle_system.h"

#include "engine/render/render_world.h"
#include "engine/scene/world.h"

namespace wyrm {

void FloatKey::Fields(FieldVisitor& v) {
  v.Field("time", time, 0.f);
  v.Field("value", value, 1.f);
}
void ColorKey::Fields(FieldVisitor& v) {
  v.Field("time", time, 0.f);
  v.Field("color", color, Color(1));
}
void ParticleBurst::Fields(FieldVisitor& v) {
  v.Field("time", time, 0.f);
  v.Field("count", count, 10);
}

void ParticleSystem::Fields(FieldVisitor& v) {
  ParticleSettings& s = _sim.settings;
  v.Field("playOnAwake", playOnAwake, true);
  v.Field("duration", s.duration, 5.f);
  v.Field("looping", s.looping, true);
  v.Field("startLifetime", s.startLifetime, Vec2(5, 5));
  v.Field("startSpeed", s.startSpeed, Vec2(5, 5));
  v.Field("startSize", s.startSize, Vec2(1, 1));
  v.Field("startColor", s.startColor, Color(1));
  v.Field("startColor2", s.startColor2, Color(1));
  v.Field("gravityModifier", s.gravityModifier, 0.f);
  v.Field("drag", s.drag, 0.f);
  v.Field("space", space, "local");
  v.Field("maxParticles", s.maxParticles, 1000);
  v.Field("rateOverTime", s.rateOverTime, 10.f);
  v.Field("bursts", s.bursts);
  v.Field("shape", shape, "cone");
  v.Field("radius", s.radius, 1.f);
  v.Field("angle", s.angle, 25.f);
  v.Field("boxSize", s.boxSize, Vec3(1));
  v.Field("sizeOverLifetime", s.sizeOverLifetime);
  v.Field("colorOverLifetime", s.colorOverLifetime);
  v.Field("collision", s.collision, false);
  v.Field("bounce", s.bounce, 0.5f);
  v.Field("lifetimeLoss", s.lifetimeLoss, 0.f);
  // The visitor works on an int here, so the unsigned mask goes through a local and is written
  // back after. The default -1 becomes 0xFFFFFFFF, a mask with every bit set.
  int mask = static_cast<int>(s.collidesWith);
  v.Field("collidesWith", mask, -1);
  s.collidesWith = static_cast<uint32_t>(mask);
  v.Field("material", materialPath, "shader:Particles");
}

void ParticleSystem::Awake() {
  // Named only when a field is wrong: systems wake mid-level (a chest opening).
  auto at = [this] { return gameObject().path() + ": ParticleSystem."; };
  ParticleSettings& s = _sim.settings;
  // A name that matches nothing is only logged; s.shape then keeps the value it had.
  if (shape == "point") s.shape = EmitterShape::Point;
  else if (shape == "sphere") s.shape = EmitterShape::Sphere;
  else if (shape == "cone") s.shape = EmitterShape::Cone;
  else if (shape == "box") s.shape = EmitterShape::Box;
  else if (shape == "ring") s.shape = EmitterShape::Ring;
  else log().Error("{}shape: unknown shape '{}' (point, sphere, cone, box, ring); using cone", at(), shape);
  if (space == "world") s.space = SimulationSpace::World;
  else if (space == "local") s.space = SimulationSpace::Local;
  else log().Error("{}space: unknown space '{}' (local, world); using local", at(), space);
  if (s.maxParticles < 0) {
    log().Error("{}maxParticles: {} is negative; using 0", at(), s.maxParticles);
    s.maxParticles = 0;
  }
  // Its own stream, seeded once from the World's, so how many particles a
  // system draws never shifts the game's random numbers.
  _sim.Seed(random().NextU32() | (uint64_t(random().NextU32()) << 32));
  RenderWorld& rw = RenderWorld::Install(world());
  // A material given through SetMaterial before waking wins; materialPath is then not read.
  if (!_material) {
    if (materialPath.rfind("shader:", 0) == 0) {
      // Skips the 7 characters of the prefix: "shader:Particles" looks up "Particles".
      const Shader* sh = FindShader(materialPath.substr(7));
      if (!sh) log().Error("{}material: unknown shader '{}'", at(), materialPath.substr(7));
      _material = rw.ShaderMaterial(sh ? *sh : *FindShader("Particles"));
    } else {
      auto m = world().assets().Load<Material>(materialPath);
      if (m) _material = *m;
      else log().Error("{}material: {}", at(), m.error());
      // A failed load is logged, yet the system still gets a material to draw with.
      if (!_material) _material = rw.ShaderMaterial(*FindShader("Particles"));
    }
  }
  // Comes after the maxParticles check, so the reservation works from a count of 0 or more.
  _sim.ReserveForSettings();
  if (playOnAwake) _sim.Play();
}

void ParticleSystem::OnEnable() {
  // Add does not look for duplicates: registered twice, a system would be stepped and drawn twice.
  if (!_registered) {
    RenderWorld::Install(world()).Add(*this);
    _registered = true;
  }
}

void ParticleSystem::OnDisable() {
  if (_registered) {
    // Find, unlike Install, creates nothing, so disabling does not bring a RenderWorld into a
    // World that has none.
    if (RenderWorld* rw = RenderWorld::Find(world())) rw->Remove(*this);
    _registered = false;
  }
}

void ParticleSystem::Emit(int count) { _sim.Emit(count, emitterMatrix()); }

Mat4 ParticleSystem::emitterMatrix() const { return transform().localToWorldMatrix(); }

}  // namespace wyrm
