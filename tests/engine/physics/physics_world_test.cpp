/*
 * Drives the physics world through a scene world: objects are created, moved, switched off or
 * destroyed, the world is stepped, and then ray hits, recorded callbacks, captured log lines or
 * positions are checked. Fixture owns the world and builds boxes and balls, Recorder turns
 * callbacks into strings that can be counted, and Limb builds a jointed pair of bodies. Ray
 * queries are expected to see a switched-on or destroyed collider at once, while trigger callbacks
 * arrive with a step, so where a Step call stands is often part of what is being checked.
 */
#include "engine/physics/physics_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/scene/world.h"
#include "tests/support/test_world.h"

namespace wyrm {
namespace {

/// Writes every contact callback it gets as "<kind> <other object>".
class Recorder : public Behaviour {
  WYRM_BEHAVIOUR(Recorder, Behaviour)

 public:
  // Kept in order of arrival, so back() is the latest callback, and comparing the whole vector
  // also proves that nothing else was heard.
  std::vector<std::string> seen;
  // Runs inside the trigger callback, so a test can destroy or deactivate objects while contacts
  // are still being delivered. Left empty, it is skipped.
  std::function<void(Collider&)> onEnter;
  void OnTriggerEnter(Collider& o) override {
    // Recorded before the hook runs, so the entry is there whatever the hook then does to the
    // objects.
    seen.push_back("enter " + o.gameObject().name());
    if (onEnter) onEnter(o);
  }
  void OnTriggerStay(Collider& o) override { seen.push_back("stay " + o.gameObject().name()); }
  void OnTriggerExit(Collider& o) override { seen.push_back("exit " + o.gameObject().name()); }
  void OnCollisionEnter(const Collision& c) override { seen.push_back("hit " + c.gameObject->name()); }
  void OnCollisionExit(const Collision& c) override { seen.push_back("part " + c.gameObject->name()); }
  // Matches whole strings: "enter A" does not count "enter Archer".
  int Count(const std::string& s) const { return int(std::count(seen.begin(), seen.end(), s)); }
};

// A fresh world with physics installed. The members depend on their declaration order: tw
// registers the component types and makes the world, w refers to that world, and physics is
// installed into w.
struct Fixture {
  test::TestWorld tw{[](TypeRegistry& r) { RegisterPhysicsTypes(r); }};
  World& w = *tw;
  PhysicsWorld& physics = PhysicsWorld::Install(w);

  /// One frame of exactly one fixed step.
  void Step(int n = 1) {
    // At 0.02 seconds a step, 50 steps make one second of simulated time.
    for (int i = 0; i < n; ++i) w.Step(0.02f);
  }
  // The position is in world space even when a parent is given, so a child placed at its parent's
  // position has no offset. The size is written after the collider already exists, and Refresh
  // then applies it.
  GameObject& Box(const char* name, Vec3 pos, Vec3 size, int layer = 0, Transform* parent = nullptr) {
    GameObject& o = w.CreateObject(name, parent);
    o.transform().SetPosition(pos);
    o.SetLayer(layer);
    o.AddComponent<BoxCollider>()->size = size;
    o.GetComponent<BoxCollider>()->Refresh();
    return o;
  }
  GameObject& Ball(const char* name, Vec3 pos, float radius, bool trigger = false) {
    GameObject& o = w.CreateObject(name);
    o.transform().SetPosition(pos);
    auto* s = o.AddComponent<SphereCollider>();
    s->radius = radius;
    s->Refresh();
    s->SetTrigger(trigger);
    return o;
  }
};

TEST(PhysicsWorld, AimRayHitsTheBodysObjectAndSeesThroughLayer8) {
  Fixture f;
  // An enemy: tagged root with a kinematic body, its collider on a child.
  GameObject& enemy = f.w.CreateObject("Enemy");
  enemy.SetTag("Enemy");
  enemy.transform().SetPosition({0, 1, 10});
  auto* rb = enemy.AddComponent<Rigidbody>();
  rb->SetKinematic(true);
  // Centred on the enemy itself, the box spans z 9.5 to 10.5, so a ray starting at z 0 meets it
  // after 9.5 units.
  f.Box("Body", {0, 1, 10}, {1, 2, 1}, 0, &enemy.transform());
  // Blocks the ray at x 0 unless layer 8 is masked out. It spans x -2 to 2, which leaves the later
  // ray at x 3 a clear way to the crate.
  f.Box("Screen", {0, 1, 5}, {4, 4, 0.2f}, 8);
  GameObject& crate = f.Box("Crate", {3, 1, 10}, {1, 1, 1});
  crate.SetTag("Crate");

  const uint32_t aimMask = ~(1u << 8);
  RaycastHit hit;
  ASSERT_TRUE(f.physics.Raycast({0, 1, 0}, {0, 0, 1}, hit, 100, aimMask));
  // The hit reports the object holding the rigid body, here the tagged root, while the collider
  // still names the child that was struck. Tag checks on hit.object() rely on this.
  EXPECT_EQ(hit.object(), &enemy);
  EXPECT_EQ(hit.collider->gameObject().name(), "Body");
  EXPECT_EQ(hit.rigidbody, rb);
  EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
  EXPECT_TRUE(hit.object()->CompareTag("Enemy"));

  ASSERT_TRUE(f.physics.Raycast({0, 1, 0}, {0, 0, 1}, hit, 100, kAllLayers));
  EXPECT_EQ(hit.object()->name(), "Screen");
  // With the screen masked out, the nearest face is at 9.5, just past the 9 unit limit.
  EXPECT_FALSE(f.physics.Raycast({0, 1, 0}, {0, 0, 1}, hit, 9, aimMask));
  ASSERT_TRUE(f.physics.Raycast({3, 1, 0}, {0, 0, 1}, hit, 100, aimMask));
  EXPECT_EQ(hit.object(), &crate);
  // Without a body, object() is the collider's own object.
  EXPECT_EQ(hit.rigidbody, nullptr);

  // The enemy walks (kinematic body follows its transform on the next step).
  enemy.transform().SetPosition({0, 1, 20});
  f.Step();
  ASSERT_TRUE(f.physics.Raycast({0, 1, 0}, {0, 0, 1}, hit, 100, aimMask));
  EXPECT_NEAR(hit.distance, 19.5f, 1e-3f);

  // A destroyed object is gone from queries at once, before the frame ends.
  f.w.Destroy(enemy);
  EXPECT_FALSE(f.physics.Raycast({0, 1, 0}, {0, 0, 1}, hit, 100, aimMask));
  f.Step();
  // Screen and Crate remain; the enemy took its child's collider and its own body along.
  EXPECT_EQ(f.physics.colliderCount(), 2u);
  EXPECT_EQ(f.physics.bodyCount(), 0u);
}

TEST(PhysicsWorld, BadRaysHitNothingAndSayWhyOnce) {
  Fixture f;
  f.Box("Floor", {0, -0.5f, 0}, {10, 1, 10});
  RaycastHit hit;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(f.physics.Raycast({0, 1, 0}, {0, 0, 0}, hit));
  EXPECT_FALSE(f.physics.Raycast({nan, 1, 0}, {0, -1, 0}, hit));
  // A zero direction and a NaN origin both miss, yet together they leave a single log line, so a
  // bad ray cast repeatedly does not flood the log.
  EXPECT_EQ(f.w.log().CountCaptured("hits nothing"), 1);
  // The floor's top is at y 0, right below the origin. This hit shows that the misses above came
  // from the rays and not from the scene.
  EXPECT_TRUE(f.physics.Raycast({0, 1, 0}, {0, -1, 0}, hit));
}

TEST(PhysicsWorld, TriggerEnterStayExitDeliveredAfterTheStep) {
  Fixture f;
  GameObject& volume = f.Ball("Volume", {0, 0, 0}, 1, true);
  auto* rec = volume.AddComponent<Recorder>();
  GameObject& mover = f.Ball("Mover", {5, 0, 0}, 0.25f);
  auto* moverRec = mover.AddComponent<Recorder>();
  f.Step();
  EXPECT_TRUE(rec->seen.empty());

  // The centres are now 0.5 apart and the radii add up to 1.25, so the balls overlap. At x 5 they
  // were well clear of each other.
  mover.transform().SetPosition({0.5f, 0, 0});
  EXPECT_TRUE(rec->seen.empty());  // nothing until the step
  f.Step();
  // The step that brings the enter brings no stay. The two steps after it bring one stay each.
  ASSERT_EQ(rec->seen, std::vector<std::string>{"enter Mover"});
  // The mover is not a trigger itself, but it hears about the volume too, and neither object needs
  // a rigid body for that.
  EXPECT_EQ(moverRec->seen, std::vector<std::string>{"enter Volume"});
  f.Step(2);
  EXPECT_EQ(rec->Count("stay Mover"), 2);
  mover.transform().SetPosition({5, 0, 0});
  f.Step();
  EXPECT_EQ(rec->seen.back(), "exit Mover");
  EXPECT_EQ(moverRec->seen.back(), "exit Volume");
}

TEST(PhysicsWorld, VolumeSwitchedOnAroundACollidersCountsAsEntering) {
  Fixture f;
  GameObject& barrel = f.Ball("Barrel", {0, 0, 0}, 2);
  auto* blast = barrel.GetComponent<SphereCollider>();
  auto* rec = barrel.AddComponent<Recorder>();
  blast->SetEnabled(false);
  f.Ball("Knight", {1, 0, 0}, 0.5f);
  f.Ball("Archer", {0, 0, 1}, 0.5f);
  f.Step();
  // As the barrel does it: enable, then make it a trigger.
  blast->SetEnabled(true);
  // Knight and Archer were already inside the radius of 2 before the collider came on, and neither
  // moves. The enter has to come from the overlap itself, not from motion across the surface.
  blast->SetTrigger(true);
  f.Step();
  EXPECT_EQ(rec->Count("enter Knight"), 1);
  EXPECT_EQ(rec->Count("enter Archer"), 1);
  // An object created inside an existing volume enters on the next step too.
  f.Ball("Late", {0, 1, 0}, 0.25f);
  f.Step();
  EXPECT_EQ(rec->Count("enter Late"), 1);
}

TEST(PhysicsWorld, ExitWhenEitherSideIsDisabledOrDestroyed) {
  struct Case {
    const char* name;
    // Applied while the two balls overlap and the enter has already been heard.
    std::function<void(Fixture&, GameObject& volume, GameObject& other)> act;
    bool volumeHearsExit;
    bool otherHearsExit;
  };
  const Case cases[] = {
      {"other destroyed", [](Fixture& f, GameObject&, GameObject& o) { f.w.Destroy(o); }, true, false},
      {"other deactivated", [](Fixture&, GameObject&, GameObject& o) { o.SetActive(false); }, true, false},
      {"other's collider disabled",
       [](Fixture&, GameObject&, GameObject& o) { o.GetComponent<Collider>()->SetEnabled(false); }, true, true},
      {"volume destroyed", [](Fixture& f, GameObject& v, GameObject&) { f.w.Destroy(v); }, false, true},
      {"volume deactivated", [](Fixture&, GameObject& v, GameObject&) { v.SetActive(false); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    GameObject& volume = f.Ball("Volume", {0, 0, 0}, 1, true);
    auto* vrec = volume.AddComponent<Recorder>();
    GameObject& other = f.Ball("Other", {0, 0, 0}, 0.25f);
    auto* orec = other.AddComponent<Recorder>();
    f.Step();
    ASSERT_EQ(vrec->Count("enter Other"), 1);
    // Copies: the recorders may be destroyed below.
    c.act(f, volume, other);
    // Taken after act and before the step, while a destroyed object's recorder can still be read.
    // For a side that does not survive the step, this copy is what gets checked.
    std::vector<std::string> vseen = vrec->seen, oseen = orec->seen;
    Ref<GameObject> volumeRef = volume.ref(), otherRef = other.ref();
    f.Step();  // settles destroys at the end of this frame (their memory goes too)
    // A Ref turns false once its object is gone, so the recorder is read again only if its owner
    // still exists. A deactivated object still exists, and its list must show no exit.
    if (volumeRef) vseen = vrec->seen;
    if (otherRef) oseen = orec->seen;
    EXPECT_EQ(std::count(vseen.begin(), vseen.end(), "exit Other"), c.volumeHearsExit ? 1 : 0);
    EXPECT_EQ(std::count(oseen.begin(), oseen.end(), "exit Volume"), c.otherHearsExit ? 1 : 0);
    f.Step(2);
    // The volume survives in the cases that expect it to hear the exit, so vrec is still valid
    // here. The exit being last shows that two further steps added no stay or new enter.
    if (c.volumeHearsExit) {
      EXPECT_EQ(vrec->seen.back(), "exit Other");
    }
  }
}

TEST(PhysicsWorld, CallbacksMayDestroyAndDeactivateSafely) {
  Fixture f;
  GameObject& volume = f.Ball("Volume", {0, 0, 0}, 1, true);
  auto* rec = volume.AddComponent<Recorder>();
  GameObject& a = f.Ball("A", {0.2f, 0, 0}, 0.25f);
  GameObject& b = f.Ball("B", {-0.2f, 0, 0}, 0.25f);
  a.AddComponent<Rigidbody>()->SetKinematic(true);
  // On the first enter: destroy the entering object and switch the other
  // off; the other's pending enter is withdrawn rather than followed by an exit.
  rec->onEnter = [&](Collider& other) {
    // Relies on A's enter being delivered before B's. The counts below would fail if B came first.
    if (other.gameObject().name() == "A") {
      f.w.Destroy(a);
      b.SetActive(false);
    }
  };
  f.Step(3);
  EXPECT_EQ(rec->Count("enter A"), 1);
  EXPECT_EQ(rec->Count("enter B"), 0);
  EXPECT_EQ(rec->Count("exit B"), 0);
  // A was destroyed after its enter had been delivered, so the volume is owed exactly one exit.
  // B's enter never got out, so B gets neither.
  EXPECT_EQ(rec->Count("exit A"), 1);
  EXPECT_EQ(rec->Count("stay A"), 0);
  // The trigger switches itself off from its own callback.
  GameObject& c = f.Ball("C", {5, 0, 0}, 0.25f);
  // Replaces the earlier hook, which holds references to a and b, before another object enters.
  rec->onEnter = [&](Collider&) { volume.SetActive(false); };
  c.transform().SetPosition({0, 0, 0});
  f.Step(2);
  EXPECT_EQ(rec->Count("enter C"), 1);
  // Inactive objects do not count: A is destroyed, and B and the volume are switched off.
  EXPECT_EQ(f.physics.colliderCount(), 1u);  // only C is left
}

TEST(PhysicsWorld, DroppedBodyLandsAndReportsTheCollision) {
  Fixture f;
  f.Box("Floor", {0, -0.5f, 0}, {20, 1, 20});
  GameObject& crate = f.w.CreateObject("Crate");
  crate.transform().SetPosition({0, 4, 0});
  crate.AddComponent<BoxCollider>();
  auto* rb = crate.AddComponent<Rigidbody>();
  auto* rec = crate.AddComponent<Recorder>();
  // Three seconds, enough to fall 3.5 units and settle. The crate rests with its centre half its
  // height above the floor's top at y 0.
  f.Step(150);
  EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.06f);
  EXPECT_LT(glm::length(rb->velocity()), 0.1f);
  // A single hit over the whole fall and rest: small movements while settling must not report the
  // floor again.
  EXPECT_EQ(rec->Count("hit Floor"), 1);
  // Lifted by hand, it falls again from there; the floor contact ends.
  crate.transform().SetPosition({0, 3, 0});
  f.Step(5);
  EXPECT_EQ(rec->Count("part Floor"), 1);
  EXPECT_LT(crate.transform().position().y, 3);
}

TEST(PhysicsWorld, RagdollLetGoFallsAndIsPushed) {
  Fixture f;
  f.Box("Floor", {0, -0.5f, 0}, {40, 1, 40});
  GameObject& root = f.w.CreateObject("Enemy");
  root.transform().SetPosition({0, 2, 0});
  GameObject& bone = f.w.CreateObject("Spine", &root.transform());
  bone.transform().SetLocalPosition({0, 0, 0});
  bone.AddComponent<CapsuleCollider>();
  auto* rb = bone.AddComponent<Rigidbody>();
  rb->SetKinematic(true);
  f.Step(10);
  // Kinematic bodies ignore gravity, so ten steps leave the bone at its parent's height.
  EXPECT_FLOAT_EQ(bone.transform().position().y, 2);
  root.transform().SetPosition({1, 2, 0});  // walking carries the bone
  f.Step();
  EXPECT_NEAR(f.physics.scene().bodyPosition(rb->id()).x, 1, 1e-5f);
  // The body must be dynamic before the impulse is given, as forces do not move a kinematic one.
  rb->SetKinematic(false);
  rb->AddForce({5, 5, 0}, ForceMode::Impulse);
  f.Step(100);
  EXPECT_GT(bone.transform().position().x, 2);
  EXPECT_LT(bone.transform().position().y, 1);
}

// A living soldier's limb: a kinematic body whose collider waits, disabled,
// for the ragdoll. It is not moved in the library while it walks, but the
// collider switched on mid-walk is hit where the limb is, at once, and a
// limb let go falls from where it was, not from where it was made.
TEST(PhysicsWorld, AKinematicBodyWithoutCollidersCatchesUpWhenItGetsOne) {
  Fixture f;
  f.Box("Floor", {0, -0.5f, 0}, {40, 1, 40});
  GameObject& root = f.w.CreateObject("Enemy");
  root.transform().SetPosition({0, 2, 0});
  GameObject& bone = f.w.CreateObject("Spine", &root.transform());
  auto* rb = bone.AddComponent<Rigidbody>();
  rb->SetKinematic(true);
  auto* capsule = bone.AddComponent<CapsuleCollider>();
  capsule->SetEnabled(false);
  for (int i = 1; i <= 10; ++i) {
    root.transform().SetPosition({static_cast<float>(i), 2, 0});
    f.Step();
  }
  capsule->SetEnabled(true);
  RaycastHit hit;
  // No step lies between enabling and casting. A collider left where the bone was made would be at
  // x 0, and this ray at x 10 would miss it.
  ASSERT_TRUE(f.physics.Raycast({10, 2, -5}, {0, 0, 1}, hit, 10));
  EXPECT_EQ(hit.collider, capsule);
  root.transform().SetPosition({12, 2, 0});
  f.Step();
  EXPECT_NEAR(f.physics.scene().bodyPosition(rb->id()).x, 12, 1e-5f);
  rb->SetKinematic(false);
  f.Step(100);
  // Going from x 10 to 12 in one 0.02 second step would be 100 units per second if it were kept as
  // velocity. Staying within 0.2 of x 12 shows that it is not.
  EXPECT_NEAR(bone.transform().position().x, 12, 0.2f);  // no push from the catch-up
  EXPECT_LT(bone.transform().position().y, 1);
}

// A two-bone limb under a root: the upper bone at the root, the lower one
// its child, jointed to it at the knee. `childFirst` makes the lower bone's
// body before the upper one's, so its id comes first.
struct Limb {
  GameObject* upper;
  GameObject* lower;
  Joint* knee;
  Limb(Fixture& f, bool childFirst, bool hinge) {
    GameObject& root = f.w.CreateObject("Soldier");
    root.transform().SetPosition({0, 3, 0});
    upper = &f.w.CreateObject("Upper", &root.transform());
    lower = &f.w.CreateObject("Lower", &upper->transform());
    // The lower bone's origin is at y 2.5, at the bottom of the upper bone. The boxes hang from
    // their origins and are 0.45 long, which leaves a 0.05 gap at the knee so that they do not
    // start in contact.
    lower->transform().SetLocalPosition({0, -0.5f, 0});
    GameObject* order[2] = {upper, lower};
    if (childFirst) std::swap(order[0], order[1]);
    // Components are added in this order, which decides whose body is made first.
    for (GameObject* o : order) {
      auto* box = o->AddComponent<BoxCollider>();
      box->size = {0.2f, 0.45f, 0.2f};
      box->center = {0, -0.25f, 0};
      box->Refresh();
      o->AddComponent<Rigidbody>()->SetKinematic(true);
    }
    if (hinge) knee = lower->AddComponent<HingeJoint>();
    else knee = lower->AddComponent<ConeJoint>();
    // Set after the component was added but before the first step, by which time the joint is
    // made.
    knee->connectedBody = Ref<Rigidbody>(upper->GetComponent<Rigidbody>());
    // The hinge turns about x, so the knee bends in the plane of the throw along z. The cone's
    // axis points down along the lower bone.
    knee->axis = hinge ? Vec3(1, 0, 0) : Vec3(0, -1, 0);
  }
  // Frees both bones before pushing only the upper one, so the lower one has to be dragged along
  // through the knee.
  void LetGo(Vec3 push) {
    for (GameObject* o : {upper, lower}) o->GetComponent<Rigidbody>()->SetKinematic(false);
    upper->GetComponent<Rigidbody>()->AddForce(push, ForceMode::Impulse);
  }
  // Distance between the joint's two anchor points, which is zero while the knee holds perfectly.
  float Gap() const {
    auto [a, b] = knee->anchors();
    return glm::length(a - b);
  }
};

TEST(PhysicsWorld, AJointedLimbThrownStaysTogetherAndItsTransformsFollow) {
  for (bool childFirst : {false, true})
    for (bool hinge : {false, true}) {
      SCOPED_TRACE(std::string(childFirst ? "child's body first" : "parent's body first") + (hinge ? ", hinge" : ", cone"));
      Fixture f;
      f.Box("Floor", {0, -0.5f, 0}, {200, 1, 200});
      Limb limb(f, childFirst, hinge);
      f.Step(3);
      ASSERT_TRUE(limb.knee->id()) << "made once both bodies exist";
      limb.LetGo({0, 2, 8});
      float worst = 0, drift = 0;
      for (int i = 0; i < 120; ++i) {
        f.Step();
        worst = std::max(worst, limb.Gap());
        // The transform shows where the physics has the body, child included.
        Rigidbody* rb = limb.lower->GetComponent<Rigidbody>();
        // The lower bone is a child of the upper, so moving the upper's transform would carry the
        // lower's with it. The match must hold whichever body comes first, which is why both
        // orders are run.
        drift = std::max(drift, glm::length(limb.lower->transform().position() - f.physics.scene().bodyPosition(rb->id())));
      }
      EXPECT_LT(worst, 0.125f) << "within a quarter of the limb's length of its knee";
      EXPECT_LT(drift, 1e-4f);
      EXPECT_GT(limb.upper->transform().position().z, 1.f) << "thrown";
      EXPECT_LT(limb.lower->transform().position().y, 1.f) << "and fallen";
    }
}

TEST(PhysicsWorld, ABodyThatGoesTakesItsJointAndABadJointIsNamed) {
  Fixture f;
  Limb limb(f, false, false);
  f.Step();
  ASSERT_EQ(f.physics.scene().jointCount(), 1u);
  limb.LetGo({0, 0, 5});
  f.Step(5);
  // The upper bone's parent is the Soldier root, so both bones and the knee go together.
  f.w.Destroy(limb.upper->transform().parent()->gameObject());  // the whole soldier, mid-fall
  f.Step(3);
  EXPECT_EQ(f.physics.scene().jointCount(), 0u);
  EXPECT_EQ(f.physics.scene().bodyCount(), 0u);

  // Disabling the connected body drops the joint; enabling it makes it anew.
  Limb again(f, false, true);
  f.Step();
  Rigidbody* upperBody = again.upper->GetComponent<Rigidbody>();
  upperBody->SetEnabled(false);
  // Checked without a step: the joint goes as soon as its connected body is disabled, while making
  // it again may wait for one.
  EXPECT_EQ(f.physics.scene().jointCount(), 0u);
  upperBody->SetEnabled(true);
  f.Step();
  EXPECT_EQ(f.physics.scene().jointCount(), 1u);

  GameObject& o = f.w.CreateObject("Crooked");
  o.AddComponent<BoxCollider>();
  o.AddComponent<Rigidbody>();
  auto* bad = o.AddComponent<HingeJoint>();
  bad->axis = Vec3(0);
  f.Step(3);
  // Three steps with the same bad axis give one message, and the joint is left without an id.
  EXPECT_EQ(f.w.log().CountCaptured("HingeJoint on 'Crooked': axis must be a non-zero direction"), 1);
  EXPECT_FALSE(bad->id());
}

TEST(PhysicsWorld, BadDesignerValuesAreReportedNamingTheObject) {
  Fixture f;
  GameObject& parent = f.w.CreateObject("Level");
  GameObject& o = f.w.CreateObject("Wall", &parent.transform());
  auto* box = o.AddComponent<BoxCollider>();
  box->size = {1, -2, 1};
  box->Refresh();
  auto* cap = o.AddComponent<CapsuleCollider>();
  // Disabled while the field changes, so the bad direction is first met when the collider is
  // enabled again.
  cap->SetEnabled(false);
  cap->direction = 5;
  cap->SetEnabled(true);
  GameObject& m = f.w.CreateObject("Rock");
  m.AddComponent<Rigidbody>();
  auto* mesh = m.AddComponent<MeshCollider>();
  mesh->SetEnabled(false);
  mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  mesh->triangles = {0, 2, 1};
  mesh->SetEnabled(true);  // concave on a body: refused
  auto* rb = m.GetComponent<Rigidbody>();
  // An infinite force is reported by method name and object.
  rb->AddForce({std::numeric_limits<float>::infinity(), 0, 0});
  f.Step(3);
  EXPECT_EQ(f.w.log().CountCaptured("BoxCollider on 'Level/Wall': box size"), 1);
  EXPECT_EQ(f.w.log().CountCaptured("CapsuleCollider on 'Level/Wall'"), 1);
  EXPECT_EQ(f.w.log().CountCaptured("MeshCollider on 'Rock': a triangle mesh collider cannot move with a rigid body"), 1);
  EXPECT_EQ(f.w.log().CountCaptured("Rigidbody on 'Rock': AddForce"), 1);
  RaycastHit hit;
  // The negative size was reported and not applied, so the ray down the y axis still finds the box
  // made when the component was added.
  EXPECT_TRUE(f.physics.Raycast({0, 5, 0}, {0, -1, 0}, hit));  // the valid default box stays
}

TEST(PhysicsWorld, ParticleHookReportsTouchedObjects) {
  Fixture f;
  GameObject& enemy = f.Box("Enemy", {0, 0, 3}, {1, 1, 1});
  f.Box("Crate", {0, 0, 6}, {1, 1, 1});
  f.Ball("Zone", {0, 0, 1}, 0.5f, true);
  Vec3 p, n;
  // The trigger zone at z 0.5 to 1.5 lies in the way but is passed over. The enemy's near face is
  // at z 2.5, with its normal pointing back at the start.
  EXPECT_EQ(f.physics.ParticleSegment({0, 0, 0}, {0, 0, 10}, kAllLayers, p, n), &enemy);
  EXPECT_NEAR(p.z, 2.5f, 1e-3f);
  EXPECT_NEAR(n.z, -1, 1e-3f);
  // Ends at z 2, short of the enemy's face at 2.5.
  EXPECT_EQ(f.physics.ParticleSegment({0, 0, 0}, {0, 0, 2}, kAllLayers, p, n), nullptr);
  std::vector<Collider*> touched;
  f.physics.ParticleTouches({0, 0, 0}, {0, 0, 10}, 0.1f, touched);
  // Unlike ParticleSegment, this gathers the colliders along the whole path, here nearest first,
  // and does not stop at the enemy.
  ASSERT_EQ(touched.size(), 2u);  // triggers do not stop particles
  EXPECT_EQ(touched[0]->gameObject().name(), "Enemy");
  EXPECT_EQ(touched[1]->gameObject().name(), "Crate");
}

}  // namespace
}  // namespace wyrm
