// bench/soldiers: a level's frame with 30 and with 500 soldiers (the shipped
// archer, knight, big and boss knight templates, in groups of ten under a
// waypoint each) walking in from 10-25 units and attacking the dragon: the
// whole World::Step (behaviours, agents, animators with their clip events,
// kinematic skeletons, health bars, arrows) timed frame by frame and its
// allocations counted, seen by a camera at the first waypoint as the
// player sees the level (soldiers out of its view keep their last pose).
// The floor, measured in the same run on a twin of the level (see Floor):
// the bare physics library stepping the level's solid colliders with the
// walking soldiers' colliders moved after their agents, a bare crowd of the
// same agents, and the same ray casts (the dragon's held aim, one per step).
// Each sample pairs a run of frames with a floor measured right after it
// from where the frames left the level, so load on the machine falls on
// both sides; min and median of the ratios are printed.
//
//   soldiers_bench [FRAMES_PER_SAMPLE=30]
#include <btBulletDynamicsCommon.h>
#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/nav/nav_world.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/scene/world.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui_system.h"
#include "game/core/dragon_links.h"
#include "game/enemies/enemy.h"
#include "game/enemies/nav_mesh_handler.h"
#include "game/enemies/waypoint.h"
#include "tests/game/enemies/soldier_types.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/test_world.h"

namespace wyrm {
namespace {

using Clock = std::chrono::steady_clock;
constexpr float kFrame = 1.f / 60.f;
constexpr int kGroup = 10;
constexpr float kSpacing = 40.f;  // between waypoints
const char* const kKinds[] = {"archer", "knight", "archer", "big_knight", "knight", "archer", "knight", "archer", "knight",
                              "boss_knight"};

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}

struct Level {
  test::TestWorld tw{test::RegisterSoldierTypes, test::AssetsDir()};
  World& w = *tw;
  std::vector<game::Waypoint*> stops;
  std::vector<game::Enemy*> soldiers;
  int blows = 0;

  explicit Level(int count) {
    const int groups = (count + kGroup - 1) / kGroup;
    const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(groups)))));
    const int rows = (groups + columns - 1) / columns;
    game::DragonLinks& d = game::Dragon(w);
    d.position = [this](World&, Vec3& out) {
      out = stops.empty() ? Vec3(0) : stops.front()->transform().position() + Vec3(0, 3, 0);
      return true;
    };
    d.takeDamage = [this](World&, int amount) { blows += amount; };
    d.cameraRigPosition = [](World&, Vec3& out) {
      out = Vec3(0, 6, -14);
      return true;
    };
    d.loopCount = [](World&) { return 0; };
    Tweens::Of(w);
    UISystem::Install(w);

    // The player's view at the first waypoint, lens as the game's camera:
    // its group ahead, the other groups wherever the grid puts them.
    GameObject& eye = w.CreateObject("Main Camera");
    eye.SetTag("MainCamera");
    eye.transform().SetPosition({0, 3, 0});
    eye.transform().SetRotation(EulerToQuat({4, 0, 0}));
    Camera* cam = eye.AddComponent<Camera>();
    cam->farClipPlane = 400;

    // One walkable slab under every group.
    GameObject& ground = w.CreateObject("Ground");
    GameObject& floor = w.CreateObject("Floor", &ground.transform());
    floor.transform().SetPosition({(columns - 1) * kSpacing * 0.5f, -0.5f, (rows - 1) * kSpacing * 0.5f});
    auto* slab = floor.AddComponent<BoxCollider>();
    slab->size = {columns * kSpacing, 1, rows * kSpacing};
    slab->Refresh();
    floor.AddComponent<NavMeshSource>();
    ground.AddComponent<game::NavMeshHandler>();  // builds from the sources below it

    for (int g = 0; g < groups; ++g) {
      GameObject& stop = w.CreateObject("Waypoint " + std::to_string(g));
      const Vec3 at((g % columns) * kSpacing, 0, (g / columns) * kSpacing);
      stop.transform().SetPosition(at);
      stops.push_back(stop.AddComponent<game::Waypoint>());
      for (int i = 0; i < kGroup && static_cast<int>(soldiers.size()) < count; ++i) {
        auto made = w.Instantiate("templates/" + std::string(kKinds[i]) + ".json", &stop.transform());
        if (!made) {
          std::fprintf(stderr, "soldiers_bench: %s\n", made.error().c_str());
          std::exit(1);
        }
        // A fan ahead of the waypoint, 10 to 25 units out, as the levels place them.
        const float angle = (static_cast<float>(i) / (kGroup - 1) - 0.5f) * 1.6f;
        const float r = 10.f + 15.f * static_cast<float>((i * 7) % kGroup) / (kGroup - 1);
        (*made)->transform().SetPosition(at + Vec3(std::sin(angle) * r, 0, std::cos(angle) * r));
        soldiers.push_back((*made)->GetComponent<game::Enemy>());
      }
    }
    tw.Seconds(1.2f, kFrame);  // started, agents on, facing their waypoints
    for (game::Enemy* e : soldiers) e->Engage();
  }
  int unposed() const {
    int n = 0;
    for (game::Enemy* e : soldiers)
      if (Animator* a = e->animator.get()) n += a->poseHeld() ? 1 : 0;
    return n;
  }
  int attacking() const {
    int n = 0;
    for (game::Enemy* e : soldiers) n += e->attackState() ? 1 : 0;
    return n;
  }
};

struct Sample {
  double frameMs;  // median frame of the run
  double floorMs;
  double allocsPerFrame;
  std::string firstAllocation;  // who allocated first in the run, if anyone
};

/// The raw libraries doing the frame's unavoidable work on a twin of the
/// level, so the live level is left as the game frame left it and walking
/// stays walking on both sides. Physics: a bare library world holding the
/// level's solid colliders (shapes shared, same poses, groups and masks; the
/// pair filter keeps only pairs with a moving dynamic side, as any
/// implementation would), stepped at 50 steps a second, with each walking
/// soldier's collider moved after its agent (setWorldTransform and
/// updateSingleAabb) and the held aim's ray. Nav: a crowd on the same mesh
/// with the live agents copied in (params, corridors, targets, velocities),
/// updated every frame and stopping each agent at its stopping distance.
/// Nothing of ours runs in it.
struct Floor {
  struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
      if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) || !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
        return false;
      return !static_cast<btCollisionObject*>(a->m_clientObject)->isStaticOrKinematicObject() ||
             !static_cast<btCollisionObject*>(b->m_clientObject)->isStaticOrKinematicObject();
    }
  };
  struct Walker {
    btCollisionObject* object;
    btTransform offset;  // the collider in its soldier's frame
    int agent;           // in the twin crowd
    float stop;          // stopping distance
    btQuaternion facing;
    btVector3 at;
  };

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  PairFilter filter;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::vector<Walker> walkers;
  std::vector<int> walkerSource;  // live crowd agent per walker
  dtCrowd* live = nullptr;
  dtCrowd* crowd = nullptr;
  btVector3 rayFrom, rayTo;

  explicit Floor(Level& level) {
    auto* physics = PhysicsWorld::Find(level.w);
    auto* bw = static_cast<btDiscreteDynamicsWorld*>(physics->scene().nativeWorld());
    auto* nav = level.w.FindService<NavWorld>();
    live = nav ? static_cast<dtCrowd*>(nav->crowd().nativeCrowd()) : nullptr;
    if (!live) {
      std::fprintf(stderr, "soldiers_bench: the level has no crowd (no nav mesh); nothing to compare\n");
      std::exit(1);
    }
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    world.setGravity(bw->getGravity());
    world.setForceUpdateAllAabbs(false);
    std::unordered_map<const btCollisionObject*, btCollisionObject*> twinOf;
    const btCollisionObjectArray& all = bw->getCollisionObjectArray();
    for (int i = 0; i < all.size(); ++i) {
      const btCollisionObject* o = all[i];
      const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
      if (!proxy || proxy->m_collisionFilterGroup == 0) continue;  // shapeless: meets nothing
      std::unique_ptr<btCollisionObject> twin;
      if (const btRigidBody* rb = btRigidBody::upcast(o)) {
        const btScalar inv = rb->getInvMass();
        btRigidBody::btRigidBodyConstructionInfo info(inv > 0 ? 1 / inv : 0, nullptr, const_cast<btCollisionShape*>(rb->getCollisionShape()),
                                                      inv > 0 ? btVector3(1 / rb->getInvInertiaDiagLocal().x(), 1 / rb->getInvInertiaDiagLocal().y(),
                                                                          1 / rb->getInvInertiaDiagLocal().z())
                                                              : btVector3(0, 0, 0));
        info.m_startWorldTransform = rb->getWorldTransform();
        auto body = std::make_unique<btRigidBody>(info);
        body->setCollisionFlags(rb->getCollisionFlags());
        body->setLinearVelocity(rb->getLinearVelocity());
        body->setAngularVelocity(rb->getAngularVelocity());
        body->forceActivationState(rb->getActivationState());
        world.addRigidBody(body.get(), proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask);
        twin = std::move(body);
      } else {
        twin = std::make_unique<btCollisionObject>();
        twin->setCollisionShape(const_cast<btCollisionShape*>(o->getCollisionShape()));
        twin->setWorldTransform(o->getWorldTransform());
        twin->setCollisionFlags(o->getCollisionFlags());
        world.addCollisionObject(twin.get(), proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask);
      }
      twinOf[o] = twin.get();
      objects.push_back(std::move(twin));
    }
    // Each soldier's main collider follows its agent.
    for (game::Enemy* e : level.soldiers) {
      Collider* c = e->mainCollider.get();
      NavMeshAgent* a = e->navMeshAgent.get();
      if (!c || !a || !a->isOnNavMesh()) continue;
      const Vec3 p = a->nextPosition();
      int source = -1;
      for (int i = 0; i < live->getAgentCount() && source < 0; ++i) {
        const dtCrowdAgent* ag = live->getAgent(i);
        if (ag->active && ag->npos[0] == p.x && ag->npos[1] == p.y && ag->npos[2] == p.z) source = i;
      }
      const btCollisionObject* native = nullptr;
      for (int i = 0; i < all.size() && !native; ++i)
        if (!btRigidBody::upcast(all[i]) && all[i]->getUserIndex2() == static_cast<int>(c->id().index)) native = all[i];
      auto twin = native ? twinOf.find(native) : twinOf.end();
      if (source < 0 || twin == twinOf.end()) {
        std::fprintf(stderr, "soldiers_bench: %s has no agent or collider to copy\n", e->gameObject().path().c_str());
        std::exit(1);
      }
      const Transform& t = e->transform();
      const btTransform root(btQuaternion(t.rotation().x, t.rotation().y, t.rotation().z, t.rotation().w),
                             btVector3(t.position().x, t.position().y, t.position().z));
      walkers.push_back({twin->second, root.inverse() * native->getWorldTransform(), -1, a->stoppingDistance,
                         root.getRotation(), root.getOrigin()});
      walkerSource.push_back(source);
    }
    const Vec3 eye = level.stops.front()->transform().position() + Vec3(0, 2.1f, 0);
    rayFrom = btVector3(eye.x, eye.y, eye.z);
    rayTo = btVector3(eye.x, eye.y - 8.f, eye.z + 100.f);
  }
  ~Floor() {
    if (crowd) dtFreeCrowd(crowd);
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }

  /// The twin crowd as the live one stands now: its agents where the game
  /// frame left them, walking to the same targets.
  void CopyCrowd() {
    if (crowd) dtFreeCrowd(crowd);
    crowd = dtAllocCrowd();
    const dtNavMesh* mesh = live->getNavMeshQuery()->getAttachedNavMesh();
    if (!crowd->init(live->getAgentCount(), 2.f, const_cast<dtNavMesh*>(mesh))) {
      std::fprintf(stderr, "soldiers_bench: the twin crowd could not be made\n");
      std::exit(1);
    }
    for (int i = 0; i < DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS; ++i) crowd->setObstacleAvoidanceParams(i, live->getObstacleAvoidanceParams(i));
    for (int i = 0; i < DT_CROWD_MAX_QUERY_FILTER_TYPE; ++i) *crowd->getEditableFilter(i) = *live->getFilter(i);
    std::vector<int> twinOf(static_cast<size_t>(live->getAgentCount()), -1);
    for (int i = 0; i < live->getAgentCount(); ++i) {
      const dtCrowdAgent* s = live->getAgent(i);
      if (!s->active) continue;
      const int k = crowd->addAgent(s->npos, &s->params);
      twinOf[static_cast<size_t>(i)] = k;
      dtCrowdAgent* d = crowd->getEditableAgent(k);
      d->corridor.setCorridor(s->corridor.getTarget(), s->corridor.getPath(), s->corridor.getPathCount());
      d->state = s->state;
      d->partial = s->partial;
      d->desiredSpeed = s->desiredSpeed;
      d->topologyOptTime = s->topologyOptTime;
      dtVcopy(d->disp, s->disp);
      dtVcopy(d->dvel, s->dvel);
      dtVcopy(d->nvel, s->nvel);
      dtVcopy(d->vel, s->vel);
      d->targetRef = s->targetRef;
      dtVcopy(d->targetPos, s->targetPos);
      d->targetReplan = s->targetReplan;
      d->targetReplanTime = s->targetReplanTime;
      // A path the live queue still works on is asked for again here.
      const bool queued = s->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE || s->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
      d->targetState = queued ? static_cast<unsigned char>(DT_CROWDAGENT_TARGET_REQUESTING) : s->targetState;
    }
    for (size_t w = 0; w < walkers.size(); ++w) {
      Walker& k = walkers[w];
      k.agent = twinOf[static_cast<size_t>(walkerSource[w])];
      const float* p = live->getAgent(walkerSource[w])->npos;
      k.at = btVector3(p[0], p[1], p[2]);
      k.object->setWorldTransform(btTransform(k.facing, k.at) * k.offset);
      world.updateSingleAabb(k.object);
    }
  }

  void Frame(bool step) {
    crowd->update(kFrame, nullptr);
    for (Walker& k : walkers) {
      dtCrowdAgent* a = crowd->getEditableAgent(k.agent);
      if (a->targetState == DT_CROWDAGENT_TARGET_VALID && dtVdist(a->npos, a->targetPos) <= k.stop) {
        crowd->resetMoveTarget(k.agent);
        dtVset(a->vel, 0, 0, 0);
        dtVset(a->dvel, 0, 0, 0);
        dtVset(a->nvel, 0, 0, 0);
      }
    }
    if (!step) return;
    for (Walker& k : walkers) {
      const float* p = crowd->getAgent(k.agent)->npos;
      const btVector3 at(p[0], p[1], p[2]);
      if (at == k.at) continue;
      k.at = at;
      const float* v = crowd->getAgent(k.agent)->vel;
      if (v[0] * v[0] + v[2] * v[2] > 0.01f) k.facing = btQuaternion(btVector3(0, 1, 0), std::atan2(v[0], v[2]));
      k.object->setWorldTransform(btTransform(k.facing, k.at) * k.offset);
      world.updateSingleAabb(k.object);
    }
    world.stepSimulation(0.02f, 1, 0.02f);
    btCollisionWorld::ClosestRayResultCallback ray(rayFrom, rayTo);
    world.rayTest(rayFrom, rayTo, ray);
  }

  /// One frame's worth, median of several runs of six frames (five steps).
  double Ms() {
    CopyCrowd();
    constexpr int kReps = 12;
    std::vector<double> t;
    for (int i = 0; i < kReps; ++i) {
      auto t0 = Clock::now();
      for (int f = 0; f < 6; ++f) Frame(f < 5);
      t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / 6);
    }
    return Quantile(t, 0.5);
  }
};

std::vector<Sample> Measure(Level& level, int framesPerSample, int samples) {
  std::vector<Sample> out;
  Floor floor(level);
  auto* physics = PhysicsWorld::Find(level.w);
  const Vec3 eye = level.stops.front()->transform().position() + Vec3(0, 2.1f, 0);
  for (int s = 0; s < samples; ++s) {
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(framesPerSample));
    size_t allocs = 0;
    std::string first;
    for (int f = 0; f < framesPerSample; ++f) {
      test::TraceNextAllocation();
      const size_t a0 = test::Allocations();
      auto t0 = Clock::now();
      level.w.Step(kFrame);
      // The dragon's held aim: a ray per step, as on the floor side.
      RaycastHit hit;
      physics->Raycast(eye, Vec3(0, -8, 100), hit, 100.f);
      const auto t1 = Clock::now();
      allocs += test::Allocations() - a0;
      test::StopAllocationTrace();
      if (test::Allocations() != a0)
        if (std::string who = test::TracedAllocation(8); first.find(who) == std::string::npos && first.size() < 4000)
          first += who + "\n";
      ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    out.push_back({Quantile(ms, 0.5), floor.Ms(), static_cast<double>(allocs) / framesPerSample, std::move(first)});
  }
  return out;
}

void Report(int count, const char* phase, const Level& level, const std::vector<Sample>& samples, const char* goal) {
  std::vector<double> ratios, frames, floors, allocs;
  for (const Sample& s : samples) {
    ratios.push_back(s.floorMs > 0 ? s.frameMs / s.floorMs : 0);
    frames.push_back(s.frameMs);
    floors.push_back(s.floorMs);
    allocs.push_back(s.allocsPerFrame);
  }
  std::printf("%3d soldiers %-9s (%3d attacking, %3d pose held): frame median %7.3f ms, floor median %7.3f ms;"
              " ratio min %5.2fx median %5.2fx (goal %s); allocations per frame min %.1f median %.1f\n",
              count, phase, level.attacking(), level.unposed(), Quantile(frames, 0.5), Quantile(floors, 0.5), Quantile(ratios, 0),
              Quantile(ratios, 0.5), goal, Quantile(allocs, 0), Quantile(allocs, 0.5));
  for (const Sample& s : samples)
    if (!s.firstAllocation.empty()) {
      std::printf("    the first allocation of a sample:\n%s\n", s.firstAllocation.c_str());
      break;
    }
}

int Run(int framesPerSample) {
  std::printf("soldiers_bench: World::Step against the raw floor, %d frames a sample\n"
              "baseline: a twin of the level in the bare libraries: Bullet stepping the level's solid colliders (shapeless "
              "bodies left out; pairs only with a dynamic side) with each walking soldier's collider moved after its agent, a "
              "Detour crowd of the same agents and targets stopping at their stopping distances, and the aim ray per step\n",
              framesPerSample);
  for (int count : {30, 500}) {
    Level level(count);
    const char* goal = count <= 30 ? "<= 2x" : "<= 1.3x";
    // Walking: the first two seconds after the order to engage.
    auto walking = Measure(level, framesPerSample, std::max(1, 120 / framesPerSample));
    Report(count, "walking", level, walking, goal);
    // Then let every group arrive and fight; the arrows and blows land.
    level.tw.Seconds(8.f, kFrame);
    auto fighting = Measure(level, framesPerSample, std::max(1, 240 / framesPerSample));
    Report(count, "fighting", level, fighting, goal);
    std::printf("    %d blows and arrows reached the dragon\n", level.blows);
    if (level.blows == 0) {
      std::fprintf(stderr, "soldiers_bench: the soldiers never hurt the dragon; the fight did not happen\n");
      return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace wyrm

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 30;
  if (frames < 1 || frames > 600) {
    std::fprintf(stderr, "usage: soldiers_bench [FRAMES_PER_SAMPLE 1..600]\n");
    return 2;
  }
  return wyrm::Run(frames);
}
