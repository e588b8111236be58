// The physical description: its records and mass divisor, the body the
// collision world builds from it, CreateBody, RetireBody and the parking
// height, the position and rotation setters on either kind of body, the
// override controller, and what happens to a body when its holder or its
// world goes first.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/racing/physics/PhysicsTestSupport.h"

namespace {

using namespace physicstest;

class PhysicData : public PhysicsTest {};

// Each case sets cfg::statistic before building the description, then checks that every stored
// mass (the mass shape and each geometry record) is the given mass over the divisor. For example,
// statistic 4 turns the mass shape's 8 into 2 and the box's 12 into 3, while 0 and -3 both leave
// the masses as given.
TEST_F(PhysicData, RecordsTakeTheirSizesAndTheDividedMass) {
  struct Case {
    int32_t statistic;
    float divisor;
  };
  // "statistic" of 0 or less counts as 1: the launcher writes 0.
  for (const Case& c : {Case{0, 1.0f}, Case{-3, 1.0f}, Case{1, 1.0f}, Case{4, 4.0f}}) {
    SCOPED_TRACE(c.statistic);
    cfg::statistic = c.statistic;
    CPSmartPtr<CPPhysicData> data = new CPPhysicData(nullptr);
    data->SetMassParams(1, 2, 3, 8);
    // SetMassParams(1, 2, 3, 8) is stored with its first two sizes swapped: size[0] is 2, size[1]
    // is 1 and size[2] is 3.
    const SPPhysicGeometry& shape = data->GetMassShape();
    EXPECT_EQ(shape.kind, PHYSIC_BOX);
    EXPECT_EQ(shape.size[0], 2.0f);
    EXPECT_EQ(shape.size[1], 1.0f);
    EXPECT_EQ(shape.size[2], 3.0f);
    EXPECT_EQ(shape.mass, 8.0f / c.divisor);

    data->AddBox(D3DXVECTOR3(1, 2, 3), D3DXQUATERNION(0, 0, 0, 1), 4, 5, 6, 12);
    data->AddCylinder(D3DXVECTOR3(0, 0, 1), D3DXQUATERNION(0, 0, 0, 1), 2, 3, 4);
    ASSERT_EQ(data->GetGeometries().size(), 2u);
    const SPPhysicGeometry& box = data->GetGeometries()[0];
    EXPECT_EQ(box.kind, PHYSIC_BOX);
    EXPECT_EQ(box.size[0], 4.0f);
    EXPECT_EQ(box.size[1], 5.0f);
    EXPECT_EQ(box.size[2], 6.0f);
    EXPECT_EQ(box.mass, 12.0f / c.divisor);
    // A record has no kit geometry until a world's AddObject builds one from it.
    EXPECT_EQ(box.geometry, nullptr);
    const SPPhysicGeometry& cylinder = data->GetGeometries()[1];
    EXPECT_EQ(cylinder.kind, PHYSIC_CYLINDER);
    // AddCylinder(..., 2, 3, 4) keeps 2 as the diameter and 3 in size[1], and both size[0] and
    // size[2] come out as 5.
    EXPECT_EQ(cylinder.size[0], 5.0f);
    EXPECT_EQ(cylinder.size[1], 3.0f);
    EXPECT_EQ(cylinder.size[2], 5.0f);
    EXPECT_EQ(cylinder.diameter, 2.0f);
    EXPECT_EQ(cylinder.mass, 4.0f / c.divisor);
  }
}

TEST_F(PhysicData, TheWorldBuildsABoxWithItsSecondAndThirdSizesSwapped) {
  FlatWorld();
  CPSmartPtr<CPGameObject> crate = new CPGameObject("crate");
  crate->SetPosition(D3DXVECTOR3(3, 4, 5));
  crate->physicData = new CPPhysicData(crate.Get());
  crate->physicData->SetMassParams(1, 1, 1, 1);
  // Turned a quarter about z in the owner's frame.
  const float s = std::sqrt(0.5f);
  // (0, 0, s, s) with s = sqrt(0.5) is a quarter turn about z, and the box sits 1 above the
  // owner's origin.
  crate->physicData->AddBox(D3DXVECTOR3(0, 0, 1), D3DXQUATERNION(0, 0, s, s), 1, 2, 3, 1);
  // An all-zero quaternion, checked below to give an unturned geometry.
  crate->physicData->AddCylinder(D3DXVECTOR3(0, 0, 0), D3DXQUATERNION(0, 0, 0, 0), 2, 3, 1);
  world->AddObject(crate.Get(), true, 0);

  // A mass above zero makes AddObject build a rigid body, whose user data points back at the
  // owning object.
  phys::RigidBody* body = CPKitBody::RigidBodyOf(crate->physicData.Get());
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetUserData(), crate.Get());
  EXPECT_TRUE(crate->physicData->active);
  const auto& records = crate->physicData->GetGeometries();
  ASSERT_NE(records[0].geometry, nullptr);
  ASSERT_NE(records[1].geometry, nullptr);
  // Both records now carry kit geometries, and the box's is attached to the same rigid body.
  EXPECT_EQ(records[0].geometry->GetBody(), body);
  // The kit gets the inverse turn: the geometry's x axis along -y.
  const phys::Transform t = records[0].geometry->GetTransform();
  // A quarter turn about z would carry x onto +y; the row here points along -y, showing that the
  // kit receives the inverse rotation.
  EXPECT_NEAR(t.rot[0].y, -1.0f, 1e-5f);
  EXPECT_NEAR(t.pos.z, 1.0f, 1e-6f);
  // The material index is the last argument given to AddObject.
  EXPECT_EQ(records[0].geometry->GetMaterialIndex(), 0);
  // A zero turn is taken as none.
  EXPECT_NEAR(records[1].geometry->GetTransform().rot[0].x, 1.0f, 1e-6f);
  // An object without a description is ignored.
  CPSmartPtr<CPGameObject> plain = new CPGameObject("plain");
  world->AddObject(plain.Get(), true, 0);
  EXPECT_EQ(plain->physicData, nullptr);
}

// A negative mass gives an animated body in place of a rigid one. It takes the owner's position (z
// 3) even though AddObject was called with false.
TEST_F(PhysicData, ANegativeMassMakesAnAnimatedBodyPlacedByTheWorld) {
  FlatWorld();
  CPSmartPtr<CPGameObject> door = new CPGameObject("door");
  door->SetPosition(D3DXVECTOR3(1, 2, 3));
  door->physicData = new CPPhysicData(door.Get());
  door->physicData->SetMassParams(1, 1, 1, -1);
  door->physicData->AddBox(D3DXVECTOR3(0, 0, 0), D3DXQUATERNION(0, 0, 0, 1), 1, 1, 1, 0);
  world->AddObject(door.Get(), false, 0);
  EXPECT_EQ(door->physicData->rigidBody, nullptr);
  phys::AnimatedBody* body = CPKitBody::AnimatedBodyOf(door->physicData.Get());
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetPos().z, 3.0f);
  EXPECT_EQ(body->GetUserData(), door.Get());
}

TEST_F(PhysicData, CreateBodyFinishesTheRigidBodyFromTheMassShapeAndTheOwner) {
  FlatWorld();
  struct Case {
    float mass;
    bool tensor;
  };
  // Cases: a mass of 6 sets mass and inertia from the mass shape, while 0 and NaN leave the tensor
  // the body had after AddObject.
  for (const Case& c : {Case{6.0f, true}, Case{0.0f, false}, Case{NAN, false}}) {
    SCOPED_TRACE(c.mass);
    CPSmartPtr<CPGameObject> box = new CPGameObject("box");
    box->physicData = new CPPhysicData(box.Get());
    // The stored shape is (2, 1, 3), and the world swaps the second and third sizes, so the
    // inertia comes from a box of edges (2, 3, 1).
    box->physicData->SetMassParams(1, 2, 3, c.mass);
    world->AddObject(box.Get(), true, 0);
    phys::RigidBody* body = CPKitBody::RigidBodyOf(box->physicData.Get());
    ASSERT_NE(body, nullptr);
    const phys::Vec3 before = body->GetInertiaTensor();
    box->SetPosition(D3DXVECTOR3(7, 8, 9));
    // CreateBody normalises the quaternion, so (0, 0, 2, 0) reaches the body as (0, 0, 1, 0) and
    // the checked z is 1.
    box->SetRotation(D3DXQUATERNION(0, 0, 2, 0));  // not of unit length
    box->physicData->CreateBody();
    EXPECT_EQ(body->GetPos().x, 7.0f);
    EXPECT_NEAR(body->GetRotation().z, 1.0f, 1e-6f);
    const phys::Vec3 tensor = body->GetInertiaTensor();
    if (c.tensor) {
      // Edges (2, 3, 1): the box of x 2, y 3, z 1.
      const phys::Vec3 expected = phys::BoxInertiaTensor(phys::Vec3{2, 3, 1, 0}, 6.0f);
      EXPECT_FLOAT_EQ(tensor.x, expected.x);
      EXPECT_FLOAT_EQ(tensor.y, expected.y);
      EXPECT_FLOAT_EQ(tensor.z, expected.z);
      EXPECT_EQ(body->GetMass(), 6.0f);
    } else {
      EXPECT_EQ(tensor.x, before.x);
      EXPECT_EQ(tensor.z, before.z);
    }
    // A controller is only built when controllerRequested is set before CreateBody.
    EXPECT_EQ(box->physicData->controller, nullptr);  // never requested
  }
  // Without a rigid body nothing changes.
  CPSmartPtr<CPGameObject> bare = new CPGameObject("bare");
  bare->physicData = new CPPhysicData(bare.Get());
  // This data was never added to a world, so it has no rigid body, and CreateBody builds no
  // controller even though one is requested.
  bare->physicData->controllerRequested = true;
  bare->physicData->CreateBody();
  EXPECT_EQ(bare->physicData->controller, nullptr);
}

TEST_F(PhysicData, TheRequestedControllerImposesTheOverrideMotionWhileItIsOn) {
  FlatWorld();
  CPSmartPtr<CPGameObject> ghost = new CPGameObject("ghost");
  ghost->SetPosition(D3DXVECTOR3(0, 0, 20));
  ghost->physicData = new CPPhysicData(ghost.Get());
  ghost->physicData->SetMassParams(1, 1, 1, 1);
  ghost->physicData->controllerRequested = true;
  world->AddObject(ghost.Get(), true, 0);
  ghost->physicData->CreateBody();
  ASSERT_NE(ghost->physicData->controller, nullptr);
  phys::RigidBody* body = CPKitBody::RigidBodyOf(ghost->physicData.Get());
  // The override velocity is set, but overrideOn is still false, so the three frames below move
  // the body by gravity alone.
  ghost->physicData->overrideVelocity = D3DXVECTOR3(5, 0, 0);
  RunFrames(3);
  // Off: gravity alone.
  EXPECT_EQ(body->GetVelocity().x, 0.0f);
  EXPECT_LT(body->GetVelocity().z, 0.0f);
  // Once on, a single frame is enough for the controller to impose x velocity 5.
  ghost->physicData->overrideOn = true;
  RunFrames(1);
  EXPECT_NEAR(body->GetVelocity().x, 5.0f, 1e-4f);
}

TEST_F(PhysicData, RetiringParksEachBodyLowerAndStartsOverBelowTheFloor) {
  FlatWorld();
  // The parking height starts at -1000 and drops by 500 with each retirement: -1000, -1500, -2000
  // for the first three.
  EXPECT_EQ(world->GetParkingHeight(), -1000.0f);
  std::vector<CPSmartPtr<CPGameObject>> wrecks;
  for (int i = 0; i < 200; ++i) {
    CPSmartPtr<CPGameObject> wreck = new CPGameObject("wreck");
    wreck->physicData = new CPPhysicData(wreck.Get());
    wreck->physicData->SetMassParams(1, 1, 1, 1);
    world->AddObject(wreck.Get(), true, 0);
    wrecks.push_back(wreck);
  }
  const float expected[] = {-1000.0f, -1500.0f, -2000.0f};
  for (int i = 0; i < 3; ++i) {
    phys::RigidBody* body = CPKitBody::RigidBodyOf(wrecks[static_cast<size_t>(i)]->physicData.Get());
    // Retiring parks the body at the current height, switches it off and clears the holder's
    // rigidBody.
    wrecks[static_cast<size_t>(i)]->physicData->RetireBody();
    EXPECT_EQ(body->GetPos().z, expected[i]);
    EXPECT_FALSE(body->IsActive());
    EXPECT_EQ(wrecks[static_cast<size_t>(i)]->physicData->rigidBody, nullptr);
  }
  ASSERT_EQ(world->GetRetiredBodies().size(), 3u);
  EXPECT_EQ(world->GetRetiredBodies()[0].first, 0);
  EXPECT_EQ(world->GetRetiredBodies()[0].second, 2);
  // A second retirement of the same data does nothing.
  wrecks[0]->physicData->RetireBody();
  EXPECT_EQ(world->GetParkingHeight(), -2500.0f);
  EXPECT_EQ(world->GetRetiredBodies().size(), 3u);
  // Down to -100000, then the next body is parked at -1000 again.
  for (size_t i = 3; i < 200 && world->GetParkingHeight() != -1000.0f; ++i) wrecks[i]->physicData->RetireBody();
  EXPECT_EQ(world->GetRetiredBodies().back().body->GetPos().z, -100000.0f);
  EXPECT_EQ(world->GetParkingHeight(), -1000.0f);
}

TEST_F(PhysicData, PositionAndRotationMoveWhicheverBodyTheHolderHas) {
  FlatWorld();
  const float s = std::sqrt(0.5f);
  // Mass 1 gives a rigid body and mass -1 an animated one. The same setters on the object must
  // reach either kind.
  for (const float mass : {1.0f, -1.0f}) {
    SCOPED_TRACE(mass);
    CPSmartPtr<CPGameObject> object = new CPGameObject("object");
    object->physicData = new CPPhysicData(object.Get());
    object->physicData->SetMassParams(1, 1, 1, mass);
    world->AddObject(object.Get(), true, 0);
    // Both kinds are handled through the common phys::Body base, so the checks below are shared.
    phys::Body* body = mass > 0 ? static_cast<phys::Body*>(CPKitBody::RigidBodyOf(object->physicData.Get()))
                                : CPKitBody::AnimatedBodyOf(object->physicData.Get());
    ASSERT_NE(body, nullptr);
    object->SetPosition(D3DXVECTOR3(4, 5, 6));
    object->SetRotation(D3DXQUATERNION(0, 0, s, s));
    EXPECT_EQ(body->GetPos().y, 5.0f);
    EXPECT_NEAR(body->GetRotation().z, s, 1e-6f);
  }
}

TEST_F(PhysicData, AHolderThatDiesTakesItsBodyOutOfTheSimulation) {
  FlatWorld();
  CPSmartPtr<CPGameObject> object = new CPGameObject("crate");
  object->SetPosition(D3DXVECTOR3(0, 0, 5));
  object->physicData = new CPPhysicData(object.Get());
  object->physicData->SetMassParams(1, 1, 1, 1);
  object->physicData->AddBox(D3DXVECTOR3(0, 0, 0), D3DXQUATERNION(0, 0, 0, 1), 1, 1, 1, 1);
  object->physicData->controllerRequested = true;
  world->AddObject(object.Get(), true, 0);
  object->physicData->CreateBody();
  phys::RigidBody* body = CPKitBody::RigidBodyOf(object->physicData.Get());
  ASSERT_NE(body, nullptr);
  // Dropping the only holder reference and collecting garbage switches the body off and clears its
  // user data.
  object->physicData = nullptr;
  CollectGarbage();
  EXPECT_FALSE(body->IsActive());
  body->Active(true);  // even switched on again, nothing calls the freed holder
  EXPECT_EQ(body->GetUserData(), nullptr);
  RunFrames(2);  // no callback reaches the freed holder

  // A parked body forgets its holder too.
  CPSmartPtr<CPGameObject> wreck = new CPGameObject("wreck");
  wreck->physicData = new CPPhysicData(wreck.Get());
  wreck->physicData->SetMassParams(1, 1, 1, 1);
  world->AddObject(wreck.Get(), true, 0);
  phys::RigidBody* parked = CPKitBody::RigidBodyOf(wreck->physicData.Get());
  wreck->physicData->RetireBody();
  // Retirement keeps the user data; only freeing the holder clears it.
  EXPECT_EQ(parked->GetUserData(), wreck.Get());
  wreck->physicData = nullptr;
  CollectGarbage();
  EXPECT_EQ(parked->GetUserData(), nullptr);
}

TEST_F(PhysicData, AWorldThatGoesFirstEmptiesTheHoldersAndTheCars) {
  FlatWorld();
  CPSmartPtr<CPPlayer> racer = Racer("", D3DXVECTOR3(0, 0, 2));
  CPCar* car = AddCar(racer);
  ASSERT_NE(car->GetController(), nullptr);
  // Releasing the test's world reference leaves the world to be freed by the garbage collection
  // passes that follow.
  world = nullptr;
  for (int i = 0; i < 2; ++i) CollectGarbage();
  EXPECT_EQ(GetPhysicWorld(), nullptr);
  // After the world is gone, the holder's rigid body, its geometries, and the car's controller,
  // sensors and world link are all emptied.
  EXPECT_EQ(racer->physicData->rigidBody, nullptr);
  EXPECT_EQ(racer->physicData->GetGeometries()[0].geometry, nullptr);
  EXPECT_EQ(car->GetController(), nullptr);
  EXPECT_EQ(car->sensors[0], nullptr);
  EXPECT_EQ(car->GetWorld(), nullptr);
  car->ApplyImpulse(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));  // no body: nothing
}

TEST_F(PhysicData, ACarThatGoesBeforeItsBodyIsNoLongerCalled) {
  FlatWorld();
  CPSmartPtr<CPPlayer> racer = Racer("", D3DXVECTOR3(0, 0, 2));
  AddCar(racer);
  // A new car for the same racer: the first one is released.
  world->CreateCar(racer, false);
  // Dropping the racer's car as well leaves the body with no car to call during the frames below.
  racer->SetCar(nullptr);
  CollectGarbage();
  RunFrames(3);
  // Its z velocity turns negative, so the body keeps being simulated and falls under gravity.
  EXPECT_LT(BodyOf(racer)->GetVelocity().z, 0.0f);  // falls without wheels
}

}  // namespace
