// Props built in code on the soldiers' test world: a barrel (root and
// charge), a crate of one piece and a cage with a captive and one bar.
#pragma once

#include "engine/anim/animator.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "game/props/cage.h"
#include "game/props/crate.h"
#include "game/props/register_props.h"
#include "game/props/tnt.h"
#include "tests/game/enemies/soldier_fixture.h"

namespace wyrm::test {

using game::Cage;
using game::Crate;
using game::TNT;

struct PropsWorld : SoldierWorld {
  PropsWorld() {
    game::RegisterPropsTypes(types);
    PhysicsWorld::Install(*world);
  }
  // A barrel root with the charge on its child, a blast sphere of `radius`.
  TNT& Barrel(Vec3 at, float radius = 5) {
    GameObject& root = world->CreateObject("Barrel Root");
    root.transform().SetPosition(at);
    GameObject& barrel = world->CreateObject("Barrel", &root.transform());
    barrel.SetTag(TNT::kTag);
    auto* main = barrel.AddComponent<CapsuleCollider>();
    auto* blast = barrel.AddComponent<SphereCollider>();
    blast->radius = radius;
    blast->SetEnabled(false);
    auto* rb = barrel.AddComponent<Rigidbody>();
    rb->SetKinematic(true);
    GameObject& boom = world->CreateObject("Boom", &root.transform());
    boom.SetActive(false);
    auto* tnt = barrel.AddComponent<TNT>();
    tnt->mainCollider = main;
    tnt->sphereCollider = blast;
    tnt->boomFx = &boom;
    tnt->meshes.push_back(barrel.AddComponent<MeshRenderer>());
    return *tnt;
  }
  // A crate of one piece (mass 1) under a tagged main collider.
  Crate& MakeCrate(Vec3 at) {
    GameObject& o = world->CreateObject("Crate");
    o.SetTag(Crate::kTag);
    o.transform().SetPosition(at);
    auto* main = o.AddComponent<BoxCollider>();
    o.AddComponent<Rigidbody>()->SetKinematic(true);
    GameObject& piece = world->CreateObject("Piece", &o.transform());
    auto* rb = piece.AddComponent<Rigidbody>();
    rb->SetKinematic(true);
    rb->SetUseGravity(false);
    auto* col = piece.AddComponent<BoxCollider>();
    col->size = Vec3(0.3f);
    col->SetEnabled(false);
    auto* crate = o.AddComponent<Crate>();
    crate->mainCollider = main;
    crate->crateRbs.push_back(rb);
    crate->crateColliders.push_back(col);
    return *crate;
  }
  // A cage at the origin, its captive 1 up, one bar at (1, 1, 0).
  Cage& MakeCage() {
    GameObject& cageObject = world->CreateObject("Cage");
    cageObject.SetTag(Cage::kTag);
    auto* main = cageObject.AddComponent<BoxCollider>();
    cageObject.AddComponent<Rigidbody>()->SetKinematic(true);
    GameObject& captive = world->CreateObject("Captive", &cageObject.transform());
    captive.transform().SetPosition(Vec3(0, 1, 0));
    auto* cage = cageObject.AddComponent<Cage>();
    cage->animator = captive.AddComponent<Animator>();
    cage->mainCollider = main;
    GameObject& bar = world->CreateObject("Bar", &cageObject.transform());
    bar.transform().SetPosition(Vec3(1, 1, 0));
    auto* barBody = bar.AddComponent<Rigidbody>();
    barBody->SetKinematic(true);
    cage->rigidbodies.push_back(barBody);
    return *cage;
  }
};

}  // namespace wyrm::test
