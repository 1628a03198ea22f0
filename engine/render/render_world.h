// RenderWorld: the per-World render state that exists with or without GL —
// screen size, sky, fog and light settings, the live renderers, cameras and
// particle systems, and the 2D overlay list. It steps particle systems in
// the fixed step and delivers their contacts after it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/math.h"
#include "engine/core/result.h"
#include "engine/render/draw_list_2d.h"
#include "engine/render/draw_list_3d.h"
#include "engine/render/material.h"
#include "engine/render/particle_sim.h"
#include "engine/scene/event.h"
#include "engine/scene/ref.h"
#include "engine/scene/system.h"

namespace wyrm {

class MeshRenderer;
class Camera;
class ParticleSystem;

/// Drawable size in pixels; the app keeps it current, headless it stays at
/// the portrait default.
struct Screen {
  int width = 720;
  int height = 1280;
  float dpiScale = 1.f;
  friend bool operator==(const Screen&, const Screen&) = default;
};

/// Scene look: sky material, fog and the key light.
struct RenderSettings {
  std::shared_ptr<const Material> skybox;  ///< a "Sky" material; null draws the fog colour
  bool fog = true;
  Color fogColor{0.75f, 0.85f, 0.95f, 1.f};
  float fogStart = 25.f;  ///< linear fog, in world units from the camera
  float fogEnd = 160.f;
  Vec3 lightDirection{-0.35f, -0.8f, 0.45f};  ///< direction the light travels
  Color lightColor{1.f, 0.96f, 0.88f, 1.f};
  Color fillColor{0.45f, 0.55f, 0.75f, 1.f};  ///< cool light from the opposite side
  Color ambientColor{0.35f, 0.36f, 0.42f, 1.f};
};

class RenderWorld final : public System {
 public:
  /// After physics and animation, so particles see this step's colliders.
  static constexpr int kOrder = 300;

  /// The World's RenderWorld, made, added as a service and hooked into the
  /// frame on first use; also registers the Material loader.
  static RenderWorld& Install(World& world);
  static RenderWorld* Find(World& world);

  int order() const override { return kOrder; }
  void OnFixedStep(World& world, float dt) override;
  void OnAfterFixedStep(World& world) override;
  void OnEndOfFrame(World& world) override;
  void OnSceneLoaded(World& world, const SceneDesc& scene) override;

  const Screen& screen() const { return _screen; }
  /// Changes the screen; when its size or density moved, raises
  /// screenChanged (canvases and cameras lay themselves out again).
  void SetScreen(const Screen& screen);
  /// Raised with the new screen on every change of size or pixel density.
  Event<const Screen&> screenChanged;
  RenderSettings& settings() { return _settings; }
  /// Screen-space 2D list drawn over the scene; cleared at the end of every frame.
  DrawList2D& overlay() { return _overlay; }
  /// World-space triangles (world canvases) drawn with the scene's depth;
  /// cleared at the end of every frame.
  DrawList3D& worldOverlay() { return _worldOverlay; }

  /// Reads a scene's "render" settings: {"sky": material path or inline
  /// material, "fog": {"enabled", "color", "start", "end"}, "light":
  /// {"direction", "color", "fill", "ambient"}}. Errors name file and field.
  Status ApplySettings(World& world, const nlohmann::json& render, const std::string& file);

  /// Camera tagged "MainCamera" that is active and enabled, else the first
  /// active camera; null when there is none.
  Camera* mainCamera() const;

  /// Overrides the particle collision query; by default particles collide
  /// with the World's PhysicsWorld colliders when there is one.
  void SetCollisionQuery(ParticleCollisionQuery* query) { _collisions = query; }

  /// A shared, read-only material for a shader name ("shader:Lit" entries).
  std::shared_ptr<const Material> ShaderMaterial(const Shader& shader);

  // Registration by the behaviours themselves (OnEnable/OnDisable).
  void Add(MeshRenderer& r) { _renderers.push_back(&r); }
  void Remove(MeshRenderer& r);
  void Add(Camera& c) { _cameras.push_back(&c); }
  void Remove(Camera& c);
  void Add(ParticleSystem& p) { _particles.push_back(&p); }
  void Remove(ParticleSystem& p);
  const std::vector<MeshRenderer*>& renderers() const { return _renderers; }
  const std::vector<Camera*>& cameras() const { return _cameras; }
  const std::vector<ParticleSystem*>& particleSystems() const { return _particles; }

 private:
  struct PendingHit {
    Ref<GameObject> emitter;
    Ref<GameObject> hit;
  };
  Screen _screen;
  RenderSettings _settings;
  DrawList2D _overlay;
  DrawList3D _worldOverlay;
  std::vector<MeshRenderer*> _renderers;
  std::vector<Camera*> _cameras;
  std::vector<ParticleSystem*> _particles;
  std::vector<ParticleSystem*> _stepScratch;
  std::vector<PendingHit> _pending;
  std::vector<std::pair<const Shader*, std::shared_ptr<const Material>>> _shaderMaterials;
  ParticleCollisionQuery* _collisions = nullptr;
  std::unique_ptr<ParticleCollisionQuery> _physicsQuery;
  ParticleCollisionQuery* _active = nullptr;
};

/// Adds MeshRenderer, Camera, ParticleSystem to a type registry.
void RegisterRenderTypes(TypeRegistry& registry);
/// Registers the Material loader (JSON under the asset root) unless there.
void RegisterRenderLoaders(AssetCache& assets);

}  // namespace wyrm
