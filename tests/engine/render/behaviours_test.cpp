// The renderer's behaviours in a headless World: no GL anywhere.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_world.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/world.h"

namespace wyrm {
namespace {

// Whether its renderer had a mesh when it woke.
class ReadsItsMesh : public Behaviour {
  WYRM_BEHAVIOUR(ReadsItsMesh, Behaviour)
 public:
  void Awake() override {
    auto* r = gameObject().GetComponent<MeshRenderer>();
    sawMesh = r && r->mesh() != nullptr;
  }
  bool sawMesh = false;
};

class RenderBehaviours : public ::testing::Test {
 protected:
  RenderBehaviours() {
    RegisterRenderTypes(types);
    types.Add<ReadsItsMesh>();
    WorldDesc d;
    d.types = &types;
    world = std::make_unique<World>(d);
    world->log().SetEcho(false);
    world->log().SetCapture(true);
  }
  MeshRenderer& Renderer(const char* name, std::shared_ptr<const Material> shared) {
    GameObject& o = world->CreateObject(name);
    MeshRenderer* r = o.AddComponent<MeshRenderer>();
    MeshBuilder b;
    b.AddBox({1, 1, 1});
    b.NextSubMesh();
    b.SetTransform({0, 1, 0}).AddBox({1, 1, 1});
    r->SetMesh(std::make_shared<const Mesh>(b.Build()));
    r->SetSharedMaterials({shared, shared});
    return *r;
  }
  TypeRegistry types;
  std::unique_ptr<World> world;
};

TEST_F(RenderBehaviours, MaterialsAreCopiedOnFirstWriteOnly) {
  auto shared = std::make_shared<const Material>(*FindShader("Lit Outline"), "soldier");
  MeshRenderer& a = Renderer("A", shared);
  MeshRenderer& b = Renderer("B", shared);

  // Tint one soldier: the other and the asset keep their colour.
  const auto& mats = a.materials();
  ASSERT_EQ(mats.size(), 2u);
  EXPECT_NE(mats[0], mats[1]);  // each slot gets its own copy
  for (const auto& m : mats) m->SetColor({1, 0, 0, 1});
  EXPECT_EQ(a.sharedMaterials()[0]->color(), Color(1, 0, 0, 1));  // drawn with the copy
  EXPECT_EQ(b.sharedMaterials()[0], shared);
  EXPECT_EQ(shared->color(), Color(1));
  EXPECT_EQ(mats[0]->GetFloat(props::kUseOutline), 1.f);  // copies keep the shader's values
  // Later reads return the same copies, not new ones.
  EXPECT_EQ(a.materials()[0], mats[0]);
  EXPECT_EQ(&a.material(), mats[0].get());

  // A list handed in is used as-is: writing to it shows on the renderer.
  auto dissolve = std::make_shared<Material>(*FindShader("Dissolve"));
  b.SetMaterials(std::vector<std::shared_ptr<Material>>(13, dissolve));
  EXPECT_EQ(b.materials().size(), 13u);
  EXPECT_EQ(b.materials()[12], dissolve);
  dissolve->SetFloat(props::kEdge, 0.5f);
  EXPECT_EQ(b.sharedMaterials()[0]->GetFloat(props::kEdge), 0.5f);
  // Swapping one slot of a copied list, as a material switcher does.
  auto list = a.materials();
  auto electric = std::make_shared<Material>(*FindShader("Unlit"));
  list[1] = electric;
  a.SetMaterials(list);
  EXPECT_EQ(a.sharedMaterials()[0], mats[0]);
  EXPECT_EQ(a.sharedMaterials()[1], electric);
  // One shared slot swapped in place: the rest stays, and a later write
  // copies the new slot rather than changing the asset.
  EXPECT_TRUE(a.SetSharedMaterial(0, shared));
  EXPECT_EQ(a.sharedMaterials()[0], shared);
  EXPECT_EQ(a.sharedMaterials()[1], electric);
  a.materials()[0]->SetColor({0, 0, 1, 1});
  EXPECT_EQ(shared->color(), Color(1));
  EXPECT_FALSE(a.SetSharedMaterial(2, shared)) << "no third slot";
  EXPECT_EQ(a.sharedMaterials().size(), 2u);
  // Null entries never leave a hole.
  b.SetMaterials({nullptr});
  ASSERT_NE(b.sharedMaterials()[0], nullptr);
  // No materials at all: material() gives the renderer a default one.
  GameObject& bare = world->CreateObject("Bare");
  EXPECT_EQ(bare.AddComponent<MeshRenderer>()->material().shader().name, "Lit");
}

TEST_F(RenderBehaviours, BlendShapeWeightsOnTheRenderer) {
  auto shared = std::make_shared<const Material>();
  MeshRenderer& r = Renderer("Swelling", shared);
  Mesh m = *r.mesh();
  std::vector<Vec3> up(m.vertexCount(), Vec3(0, 2, 0));
  ASSERT_TRUE(m.AddBlendShape("Up", up).ok());
  r.SetMesh(std::make_shared<const Mesh>(m));
  const std::vector<Vec3>* pos = nullptr;
  const std::vector<Vec3>* nrm = nullptr;
  r.BlendedVertices(pos, nrm);
  EXPECT_EQ((*pos)[0], m.positions[0]);
  const uint32_t v = r.blendVersion();
  r.SetBlendShapeWeight(0, 50);
  EXPECT_NE(r.blendVersion(), v);
  EXPECT_EQ(r.GetBlendShapeWeight(0), 50);
  r.BlendedVertices(pos, nrm);
  EXPECT_NEAR((*pos)[0].y, m.positions[0].y + 1.f, 1e-5f);
  // Out of range: ignored, reads 0, nothing changes.
  const uint32_t v2 = r.blendVersion();
  r.SetBlendShapeWeight(1, 100);
  r.SetBlendShapeWeight(-1, 100);
  EXPECT_EQ(r.blendVersion(), v2);
  EXPECT_EQ(r.GetBlendShapeWeight(1), 0);
  EXPECT_EQ(r.GetBlendShapeWeight(-3), 0);
}

// A body of limbs drawn as one mesh: each vertex follows its bone, and a
// pose that did not change is not worked out (or uploaded) again.
TEST_F(RenderBehaviours, SkinnedVerticesFollowTheirBones) {
  GameObject& body = world->CreateObject("Body");
  body.transform().SetPosition({5, 0, 0});
  GameObject& hip = world->CreateObject("Hip");
  GameObject& arm = world->CreateObject("Arm");
  arm.transform().SetParent(&hip.transform(), false);
  arm.transform().SetLocalPosition({0, 2, 0});
  MeshRenderer& r = *body.AddComponent<MeshRenderer>();
  MeshBuilder b;
  b.SetBone(0).AddBox({1, 1, 1});
  b.SetBone(1).SetTransform({0, 0.5f, 0}).AddBox({1, 1, 1});
  b.SetBone(-1).SetTransform({0, -3, 0}).AddBox({1, 1, 1});
  const Mesh mesh = b.Build(Shading::Flat);
  ASSERT_TRUE(mesh.Validate().ok());
  r.SetMesh(std::make_shared<const Mesh>(mesh));
  r.bones = {Ref<GameObject>(&hip), Ref<GameObject>(&arm)};
  ASSERT_TRUE(r.skinned() && r.deforms());

  auto centreOf = [&](int bone) {
    const std::vector<Vec3>* pos = nullptr;
    const std::vector<Vec3>* nrm = nullptr;
    r.BlendedVertices(pos, nrm);
    Vec3 sum(0);
    int n = 0;
    for (size_t i = 0; i < pos->size(); ++i)
      if (mesh.boneIndices[i] == bone) sum += (*pos)[i], ++n;
    return sum / float(n);
  };
  // Renderer space: the hip stands 5 to the renderer's left.
  EXPECT_NEAR(glm::distance(centreOf(0), Vec3(-5, 0, 0)), 0, 1e-4f);
  EXPECT_NEAR(glm::distance(centreOf(1), Vec3(-5, 2.5f, 0)), 0, 1e-4f);
  EXPECT_NEAR(glm::distance(centreOf(-1), Vec3(0, -3, 0)), 0, 1e-4f);
  const uint32_t still = r.blendVersion();
  centreOf(0);
  EXPECT_EQ(r.blendVersion(), still);

  // The hip turns a quarter about Z: the arm swings down to its side.
  hip.transform().SetLocalRotation(glm::angleAxis(glm::radians(90.f), Vec3(0, 0, 1)));
  EXPECT_NEAR(glm::distance(centreOf(1), Vec3(-7.5f, 0, 0)), 0, 1e-4f);
  EXPECT_NE(r.blendVersion(), still);

  // A destroyed bone leaves its vertices where they were drawn last.
  const Vec3 before = centreOf(1);
  world->Destroy(arm);
  EXPECT_NEAR(glm::distance(centreOf(1), before), 0, 1e-4f);
}

// The magic swell of a faceted body: every corner moves as one, so the
// surface grows without opening at its edges.
TEST_F(RenderBehaviours, SwellKeepsAFacetedSurfaceClosed) {
  GameObject& o = world->CreateObject("Swelling");
  o.SetActive(false);
  MeshRenderer& r = *o.AddComponent<MeshRenderer>();
  MeshPart box;
  box.size = Vec3(1);
  r.parts = {box};
  r.flat = true;
  r.swell = 0.5f;
  o.SetActive(true);
  ASSERT_TRUE(r.mesh() && r.hasBlendShapes());
  const Mesh& m = *r.mesh();
  r.SetBlendShapeWeight(0, 100);
  const std::vector<Vec3>* pos = nullptr;
  const std::vector<Vec3>* nrm = nullptr;
  r.BlendedVertices(pos, nrm);
  for (size_t i = 0; i < m.vertexCount(); ++i) {
    for (size_t j = i + 1; j < m.vertexCount(); ++j)
      if (m.positions[i] == m.positions[j]) {
        EXPECT_NEAR(glm::distance((*pos)[i], (*pos)[j]), 0, 1e-5f);
      }
    // Out along the corner's own diagonal, by about the swell.
    EXPECT_GT(glm::dot((*pos)[i] - m.positions[i], m.positions[i]), 0);
    EXPECT_NEAR(glm::distance((*pos)[i], m.positions[i]), 0.5f, 1e-4f);
  }
}

TEST_F(RenderBehaviours, MainCameraIsTheTaggedActiveOne) {
  EXPECT_EQ(Camera::main(*world), nullptr);
  GameObject& other = world->CreateObject("Other");
  Camera* second = other.AddComponent<Camera>();
  GameObject& mainObj = world->CreateObject("Main");
  mainObj.SetTag("MainCamera");
  Camera* main = mainObj.AddComponent<Camera>();
  EXPECT_EQ(Camera::main(*world), main);
  mainObj.SetActive(false);
  EXPECT_EQ(Camera::main(*world), second);
  world->Destroy(other);
  EXPECT_EQ(Camera::main(*world), nullptr);  // destroyed counts as absent at once
  mainObj.SetActive(true);
  EXPECT_EQ(Camera::main(*world), main);
  // Conversions use the World's screen.
  RenderWorld::Find(*world)->SetScreen({400, 800, 1});
  mainObj.transform().SetPosition({0, 0, 0});
  const Vec3 s = main->WorldToScreenPoint({0, 0, 10});
  EXPECT_NEAR(s.x, 200, 1e-3f);
  EXPECT_NEAR(s.y, 400, 1e-3f);
  EXPECT_NEAR(main->ScreenToWorldPoint(s).z, 10, 1e-4f);
}

// Physics stand-in: everything below y = 0 is the object `floor`.
class Floor : public ParticleCollisionQuery {
 public:
  Ref<GameObject> floor;  // like a physics scene, it forgets destroyed objects
  bool Segment(Vec3 from, Vec3 to, uint32_t, ParticleHit& hit) override {
    if (!floor || from.y < 0 || to.y >= 0) return false;
    hit = {Vec3(to.x, 0, to.z), {0, 1, 0}, floor.get()};
    return true;
  }
};

class HitCounter : public Behaviour {
  WYRM_BEHAVIOUR(HitCounter, Behaviour)
 public:
  int hits = 0;
  std::string lastOther;
  bool destroyOnHit = false;
  void OnParticleCollision(GameObject& other) override {
    ++hits;
    lastOther = other.name();
    if (destroyOnHit) world().Destroy(gameObject());
  }
};

TEST_F(RenderBehaviours, ParticleSystemsStepInFixedStepsAndReportHitsBothWays) {
  GameObject& emitterObj = world->CreateObject("Breath");
  emitterObj.transform().SetPosition({0, 1, 0});
  emitterObj.transform().SetEulerAngles({90, 0, 0});  // cone pointing down
  HitCounter* emitterSide = emitterObj.AddComponent<HitCounter>();
  ParticleSystem* ps = emitterObj.AddComponent<ParticleSystem>();
  ParticleSettings& s = ps->settings();
  s.rateOverTime = 50;
  s.startLifetime = {3, 3};
  s.startSpeed = {4, 4};
  s.space = SimulationSpace::World;
  s.collision = true;
  s.angle = 5;
  s.radius = 0;
  ps->Play();

  GameObject& floorObj = world->CreateObject("Floor");
  HitCounter* floorSide = floorObj.AddComponent<HitCounter>();
  Floor floor;
  floor.floor = floorObj.ref();
  RenderWorld::Find(*world)->SetCollisionQuery(&floor);

  world->StepFrames(60);  // one second of 0.02 s fixed steps
  EXPECT_NEAR(ps->particleCount(), 50, 2);
  // Once per object per step, both ways round.
  EXPECT_GT(floorSide->hits, 20);
  EXPECT_LE(floorSide->hits, 50);
  EXPECT_EQ(floorSide->hits, emitterSide->hits);
  EXPECT_EQ(floorSide->lastOther, "Breath");
  EXPECT_EQ(emitterSide->lastOther, "Floor");

  // A target destroyed by its callback is never called again, and the
  // emitter side stops hearing about it.
  floorSide->destroyOnHit = true;
  const int before = emitterSide->hits;
  world->StepFrames(30);
  EXPECT_LE(emitterSide->hits, before + 1);

  // Same seed, same particles: two Worlds agree.
  auto count = [&](uint64_t seed) {
    WorldDesc d;
    d.types = &types;
    d.seed = seed;
    World w(d);
    GameObject& o = w.CreateObject("P");
    ParticleSystem* p = o.AddComponent<ParticleSystem>();
    p->settings().startSpeed = {1, 5};
    p->Play();
    w.StepFrames(30);
    return p->sim().positions();
  };
  EXPECT_EQ(count(3), count(3));
}

TEST_F(RenderBehaviours, ParticlesHitPhysicsCollidersByDefault) {
  PhysicsWorld::Install(*world);
  GameObject& wall = world->CreateObject("Wall");
  wall.transform().SetPosition({0, 0, 5});
  wall.SetActive(false);  // the collider takes its size when enabled
  wall.AddComponent<BoxCollider>()->size = {10, 10, 1};
  wall.SetActive(true);
  HitCounter* wallSide = wall.AddComponent<HitCounter>();
  GameObject& emitter = world->CreateObject("Flame");
  ParticleSystem* ps = emitter.AddComponent<ParticleSystem>();
  ps->settings().collision = true;
  ps->settings().startSpeed = {10, 10};
  ps->settings().angle = 5;
  ps->settings().radius = 0.5f;
  ps->Play();
  world->StepFrames(60);
  EXPECT_GT(wallSide->hits, 0);
  EXPECT_EQ(wallSide->lastOther, "Flame");
  // Collision off: the same spray passes without a word.
  ps->settings().collision = false;
  const int before = wallSide->hits;
  world->StepFrames(30);
  EXPECT_EQ(wallSide->hits, before);
}

TEST_F(RenderBehaviours, SceneRenderSettingsAndTheirErrors) {
  RenderWorld& rw = RenderWorld::Install(*world);
  Status ok = rw.ApplySettings(*world, nlohmann::json::parse(R"({
    "sky": {"colors": {"_ZenithColor": [0, 0, 1, 1]}},
    "fog": {"color": [0.5, 0.6, 0.7], "start": 10, "end": 50},
    "light": {"direction": [0, -2, 0]}})"), "scenes/level.json");
  ASSERT_TRUE(ok.ok()) << ok.error();
  ASSERT_NE(rw.settings().skybox, nullptr);
  EXPECT_EQ(rw.settings().skybox->shader().name, "Sky");
  EXPECT_EQ(rw.settings().skybox->GetColor(props::kZenithColor), Color(0, 0, 1, 1));
  EXPECT_EQ(rw.settings().fogColor, Color(0.5f, 0.6f, 0.7f, 1));
  EXPECT_EQ(rw.settings().lightDirection, Vec3(0, -1, 0));

  struct Case {
    const char* json;
    const char* mention;
  };
  const Case bad[] = {
      {R"({"fog": {"start": 50, "end": 10}})", "fog"},
      {R"({"fog": {"colour": [1, 1, 1]}})", "colour"},
      {R"({"light": {"direction": [0, 0, 0]}})", "direction"},
      {R"({"sky": "materials/missing.json"})", "missing.json"},
      {R"({"sky": {"shader": "Nope"}})", "Nope"},
      {R"({"skies": 1})", "skies"},
  };
  for (const Case& c : bad) {
    Status s = rw.ApplySettings(*world, nlohmann::json::parse(c.json), "scenes/level.json");
    ASSERT_FALSE(s.ok()) << c.json;
    EXPECT_NE(s.error().find("scenes/level.json"), std::string::npos) << s.error();
    EXPECT_NE(s.error().find(c.mention), std::string::npos) << s.error();
  }
  // A failed apply leaves the previous settings whole.
  EXPECT_EQ(rw.settings().fogColor, Color(0.5f, 0.6f, 0.7f, 1));
}

// A scene's renderers get their meshes made side by side once the build has
// preloaded them all: each must still be the mesh of its own parts, shared
// by the copies of one part list, there before anything wakes, and a bad
// part list named by its own object as when made one by one.
TEST_F(RenderBehaviours, AScenesMeshesAreTheMeshesOfTheirPartsAndThereBeforeAnythingWakes) {
  std::string objects;
  auto add = [&](const std::string& name, const std::string& fields, bool reads = false) {
    objects += fmt::format(R"({}{{"name": "{}", "behaviours": [{{"type": "MeshRenderer", "fields": {{{}}}}}{}]}})",
                           objects.empty() ? "" : ", ", name, fields, reads ? R"(, {"type": "ReadsItsMesh"})" : "");
  };
  const char* shapes[] = {"box", "sphere", "capsule", "cylinder", "cone", "plane"};
  for (int i = 0; i < 18; ++i)
    add(fmt::format("Prop {}", i),
        fmt::format(R"("parts": [{{"shape": "{}", "segments": {}, "position": [0, {}, 0]}}, {{"shape": "box", "slot": 1}}], "flat": {})",
                    shapes[i % 6], 3 + i, i * 0.5, i % 2 ? "true" : "false"),
        i == 5);
  // Copies of the first prop's parts, a swelling one and a bad one.
  for (int i = 0; i < 3; ++i)
    add(fmt::format("Copy {}", i), R"("parts": [{"shape": "box", "segments": 3, "position": [0, 0, 0]}, {"shape": "box", "slot": 1}], "flat": false)", true);
  add("Swelling", R"("parts": [{"shape": "sphere", "segments": 9}], "swell": 0.25)");
  add("Broken", R"("parts": [{"shape": "torus"}])");
  auto desc = world->templates().ParseScene("{\"objects\": [" + objects + "]}", "props.json");
  ASSERT_TRUE(desc.ok()) << desc.error();
  auto made = world->Build(desc.value().roots, nullptr, world->scenes().activeSceneId());
  ASSERT_TRUE(made.ok()) << made.error();

  auto sameMesh = [](const Mesh& a, const Mesh& b) {
    return a.name == b.name && a.positions == b.positions && a.normals == b.normals && a.indices == b.indices &&
           a.colors == b.colors && a.blendShapes.size() == b.blendShapes.size();
  };
  const Mesh* first = nullptr;
  uint64_t lastId = 0;
  for (GameObject* o : made.value()) {
    SCOPED_TRACE(o->name());
    auto* r = o->GetComponent<MeshRenderer>();
    if (o->name() == "Broken") {
      EXPECT_EQ(r->mesh(), nullptr);
      continue;
    }
    ASSERT_NE(r->mesh(), nullptr);
    if (auto* reads = o->GetComponent<ReadsItsMesh>()) {
      EXPECT_TRUE(reads->sawMesh);
    }
    const bool copy = o->name().rfind("Copy", 0) == 0;
    auto alone = BuildMeshFromParts(r->parts, r->flat, copy ? "Prop 0" : o->name());
    ASSERT_TRUE(alone.ok()) << alone.error();
    if (r->swell > 0) {
      ASSERT_EQ(r->mesh()->blendShapes.size(), 1u);
      EXPECT_EQ(r->blendShapeWeights().size(), 1u);
      continue;
    }
    EXPECT_TRUE(sameMesh(*r->mesh(), alone.value()));
    // Numbered in the order they were asked for, whichever worker made
    // them: draws are ordered by it, so the same scene draws the same way.
    if (!copy) {
      EXPECT_GT(r->mesh()->id(), lastId);
      lastId = r->mesh()->id();
    }
    if (o->name() == "Prop 0") first = r->mesh().get();
    if (copy) {
      EXPECT_EQ(r->mesh().get(), first);
    }
  }
  EXPECT_EQ(world->log().CountCaptured("Broken: MeshRenderer.parts[0].shape: unknown shape 'torus'"), 1)
      << fmt::format("{}", fmt::join(world->log().captured(), "\n"));
}

TEST_F(RenderBehaviours, MeshPartsBuildAndBadPartsAreNamed) {
  MeshPart box;
  MeshPart cone;
  cone.shape = "cone";
  cone.slot = 1;
  auto m = BuildMeshFromParts({box, cone}, true, "prop");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->subMeshes.size(), 2u);
  EXPECT_TRUE(m->Validate().ok());
  MeshPart bad;
  bad.shape = "torus";
  auto e = BuildMeshFromParts({box, bad}, true, "prop");
  ASSERT_FALSE(e.ok());
  EXPECT_NE(e.error().find("parts[1].shape"), std::string::npos) << e.error();
  MeshPart lathe;
  lathe.shape = "lathe";
  EXPECT_FALSE(BuildMeshFromParts({lathe}, true, "x").ok());
}

}  // namespace
}  // namespace wyrm
