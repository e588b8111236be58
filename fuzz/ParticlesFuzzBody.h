// The body of the fuzz target for "Data\particles.dat", shared with the
// regression test that runs every kept input through it. It works in the
// current folder and stops the program (abort) when a promise of the
// particles manager is broken. No renderer and no material cache exist:
// the kinds are made without materials and nothing is queued for drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PParticlesManager.h"
#include "fuzz/FuzzBodies.h"
#include "platform/win/Files.h"

namespace fuzzbody {

// The input is the particles file as a loose file. Every kind read takes a
// particle, writes its square and sees it expire.
inline void ParticlesFile(const uint8_t* data, size_t size) {
  SetProgram(EProgram::Game);
  if (!win::CreateDirectories("Data")) return;
  if (!WriteScratch("Data/particles.dat", data, size)) return;
  {
    CPSmartPtr<CPParticlesManager> manager = new CPParticlesManager();
    if (!manager->Start()) std::abort();  // the file is there

    std::vector<std::string> kinds;
    for (const auto& entry : manager->GetKinds()) {
      if (!entry.second) std::abort();
      kinds.push_back(entry.first);
    }
    SPParticleEmission emission{};
    emission.size = 1.0f;
    emission.lifetime = 0.1f;
    emission.fade = 1.0f;
    for (const std::string& kind : kinds) manager->Emit(kind, emission);
    // No line holds a line break: no kind has this name.
    manager->Emit("unknown\nkind", emission);
    if (manager->GetActiveObjects().size() != kinds.size()) std::abort();

    for (const auto& object : manager->GetActiveObjects()) {
      if (object->GetVertexCount() != 4 || object->GetIndexCount() != 6) std::abort();
      SPVertex vertices[4];
      uint16_t indices[6];
      object->WriteGeometry(vertices, indices, 65530);
      if (indices[5] != 65533 || vertices[0].diffuse != 0xFF000000u) std::abort();
    }

    g_FrameDelta = 0.125f;
    manager->Update();
    if (manager->GetActiveObjects().size() != kinds.size()) std::abort();
    manager->Update();
    if (!manager->GetActiveObjects().empty()) std::abort();
    g_FrameDelta = 0.0f;

    manager->Emit(kinds.empty() ? std::string() : kinds.front(), emission);
    manager->Clear();
    if (!manager->GetActiveObjects().empty()) std::abort();
  }
  for (int i = 0; i < 4; ++i) CollectGarbage();
}

}  // namespace fuzzbody
