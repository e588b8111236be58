// Small scenes of the racing physics: a collision world over a flat road, a
// test car (a box body, four wheel objects "w0".."w3", the light children
// and an XML description), the effect spawner with the spark and dust
// emitters, and the frame clock under the test's control.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PParticleEmitter.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PRenderObject.h"
#include "platform/win/Random.h"
#include "racing/data/PGameDataManager.h"
#include "racing/physics/PCar.h"
#include "racing/physics/PEffectCount.h"
#include "racing/physics/PPhysicData.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PPhysicWorld.h"

namespace physicstest {

using gfx::D3DXQUATERNION;
using gfx::D3DXVECTOR3;

constexpr float kStep = phys::Simulator::kStepSeconds;

// The spark and dust emitters live this long.
constexpr float kEffectLife = 1.0f;

class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgram(EProgram::Launcher);
    cfg::ResetToDefaults();
    win::srand(1);
    ResetEffectCount();
    CPPhysicWorld::ResetSparkTimer();
    g_FrameCounter = 1;
    g_FrameDelta = kStep;
    g_TotalTime = 0.0;
  }
  void TearDown() override {
    cars.clear();
    road = nullptr;
    world = nullptr;
    particles = nullptr;
    gameData.reset();
    for (int i = 0; i < 4; ++i) CollectGarbage();
    ResetEffectCount();
    CPPhysicWorld::ResetSparkTimer();
    g_FrameCounter = 0;
    g_FrameDelta = 0.0f;
    g_TotalTime = 0.0;
    cfg::ResetToDefaults();
    SetProgram(EProgram::Game);
  }

  // A world whose road is one square of two triangles at height 0, from
  // -half to +half on x and y, with its simulator.
  void FlatWorld(float half = 40.0f) {
    world = new CPPhysicWorld();
    road = new CPGameObject("road_phys1");
    CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(road.Get());
    for (const D3DXVECTOR3& p : {D3DXVECTOR3(-half, -half, 0), D3DXVECTOR3(half, -half, 0),
                                 D3DXVECTOR3(half, half, 0), D3DXVECTOR3(-half, half, 0)}) {
      SPVertex v{};
      v.x = p.x, v.y = p.y, v.z = p.z;
      mesh->modelVertices.push_back(v);
    }
    mesh->indices = {0, 1, 2, 0, 2, 3};
    world->BuildGrid(mesh);
    world->Create();
  }

  // The effect spawner with "iskra" and "pil_" emitters.
  void Spawner() {
    particles = new CPParticlesManager();
    for (const char* name : {"iskra", "pil_"}) {
      SPEmitterLook look;
      look.lifetime = kEffectLife;
      particles->AddEmitter(new CPParticleEmitter(name, nullptr, look));
    }
  }

  void RaceRunning() {
    gameData = std::make_unique<CPGameDataManager>();
    gameData->levelStarted = true;
  }

  // A car 4 long (y), 2 wide (x), 1 high (z), its centre at `at`, with the
  // wheel objects at its corners (front wheels at -y) and the four light
  // children; `wheels` leaves some of the wheel objects out.
  CPSmartPtr<CPPlayer> Racer(const std::string& description, const D3DXVECTOR3& at, float mass = 20.0f,
                             const std::vector<int>& wheels = {0, 1, 2, 3}) {
    CPSmartPtr<CPPlayer> racer = new CPPlayer("car");
    racer->ParseDescription(reinterpret_cast<const uint8_t*>(description.data()),
                            static_cast<int32_t>(description.size()));
    racer->SetPosition(at);
    racer->UpdateTransform();
    racer->physicData = new CPPhysicData(racer.Get());
    racer->physicData->SetMassParams(1, 2, 4, mass);
    racer->physicData->AddBox(D3DXVECTOR3(0, 0, 0), D3DXQUATERNION(0, 0, 0, 1), 2, 1, 4, mass);
    const D3DXVECTOR3 corners[4] = {D3DXVECTOR3(-0.9f, -1.4f, 0), D3DXVECTOR3(0.9f, -1.4f, 0),
                                    D3DXVECTOR3(-0.9f, 1.4f, 0), D3DXVECTOR3(0.9f, 1.4f, 0)};
    for (int i : wheels) {
      CPSmartPtr<CPGameObject> wheel = new CPGameObject("w" + std::to_string(i));
      wheel->SetPosition(corners[i]);
      racer->AddChild(wheel);
    }
    for (const char* light : {"stoplights", "stoplights2", "backlights", "backlights2"})
      racer->AddChild(new CPGameObject(light));
    cars.push_back(racer);
    return racer;
  }

  // The racer in the world with its car, as the level's loader makes them.
  CPCar* AddCar(const CPSmartPtr<CPPlayer>& racer, bool soundsOn = false) {
    world->RegisterObject(racer.Get());
    world->AddObject(racer.Get(), true, CPPhysicWorld::kCarMaterial);
    world->CreateCar(racer, soundsOn);
    return CarOf(racer);
  }

  static CPCar* CarOf(const CPSmartPtr<CPPlayer>& racer) {
    return dynamic_cast<CPCar*>(racer->CPGameObject::GetCar().Get());
  }
  static phys::RigidBody* BodyOf(const CPSmartPtr<CPPlayer>& racer) {
    return CPKitBody::RigidBodyOf(racer->physicData.Get());
  }

  // Frames of one simulation step each, the frame counter and clock moving
  // as the timer moves them.
  void RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
      ++g_FrameCounter;
      g_FrameDelta = kStep;
      g_TotalTime += kStep;
      world->Update();
    }
  }

  CPSmartPtr<CPPhysicWorld> world;
  CPSmartPtr<CPGameObject> road;
  CPSmartPtr<CPParticlesManager> particles;
  std::unique_ptr<CPGameDataManager> gameData;
  std::vector<CPSmartPtr<CPPlayer>> cars;
};


}  // namespace physicstest
