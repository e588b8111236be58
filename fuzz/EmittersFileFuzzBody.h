// The body of the fuzz target for "Data\emitters.dat", shared with the
// regression test that runs every kept input through it. The input is read
// as the launcher's emitters file; every flame read is cloned and emits
// once through every kind, and every emitter's particles live out their life.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PParticleSystem.h"
#include "engine/scene/PParticlesManager.h"
#include "fuzz/FuzzBodies.h"
#include "platform/win/Files.h"

namespace fuzzbody {

inline void EmittersFile(const uint8_t* data, size_t size) {
  SetProgram(EProgram::Launcher);
  if (!win::CreateDirectories("Data")) return;
  if (!WriteScratch("Data/emitters.dat", data, size)) return;
  win::ClearPathCache();
  {
    CPSmartPtr<CPParticlesManager> manager = new CPParticlesManager();
    if (!manager->Start()) std::abort();
    for (size_t i = 0; i < manager->GetFlameCount() && i < 8; ++i) {
      CPSmartPtr<CPParticleSystemBase> flame = manager->CloneFlame(static_cast<int32_t>(i));
      if (!flame) std::abort();
      static_cast<CPParticleSystem*>(flame.Get())->EmitAll();
    }
    if (manager->CloneFlame(static_cast<int32_t>(manager->GetFlameCount()))) std::abort();
    g_FrameDelta = 1000.0f;
    manager->Update();
    manager->Update();
    g_FrameDelta = 0.0f;
    manager->Clear();
    if (!manager->GetActiveEmitters().empty()) std::abort();
  }
  for (int i = 0; i < 4; ++i) CollectGarbage();
  SetProgram(EProgram::Game);
}

}  // namespace fuzzbody
