// The body of the fuzz target for the game's interface layouts, shared with
// the regression test that replays every kept input through it. It works in
// the current folder and stops the program (abort) when a promise of the
// screen is broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/interface/PInterface.h"
#include "engine/kernel/PGarbage.h"
#include "fuzz/FuzzBodies.h"
#include "platform/win/Files.h"

namespace fuzzbody {

// The screen's mesh is whole quads: four vertices and six indices per drawn
// window, every index inside the vertex list, the second list a copy.
inline void CheckMesh(const CPInterface& screen) {
  const size_t vertices = screen.modelVertices.size();
  if (vertices % 4 != 0 || screen.indices.size() != vertices / 4 * 6) std::abort();
  if (screen.worldVertices.size() != vertices || !screen.verticesFixed) std::abort();
  for (uint16_t index : screen.indices)
    if (index >= vertices) std::abort();
}

// The input is the layout "Data\Interface\ui640.int". The screen loads it,
// is activated, and the pointer moves, presses and releases over a grid of
// points; every window and text is hidden, shown, locked and unlocked.
inline void InterfaceLayout(const uint8_t* data, size_t size) {
  SetProgram(EProgram::Game);
  cfg::ResetToDefaults();
  if (!win::CreateDirectories("Data/Interface") || !WriteScratch("Data/Interface/ui640.int", data, size))
    return;
  win::ClearPathCache();
  {
    CPSmartPtr<CPInterface> screen(new CPInterface);
    screen->Load("ui");
    CheckMesh(*screen);
    screen->AddToScene(CPInterface::kActivatePriority);
    for (float y = -8; y < 520; y += 37)
      for (float x = -8; x < 680; x += 41) {
        InterfaceMouseMove(x, y);
        InterfaceMouseDown(static_cast<int>(x) & 1, x, y);
        InterfaceMouseUp(static_cast<int>(x) & 1, x + 3, y);
        CheckMesh(*screen);
      }
    std::vector<std::string> names;
    for (const auto& entry : screen->GetWindows()) names.push_back(entry.first);
    for (const auto& entry : screen->GetTexts()) names.push_back(entry.first);
    for (const std::string& name : names) {
      screen->LockWindow(name);
      screen->SetElementVisible(name, false);
      CheckMesh(*screen);
      screen->UnlockWindow(name);
      screen->SetElementVisible(name, true);
    }
    CheckMesh(*screen);
    screen->RemoveFromScene();
  }
  for (int i = 0; i < 4; ++i) CollectGarbage();
  if (!g_Interfaces.empty()) std::abort();
}

}  // namespace fuzzbody
