// The body of the car description's fuzz target, shared with the test that
// replays its kept inputs. The document becomes a racer's description; a car
// reads it (as the player's and as an opponent's) and is loaded onto a box
// body in a small world that then runs a few steps. It stops the program
// (abort) when a promise of the reader is broken: the wheel count stays
// within the car's tables and every value read is a finite number.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PRenderObject.h"
#include "racing/physics/PCar.h"
#include "racing/physics/PPhysicData.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PPhysicWorld.h"

namespace fuzzbody {

inline void CheckCar(const CPCar& car) {
  if (car.wheelCount < 0 || car.wheelCount > CPCar::kMaxWheels) std::abort();
  for (float v : {car.sensorSideOffset, car.sensorHeight, car.sensorLength, car.radius, car.frontUpperLimit,
                  car.rearUpperLimit, car.width, car.springFront, car.springRear, car.damping,
                  car.maxForwardSpeed, car.maxReverseSpeed, car.gripFront, car.gripRear, car.slide,
                  car.driveForward, car.driveReverse, car.brake, car.yaw, car.pitch})
    if (!std::isfinite(v)) std::abort();
}

inline void RacingCarDescription(const uint8_t* data, size_t size) {
  SetProgram(EProgram::Launcher);
  cfg::ResetToDefaults();
  {
    CPSmartPtr<CPPhysicWorld> world = new CPPhysicWorld();
    CPSmartPtr<CPGameObject> road = new CPGameObject("road");
    CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(road.Get());
    for (float x : {-20.0f, 20.0f})
      for (float y : {-20.0f, 20.0f}) {
        SPVertex v{};
        v.x = x, v.y = y;
        mesh->modelVertices.push_back(v);
      }
    mesh->indices = {0, 1, 3, 0, 3, 2};
    world->BuildGrid(mesh);
    world->Create();

    CPSmartPtr<CPPlayer> racer = new CPPlayer("car");
    racer->ParseDescription(data, static_cast<int32_t>(size > 1 << 20 ? 1 << 20 : size));
    racer->SetPosition(gfx::D3DXVECTOR3(0, 0, 2));
    racer->physicData = new CPPhysicData(racer.Get());
    racer->physicData->SetMassParams(1, 2, 4, 20);
    racer->physicData->AddBox(gfx::D3DXVECTOR3(0, 0, 0), gfx::D3DXQUATERNION(0, 0, 0, 1), 2, 1, 4, 20);
    for (int i = 0; i < 8; ++i) {
      CPSmartPtr<CPGameObject> wheel = new CPGameObject("w" + std::to_string(i));
      wheel->SetPosition(gfx::D3DXVECTOR3(i % 2 ? 0.9f : -0.9f, i < 2 ? -1.4f : 1.4f, 0));
      racer->AddChild(wheel);
    }
    {
      CPSmartPtr<CPCar> player = new CPCar(racer.Get());
      player->ReadDescription(true);
      CheckCar(*player);
    }
    world->RegisterObject(racer.Get());
    world->AddObject(racer.Get(), true, CPPhysicWorld::kCarMaterial);
    world->CreateCar(racer, false);
    auto* car = dynamic_cast<CPCar*>(racer->CPGameObject::GetCar().Get());
    if (!car) std::abort();
    CheckCar(*car);
    car->SetThrottleSteer(1.0f, 0.3f);
    car->SetHandBrake(true);
    g_FrameDelta = phys::Simulator::kStepSeconds;
    for (int i = 0; i < 4; ++i) world->Update();
    g_FrameDelta = 0.0f;
    racer->SetCar(nullptr);
  }
  CollectGarbage();
  CollectGarbage();
  CollectGarbage();
  cfg::ResetToDefaults();
  SetProgram(EProgram::Game);
}

}  // namespace fuzzbody
