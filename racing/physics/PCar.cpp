#include "racing/physics/PCar.h"

#include "racing/world/PPhysicWorld.h"

void CPCar::DropBody() {
  for (phys::Sensor*& sensor : sensors) sensor = nullptr;
  m_pController = nullptr;
  m_pWorld = nullptr;
}
